#pragma once
// The main window's menu bar (menu resource 1) and its accelerator table
// (resource 1: F3 is Exit), with the ids its items send as commands.

#include "platform/shell/Resources.h"

#include <cstdint>

constexpr uint16_t MAIN_RESOURCE_ID = 1; // menu, accelerators and icon of the frame

// Menu items; the buttons send the same ids.
constexpr uint16_t MAIN_ITEM_OPTIONS = 100; // submenu
constexpr uint16_t MAIN_ITEM_SERVICE = 101;
constexpr uint16_t MAIN_ITEM_SELECT_DIRECTORIES = 102;
constexpr uint16_t MAIN_ITEM_EXIT = 103;
constexpr uint16_t MAIN_ITEM_LEVELS = 110; // submenu
constexpr uint16_t MAIN_ITEM_SHOW_CURRENT = 111;
constexpr uint16_t MAIN_ITEM_SHOW_NEW = 112;
constexpr uint16_t MAIN_ITEM_HELP = 64029; // submenu
constexpr uint16_t MAIN_ITEM_USING_HELP = 64023;
constexpr uint16_t MAIN_ITEM_GENERAL_HELP = 64024;
constexpr uint16_t MAIN_ITEM_HELP_INDEX = 64026;
constexpr uint16_t MAIN_ITEM_PRODUCT_INFORMATION = 64096;

// Registers menu 1 and accelerator table 1 under `module`. False when
// either was registered already.
bool AddMainMenuResources(qrx::ModuleHandle module);
