#pragma once
// The system menu of the tool's dialogs: the two menu resources (192 with
// Move, Close and Switch to; 193 without Close) and SetUpDialogFrame, which
// puts one of them into a dialog's title bar at initialization. Dialog
// templates have no system menu of their own.
//
// Interface thread only (the dialog's own).

#include "platform/shell/Resources.h"
#include "platform/shell/Types.h"

#include <cstdint>

constexpr uint16_t MENU_DIALOG_CLOSABLE = 192; // Move, Close, Switch to
constexpr uint16_t MENU_DIALOG_FIXED = 193;    // Move, Switch to
// The numbers callers may pass instead; they stand for 192 and 193.
constexpr uint16_t MENU_DIALOG_CLOSABLE_ALIAS = 190;
constexpr uint16_t MENU_DIALOG_FIXED_ALIAS = 191;

// The item of the menu bar that opens the system commands.
constexpr uint16_t DIALOG_SYSTEM_MENU_ITEM = 0x8007;

// Loads system-menu resource `menuNumber` (190 means 192, 191 means 193)
// into the dialog's title bar and the accelerator table of the same number,
// if one is registered. Nothing happens when the menu is not registered.
void SetUpDialogFrame(qrx::WindowHandle dialog, uint16_t menuNumber);

// Registers menus 192 and 193 under `module`. False when one of them was
// registered already.
bool AddDialogFrameMenus(qrx::ModuleHandle module);
