#pragma once
// Resources: string tables, menus, accelerator tables, dialog templates,
// bitmaps and pointers, help tables, loaded by id.
//
// A program's resources are constant C++ tables (the format below) that it
// registers once at start-up under a module handle; OWN_MODULE is the
// program's own. Registration keeps the addresses, so the tables must live
// as long as the process (static data). Lookups answer nullptr or 0 for an
// id that was not registered.
//
// Threading: any thread may register and look up.

#include "platform/shell/Types.h"

#include <cstdint>

namespace qrx {

using ModuleHandle = uint32_t;
constexpr ModuleHandle OWN_MODULE = 0;

// --- String tables -----------------------------------------------------------
struct StringResource {
    uint16_t id;
    const char* text; // code page bytes
};

// --- Menus -------------------------------------------------------------------
// Item styles.
constexpr uint16_t MENU_STYLE_TEXT = 0x0001;
constexpr uint16_t MENU_STYLE_BITMAP = 0x0002; // text "#n": system bitmap n
constexpr uint16_t MENU_STYLE_SEPARATOR = 0x0004;
constexpr uint16_t MENU_STYLE_SUBMENU = 0x0010;
constexpr uint16_t MENU_STYLE_SYSTEM_COMMAND = 0x0040; // chosen as QM_SYSTEM_COMMAND
constexpr uint16_t MENU_STYLE_HELP = 0x0100;           // chosen as QM_HELP
// Item attributes.
constexpr uint16_t MENU_ATTR_CHECKED = 0x2000;
constexpr uint16_t MENU_ATTR_DISABLED = 0x4000;

struct MenuTemplate;
// Texts mark the mnemonic with "~" and put the accelerator text after "\t".
struct MenuItemTemplate {
    uint16_t id = 0;
    uint16_t style = MENU_STYLE_TEXT;
    uint16_t attributes = 0;
    const char* text = "";
    const MenuTemplate* submenu = nullptr; // with MENU_STYLE_SUBMENU
};

struct MenuTemplate {
    const MenuItemTemplate* items = nullptr;
    int32_t count = 0;
};

// --- Accelerator tables --------------------------------------------------------
constexpr uint16_t ACCEL_CHAR = 0x0001;    // key is a character (case-insensitive)
constexpr uint16_t ACCEL_VIRTUAL = 0x0002; // key is a virtual key
constexpr uint16_t ACCEL_SHIFT = 0x0008;
constexpr uint16_t ACCEL_CTRL = 0x0010;
constexpr uint16_t ACCEL_ALT = 0x0020;
constexpr uint16_t ACCEL_SYSTEM_COMMAND = 0x0100; // produce QM_SYSTEM_COMMAND
constexpr uint16_t ACCEL_HELP = 0x0200;           // produce QM_HELP

struct AccelEntry {
    uint16_t flags;
    uint16_t key;
    uint16_t command;
};

struct AccelTable {
    const AccelEntry* entries = nullptr;
    int32_t count = 0;
};

// --- Dialog templates ------------------------------------------------------
// Positions and sizes are dialog units: a quarter of the default font's
// average character width across, an eighth of its line height up, with y
// counted from the bottom of the dialog window.
struct DialogItemTemplate {
    const char* className; // a control class (Controls.h) or any registered class
    uint16_t id;
    const char* text; // an icon static names its pointer as "#n"
    int16_t x, y, cx, cy;
    uint32_t style; // window styles (WIN_*) and the class's own low 16 bits
};

struct DialogTemplate {
    const char* title;
    int16_t x, y, cx, cy;
    uint32_t frameFlags; // FRAME_* of Frame.h
    uint32_t style;      // window styles of the dialog window (WIN_VISIBLE and so on)
    const DialogItemTemplate* items;
    int32_t count;
};

// --- Bitmaps and pointers ----------------------------------------------------
// Either pixels (0x00RRGGBB, rows from the top down, TRANSPARENT_PIXEL for
// holes) or a host PNG file.
struct BitmapResource {
    int32_t width = 0;
    int32_t height = 0;
    const uint32_t* pixels = nullptr;
    const char* pngPath = nullptr;
};

// --- Help tables ---------------------------------------------------------------
// One entry per window id (a frame, a dialog, a message box's window id):
// the subtable that maps the window's items to panels, and the panel of the
// window's general help.
struct HelpTableEntry {
    uint16_t windowId;
    uint16_t subtableId;
    uint16_t extendedPanel;
};

struct HelpSubtableEntry {
    uint16_t itemId;
    uint16_t panel;
};

struct HelpTable {
    const HelpTableEntry* entries = nullptr;
    int32_t count = 0;
};

struct HelpSubtable {
    const HelpSubtableEntry* entries = nullptr;
    int32_t count = 0;
};

// --- Registration ------------------------------------------------------------
// Each answers false when the id is already registered for that kind in the
// module (the first registration stays) or the data is missing.
bool AddStringTable(ModuleHandle module, const StringResource* strings, int32_t count);
bool AddMenuResource(ModuleHandle module, uint16_t id, const MenuTemplate* menu);
bool AddAccelResource(ModuleHandle module, uint16_t id, const AccelTable* table);
bool AddDialogResource(ModuleHandle module, uint16_t id, const DialogTemplate* dialog);
bool AddBitmapResource(ModuleHandle module, uint16_t id, const BitmapResource* bitmap);
bool AddPointerResource(ModuleHandle module, uint16_t id, const BitmapResource* pointer);
bool AddHelpTableResource(ModuleHandle module, uint16_t id, const HelpTable* table);
bool AddHelpSubtableResource(ModuleHandle module, uint16_t id, const HelpSubtable* table);
// Forgets every registration (tests).
void ClearResources();

// --- Loading by id -------------------------------------------------------------
// Copies the string (at most capacity - 1 bytes and a zero) and answers its
// length; 0 and an empty buffer when the id is unknown.
int32_t LoadString(ModuleHandle module, uint16_t id, char* buffer, int32_t capacity);
const MenuTemplate* FindMenuResource(ModuleHandle module, uint16_t id);
const AccelTable* LoadAccelTable(ModuleHandle module, uint16_t id);
const DialogTemplate* FindDialogResource(ModuleHandle module, uint16_t id);
const HelpTable* FindHelpTable(ModuleHandle module, uint16_t id);
const HelpSubtable* FindHelpSubtable(ModuleHandle module, uint16_t id);
// A new shell bitmap of the resource; the caller deletes it (DeleteBitmap).
// 0 when the id is unknown or its PNG cannot be read.
BitmapHandle LoadBitmapResource(ModuleHandle module, uint16_t id);
BitmapHandle LoadPointerResource(ModuleHandle module, uint16_t id);

} // namespace qrx
