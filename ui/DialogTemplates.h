#pragma once
// The templates of the tool's message, prompt and confirmation dialogs
// (200 to 224 but the selection and level views), their item ids, and
// their registration.

#include "base/PersonPort.h"
#include "platform/shell/Resources.h"
#include "ui/ErrorDialogRecord.h"

#include <cstdint>

// Templates (the error dialogs' are in ui/ErrorDialogRecord.h).
constexpr uint16_t DLG_PRODUCT_INFO = 200;
constexpr uint16_t DLG_FILE_IN_USE = 202;
constexpr uint16_t DLG_UPDATING_FILES = 203;
constexpr uint16_t DLG_INSERT_DISKETTE = 204; // 3.5-inch icon, also for a hard disk
constexpr uint16_t DLG_REBOOT = 205;
constexpr uint16_t DLG_PROTECTED_FILE = 206;
constexpr uint16_t DLG_INITIATING_SERVICE = 207;
constexpr uint16_t DLG_KEEP_OLD_FILE = 208;
constexpr uint16_t DLG_NEWER_FILE = 209;
constexpr uint16_t DLG_LOGFILE = 213;
constexpr uint16_t DLG_WAIT = 223;
constexpr uint16_t DLG_INSERT_DISKETTE_525 = 224; // 5.25-inch icon

// Items. Texts that have no id of their own share ITEM_UNNAMED.
constexpr uint16_t ITEM_UNNAMED = 0xFFFF;
constexpr uint16_t ITEM_OK = 1;
constexpr uint16_t ITEM_CANCEL = 2;
constexpr uint16_t ITEM_HELP = 3;
constexpr uint16_t ITEM_ERROR_FIRST_TEXT = 4;
constexpr uint16_t ITEM_PERMISSION_FILE = 4;
constexpr uint16_t ITEM_ERROR_SECOND_TEXT = 5;
constexpr uint16_t ITEM_YES = 6;
constexpr uint16_t ITEM_NO = 7;
constexpr uint16_t ITEM_REBOOT = 8;
constexpr uint16_t ITEM_RETRY = 9;
constexpr uint16_t ITEM_PERMISSION_OK = 9; // OK of 206
constexpr uint16_t ITEM_CURRENT_FILE = 10; // Updating Files: the file being handled
constexpr uint16_t ITEM_DISKETTE_REQUEST = 11;
constexpr uint16_t ITEM_PROGRESS_PLACE = 12; // where the progress bar goes
constexpr uint16_t ITEM_DISKETTE_REMOVE = 14;
constexpr uint16_t ITEM_EXIT = 15;
constexpr uint16_t ITEM_DISPLAY_LOGFILE = 16;
constexpr uint16_t ITEM_LOG_TEXT = 17;
constexpr uint16_t ITEM_MESSAGE = 18; // the one text a dialog is given

// Registers every template above under `module`. False when one of them
// was registered already; the others are registered still.
bool AddDialogTemplates(qrx::ModuleHandle module);
