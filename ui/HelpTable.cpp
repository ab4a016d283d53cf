#include "ui/HelpTable.h"

#include <iterator>

namespace {

using qrx::HelpSubtable;
using qrx::HelpSubtableEntry;
using qrx::HelpTable;
using qrx::HelpTableEntry;

// Window id, subtable, panel of the window's general help. 1 is the main
// window, 200 to 224 the dialogs, 300 to 306 the message boxes.
constexpr HelpTableEntry HELP_ENTRIES[] = {
    {1, HELP_SUBTABLE_MAIN_WINDOW, 500},
    {200, HELP_SUBTABLE_DIALOGS, 500},
    {202, HELP_SUBTABLE_DIALOGS, 502},
    {203, HELP_SUBTABLE_DIALOGS, 503},
    {204, HELP_SUBTABLE_DIALOGS, 504},
    {205, HELP_SUBTABLE_DIALOGS, 505},
    {206, HELP_SUBTABLE_DIALOGS, 506},
    {207, HELP_SUBTABLE_DIALOGS, 507},
    {208, HELP_SUBTABLE_DIALOGS, 508},
    {209, HELP_SUBTABLE_DIALOGS, 509},
    {213, HELP_SUBTABLE_DIALOGS, 512},
    {215, HELP_SUBTABLE_DIALOGS, 514},
    {216, HELP_SUBTABLE_DIALOGS, 515},
    {217, HELP_SUBTABLE_DIALOGS, 516},
    {218, HELP_SUBTABLE_DIALOGS, 517},
    {219, HELP_SUBTABLE_DIALOGS, 518},
    {220, HELP_SUBTABLE_DIALOGS, 519},
    {221, HELP_SUBTABLE_DIALOGS, 520},
    {222, HELP_SUBTABLE_DIALOGS, 521},
    {223, HELP_SUBTABLE_DIALOGS, 522},
    {HELP_ID_NO_DIRECTORIES_ON_DRIVE, HELP_SUBTABLE_DIALOGS, 550},
    {HELP_ID_NOTHING_SELECTED, HELP_SUBTABLE_DIALOGS, 551},
    {HELP_ID_SERVICE_DONE, HELP_SUBTABLE_DIALOGS, 553},
    {HELP_ID_NO_PRODUCTS, HELP_SUBTABLE_DIALOGS, 554},
    {HELP_ID_EXIT_QUESTION, HELP_SUBTABLE_DIALOGS, 555},
    {HELP_ID_USER_EXIT_FAILED, HELP_SUBTABLE_DIALOGS, 556},
    {HELP_ID_ALREADY_AT_LEVEL, HELP_SUBTABLE_DIALOGS, 557},
    {224, HELP_SUBTABLE_DIALOGS, 504},
};

// The main window's menu items: the two menus and their commands.
constexpr HelpSubtableEntry MAIN_WINDOW_ITEMS[] = {
    {100, 590}, {101, 591}, {102, 593}, {103, 594}, {110, 595}, {111, 596}, {112, 597},
};

constexpr HelpTable HELP_TABLE = {HELP_ENTRIES, int32_t(std::size(HELP_ENTRIES))};
constexpr HelpSubtable MAIN_WINDOW_SUBTABLE = {MAIN_WINDOW_ITEMS,
                                               int32_t(std::size(MAIN_WINDOW_ITEMS))};
// The dialogs' items have no panels of their own: their help is the dialog's.
constexpr HelpSubtable DIALOG_SUBTABLE = {nullptr, 0};

} // namespace

bool AddHelpTableResources(qrx::ModuleHandle module) {
    bool all = qrx::AddHelpTableResource(module, HELP_TABLE_ID, &HELP_TABLE);
    all = qrx::AddHelpSubtableResource(module, HELP_SUBTABLE_MAIN_WINDOW, &MAIN_WINDOW_SUBTABLE) &&
          all;
    all = qrx::AddHelpSubtableResource(module, HELP_SUBTABLE_DIALOGS, &DIALOG_SUBTABLE) && all;
    return all;
}
