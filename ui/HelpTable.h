#pragma once
// The help table (resource 400) that ties the tool's windows to the panels
// of TENDRAK.HLP, and its subtables: 410 for the main window's menu items,
// 411 (empty) for the dialogs. The help file's source (ui/help/TENDRAK.txt)
// holds a panel for every panel these tables name.

#include "platform/shell/Resources.h"

#include <cstdint>

constexpr uint16_t HELP_TABLE_ID = 400;
constexpr uint16_t HELP_SUBTABLE_MAIN_WINDOW = 410;
constexpr uint16_t HELP_SUBTABLE_DIALOGS = 411;

// The window ids of the tool's message boxes, for their Help buttons.
constexpr uint16_t HELP_ID_NO_DIRECTORIES_ON_DRIVE = 300;
constexpr uint16_t HELP_ID_NOTHING_SELECTED = 301;
constexpr uint16_t HELP_ID_SERVICE_DONE = 302;
constexpr uint16_t HELP_ID_NO_PRODUCTS = 303;
constexpr uint16_t HELP_ID_EXIT_QUESTION = 304;
constexpr uint16_t HELP_ID_USER_EXIT_FAILED = 305;
constexpr uint16_t HELP_ID_ALREADY_AT_LEVEL = 306;

// Registers the table and both subtables under `module`. False when one of
// them was registered already.
bool AddHelpTableResources(qrx::ModuleHandle module);
