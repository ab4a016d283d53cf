#pragma once
// The templates of the selection and level views (215, 216, 221, 222),
// their item ids, and their registration.

#include "platform/shell/Resources.h"

#include <cstdint>

constexpr uint16_t DLG_CURRENT_LEVELS = 215;
constexpr uint16_t DLG_NEW_LEVELS = 216;
constexpr uint16_t DLG_SELECT_DIRECTORIES = 221;
constexpr uint16_t DLG_SELECT_DRIVES = 222;

// Items besides OK (1), Cancel (2) and Help (3).
constexpr uint16_t ITEM_LEVEL_TEXT = 17;        // the level views' read-only text
constexpr uint16_t ITEM_SELECTION_LIST = 19;    // the directories or drives
constexpr uint16_t ITEM_SELECT_DRIVES = 20;     // opens the drive dialog
constexpr uint16_t ITEM_COPY_TO_CLIPBOARD = 21; // copies the selected level text

// Registers the four templates under `module`. False when one of them was
// registered already; the others are registered still.
bool AddSelectionTemplates(qrx::ModuleHandle module);
