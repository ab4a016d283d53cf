/*
 * Holds the fixed layouts of the dialogs as constant data and enters them in the resource registry
 * in one pass. An item array gives texts, places and styles, Dialog() joins it to a title and a
 * size, and the TEMPLATES table pairs the result with its id. Dialog procedures reach the items by
 * id, so an id here has to match what the procedure sets, shows or dismisses with. Item numbers
 * run x, y, width, height, and y counts from the bottom edge, which is why the buttons have the
 * small values.
 */
#include "ui/DialogTemplates.h"

#include "platform/shell/Controls.h"
#include "platform/shell/Frame.h"
#include "platform/shell/Window.h"
#include "ui/ProductInfoTexts.h"

#include <iterator>

using namespace qrx;

namespace {

// Every dialog has a title bar and a dialog border; its system menu, where
// it has one, comes at initialization. Hidden until placed.
constexpr uint32_t DIALOG_FRAME = FRAME_TITLE_BAR | FRAME_DIALOG_BORDER;

// An item appears together with its dialog only when its style has WIN_VISIBLE. Wrapped text
// breaks at the width of its rectangle, so the height decides how many lines show: at the 8 units
// of a single-line text, a height of 32 has room for four.
constexpr uint32_t WRAPPED = WIN_VISIBLE | STATIC_TEXT | STATIC_WORD_WRAP;
constexpr uint32_t CENTRED_LINE = WIN_VISIBLE | STATIC_TEXT | STATIC_CENTER;
constexpr uint32_t LINE = WIN_VISIBLE | STATIC_TEXT;
// The text of an icon item is not displayed as words: "#" and a number select the picture.
constexpr uint32_t ICON = WIN_VISIBLE | STATIC_ICON;
constexpr uint32_t BUTTON = WIN_VISIBLE | WIN_TAB_STOP;
// Enter presses the default button, so a template that has buttons marks exactly one of them.
constexpr uint32_t DEFAULT_BUTTON = BUTTON | BUTTON_DEFAULT;
constexpr uint32_t HELP_BUTTON = BUTTON | BUTTON_HELP;
// Without WIN_VISIBLE, but with the tab stop, so that the keyboard reaches the button once
// ErrorDialog has shown it.
constexpr uint32_t HIDDEN_BUTTON = WIN_TAB_STOP;

// Takes the array by reference so that N is deduced from it; the item count then follows by itself
// when a row is added or removed.
template <size_t N>
constexpr DialogTemplate Dialog(const char* title, int16_t cx, int16_t cy,
                                const DialogItemTemplate (&items)[N]) {
    // The position stays 0, 0 because a dialog is placed at initialization, as ErrorDialog does
    // with CenterDialog.
    return {title, 0, 0, cx, cy, DIALOG_FRAME, 0, items, int32_t(N)};
}

// 200: the logo is drawn above item 18.
constexpr DialogItemTemplate PRODUCT_INFO_ITEMS[] = {
    {CLASS_STATIC, ITEM_MESSAGE, "Quarix Restavo Service Facility", 5, 75, 174, 9, CENTRED_LINE},
    {CLASS_STATIC, ITEM_UNNAMED, PRODUCT_INFO_VERSION_LINE, 5, 60, 174, 9, CENTRED_LINE},
    {CLASS_STATIC, ITEM_UNNAMED, PRODUCT_INFO_NOTICE_FIRST, 5, 45, 174, 8, CENTRED_LINE},
    {CLASS_STATIC, ITEM_UNNAMED, PRODUCT_INFO_NOTICE_SECOND, 5, 35, 174, 8, CENTRED_LINE},
    {CLASS_BUTTON, ITEM_OK, "~OK", 62, 8, 60, 14, DEFAULT_BUTTON},
};

// 202: the empty item 18 is filled at run time. The icon lines up with the top of the text beside
// it, 107 + 16 = 91 + 32 = 123; the permission and error templates keep the same rule, so move
// both together.
constexpr DialogItemTemplate APPLICATION_IN_USE_ITEMS[] = {
    {CLASS_STATIC, ITEM_UNNAMED, "#14", 15, 107, 22, 16, ICON},
    {CLASS_STATIC, ITEM_MESSAGE, "", 45, 91, 160, 32, WRAPPED},
    {CLASS_STATIC, ITEM_UNNAMED,
     "Please close the application and select Retry.  If you are unable to close the "
     "application, select Reboot to continue service.",
     45, 33, 160, 48, WRAPPED},
    {CLASS_BUTTON, ITEM_RETRY, "~Retry", 20, 10, 40, 13, DEFAULT_BUTTON},
    {CLASS_BUTTON, ITEM_REBOOT, "Re~boot", 80, 10, 40, 13, BUTTON},
    {CLASS_BUTTON, ITEM_HELP, "Help", 140, 10, 40, 13, HELP_BUTTON},
};

// 203: item 12 only marks where the progress bar is created.
constexpr DialogItemTemplate UPDATING_FILES_ITEMS[] = {
    {CLASS_STATIC, ITEM_UNNAMED, "The system is being serviced.", 10, 139, 280, 8, CENTRED_LINE},
    {CLASS_STATIC, ITEM_UNNAMED, "Please wait...", 10, 123, 280, 8, CENTRED_LINE},
    {CLASS_STATIC, ITEM_CURRENT_FILE, "", 10, 83, 280, 24, WRAPPED},
    {CLASS_STATIC, ITEM_PROGRESS_PLACE, "", 10, 28, 280, 45, STATIC_HALFTONE_FRAME},
    {CLASS_STATIC, ITEM_MESSAGE, "", 10, 10, 280, 8, CENTRED_LINE},
};

// 204 and 224 differ only in the diskette they show.
constexpr DialogItemTemplate INSERT_DISKETTE_ITEMS[] = {
    {CLASS_STATIC, ITEM_UNNAMED, "#10", 114, 80, 22, 16, ICON},
    {CLASS_STATIC, ITEM_DISKETTE_REMOVE, "", 14, 56, 235, 16, WRAPPED},
    {CLASS_STATIC, ITEM_DISKETTE_REQUEST, "", 14, 32, 235, 24, WRAPPED},
    {CLASS_BUTTON, ITEM_OK, "~OK", 90, 8, 70, 14, DEFAULT_BUTTON},
};
// InsertDisketteDialog serves this template and 204, so a change to an id or a rectangle belongs
// in both arrays. The upper text sits directly on the lower one, 32 + 24 = 56, and stays blank
// when the drive is empty.
constexpr DialogItemTemplate INSERT_DISKETTE_525_ITEMS[] = {
    {CLASS_STATIC, ITEM_UNNAMED, "#15", 114, 80, 22, 16, ICON},
    {CLASS_STATIC, ITEM_DISKETTE_REMOVE, "", 14, 56, 235, 16, WRAPPED},
    {CLASS_STATIC, ITEM_DISKETTE_REQUEST, "", 14, 32, 235, 24, WRAPPED},
    {CLASS_BUTTON, ITEM_OK, "~OK", 90, 8, 70, 14, DEFAULT_BUTTON},
};

// 205 and 223: one message, no buttons.
constexpr DialogItemTemplate MESSAGE_ONLY_ITEMS[] = {
    {CLASS_STATIC, ITEM_MESSAGE, "", 14, 10, 222, 60, WRAPPED},
};

// 206, 208, 209: OK, Cancel and Help at x = 33, 105 and 178. The texts of
// 206 start at x = 45 as in the other two, right of the icon: at x = 14
// the icon would cover the start of the question's first two lines.
constexpr DialogItemTemplate PROTECTED_FILE_ITEMS[] = {
    {CLASS_STATIC, ITEM_UNNAMED, "#14", 15, 76, 22, 16, ICON},
    {CLASS_STATIC, ITEM_UNNAMED,
     "The following read-only, hidden, or system file has been encountered that should be "
     "serviced.",
     45, 72, 218, 20, WRAPPED},
    {CLASS_STATIC, ITEM_PERMISSION_FILE, "", 45, 52, 218, 8, WRAPPED},
    {CLASS_STATIC, ITEM_UNNAMED, "Replace file.", 45, 32, 218, 8, LINE},
    {CLASS_BUTTON, ITEM_PERMISSION_OK, "~OK", 33, 10, 38, 13, DEFAULT_BUTTON},
    {CLASS_BUTTON, ITEM_CANCEL, "Cancel", 105, 10, 38, 13, BUTTON},
    {CLASS_BUTTON, ITEM_HELP, "Help", 178, 10, 38, 13, HELP_BUTTON},
};
// 208: OK has id 1 here and in 209 but id 9 in 206, so code that handles more than one of these
// templates cannot test for a single OK id.
constexpr DialogItemTemplate KEEP_OLD_FILE_ITEMS[] = {
    {CLASS_STATIC, ITEM_UNNAMED, "#14", 15, 85, 22, 16, ICON},
    {CLASS_STATIC, ITEM_UNNAMED,
     "By not allowing the replacement of the following file, your entire system may not be at "
     "the same FXL level:",
     45, 69, 220, 32, WRAPPED},
    {CLASS_STATIC, ITEM_PERMISSION_FILE, "", 45, 51, 220, 8, LINE},
    {CLASS_STATIC, ITEM_UNNAMED, "File will not be serviced.", 45, 33, 220, 8, LINE},
    {CLASS_BUTTON, ITEM_OK, "~OK", 33, 10, 38, 13, DEFAULT_BUTTON},
    {CLASS_BUTTON, ITEM_CANCEL, "Cancel", 105, 10, 38, 13, BUTTON},
    {CLASS_BUTTON, ITEM_HELP, "Help", 178, 10, 38, 13, HELP_BUTTON},
};
// 209: same ids and rectangles as 208, but OK means the opposite: there it leaves the old file in
// place, here it replaces the file.
constexpr DialogItemTemplate NEWER_FILE_ITEMS[] = {
    {CLASS_STATIC, ITEM_UNNAMED, "#14", 15, 85, 22, 16, ICON},
    {CLASS_STATIC, ITEM_UNNAMED,
     "The following file has a more recent date on your system than the file supplied with "
     "the service diskettes.",
     45, 69, 220, 32, WRAPPED},
    {CLASS_STATIC, ITEM_PERMISSION_FILE, "", 45, 51, 220, 8, LINE},
    {CLASS_STATIC, ITEM_UNNAMED, "Replace the file.", 45, 33, 220, 8, LINE},
    {CLASS_BUTTON, ITEM_OK, "~OK", 33, 10, 38, 13, DEFAULT_BUTTON},
    {CLASS_BUTTON, ITEM_CANCEL, "Cancel", 105, 10, 38, 13, BUTTON},
    {CLASS_BUTTON, ITEM_HELP, "Help", 178, 10, 38, 13, HELP_BUTTON},
};

// 207: Continue carries ITEM_OK, which InitiatingServiceDialog turns into the answer 1. In the
// second text a line of two spaces between line breaks sets the paragraphs apart. Its height of 56
// holds seven lines of 8 units: the last two paragraphs and the two blank lines take four, leaving
// three for the first paragraph.
constexpr DialogItemTemplate INITIATING_SERVICE_ITEMS[] = {
    {CLASS_STATIC, ITEM_UNNAMED,
     "Continuing at this point will cause all selected directories to be updated.  If you want "
     "to change the selected directories, click on Cancel and then click on Select Directories.",
     15, 97, 225, 32, WRAPPED},
    {CLASS_STATIC, ITEM_UNNAMED,
     "The application of service cannot be interrupted.  After this point you will not be able "
     "to exit the service process.  \n  \nDo not start those applications being serviced.  \n  "
     "\nDo you want to continue?",
     15, 33, 225, 56, WRAPPED},
    {CLASS_BUTTON, ITEM_OK, "~Continue", 25, 10, 60, 13, DEFAULT_BUTTON},
    {CLASS_BUTTON, ITEM_CANCEL, "Cancel", 110, 10, 60, 13, BUTTON},
    {CLASS_BUTTON, ITEM_HELP, "Help", 195, 10, 60, 13, HELP_BUTTON},
};

// 213: the log, read-only; the person scrolls and selects in it.
constexpr DialogItemTemplate LOGFILE_ITEMS[] = {
    {CLASS_EDIT, ITEM_LOG_TEXT, "", 1, 33, 298, 166,
     WIN_VISIBLE | WIN_TAB_STOP | EDIT_READ_ONLY | EDIT_VERTICAL_SCROLL | EDIT_HORIZONTAL_SCROLL},
    {CLASS_BUTTON, ITEM_CANCEL, "Cancel", 10, 10, 60, 13, DEFAULT_BUTTON},
    {CLASS_BUTTON, ITEM_HELP, "Help", 80, 10, 60, 13, HELP_BUTTON},
};

// 217 to 220: Exit is in every one, hidden unless the report allows it.
constexpr DialogItemTemplate FATAL_ERROR_ITEMS[] = {
    {CLASS_STATIC, ITEM_UNNAMED, "#11", 15, 89, 22, 16, ICON},
    {CLASS_STATIC, ITEM_ERROR_FIRST_TEXT, "", 45, 73, 221, 32, WRAPPED},
    {CLASS_STATIC, ITEM_ERROR_SECOND_TEXT, "", 45, 33, 221, 32, WRAPPED},
    {CLASS_BUTTON, ITEM_DISPLAY_LOGFILE, "~Display Logfile", 10, 10, 110, 13, DEFAULT_BUTTON},
    {CLASS_BUTTON, ITEM_HELP, "Help", 130, 10, 50, 13, HELP_BUTTON},
    {CLASS_BUTTON, ITEM_EXIT, "E~xit", 190, 10, 50, 13, HIDDEN_BUTTON},
};
// 218: ErrorDialog fills and answers all four error templates, so items 4, 5 and 15 have to exist
// in each. Help and Exit keep x = 130 and 190 throughout; the place at x = 70 stays free here
// because there is no second answer.
constexpr DialogItemTemplate ERROR_RETRY_ITEMS[] = {
    {CLASS_STATIC, ITEM_UNNAMED, "#14", 15, 89, 22, 16, ICON},
    {CLASS_STATIC, ITEM_ERROR_FIRST_TEXT, "", 45, 73, 221, 32, WRAPPED},
    {CLASS_STATIC, ITEM_ERROR_SECOND_TEXT, "", 45, 33, 221, 32, WRAPPED},
    {CLASS_BUTTON, ITEM_RETRY, "~Retry", 10, 10, 50, 13, DEFAULT_BUTTON},
    {CLASS_BUTTON, ITEM_HELP, "Help", 130, 10, 50, 13, HELP_BUTTON},
    {CLASS_BUTTON, ITEM_EXIT, "E~xit", 190, 10, 50, 13, HIDDEN_BUTTON},
};
// 219: Cancel ends the dialog only if the report's flags contain ERR_RETRY_CANCEL. A report that
// asks for this template therefore has to set that flag as well, or the button has no effect.
constexpr DialogItemTemplate ERROR_RETRY_CANCEL_ITEMS[] = {
    {CLASS_STATIC, ITEM_UNNAMED, "#14", 15, 89, 22, 16, ICON},
    {CLASS_STATIC, ITEM_ERROR_FIRST_TEXT, "", 45, 73, 221, 32, WRAPPED},
    {CLASS_STATIC, ITEM_ERROR_SECOND_TEXT, "", 45, 33, 221, 32, WRAPPED},
    {CLASS_BUTTON, ITEM_RETRY, "~Retry", 10, 10, 50, 13, DEFAULT_BUTTON},
    {CLASS_BUTTON, ITEM_CANCEL, "Cancel", 70, 10, 50, 13, BUTTON},
    {CLASS_BUTTON, ITEM_HELP, "Help", 130, 10, 50, 13, HELP_BUTTON},
    {CLASS_BUTTON, ITEM_EXIT, "E~xit", 190, 10, 50, 13, HIDDEN_BUTTON},
};
// 220: No has an id of its own instead of ITEM_CANCEL, so it ends the dialog whatever flags the
// report carries.
constexpr DialogItemTemplate ERROR_YES_NO_ITEMS[] = {
    {CLASS_STATIC, ITEM_UNNAMED, "#14", 15, 89, 22, 16, ICON},
    {CLASS_STATIC, ITEM_ERROR_FIRST_TEXT, "", 45, 73, 221, 32, WRAPPED},
    {CLASS_STATIC, ITEM_ERROR_SECOND_TEXT, "", 45, 33, 221, 32, WRAPPED},
    {CLASS_BUTTON, ITEM_YES, "~Yes", 10, 10, 50, 13, DEFAULT_BUTTON},
    {CLASS_BUTTON, ITEM_NO, "~No", 70, 10, 50, 13, BUTTON},
    {CLASS_BUTTON, ITEM_HELP, "Help", 130, 10, 50, 13, HELP_BUTTON},
    {CLASS_BUTTON, ITEM_EXIT, "E~xit", 190, 10, 50, 13, HIDDEN_BUTTON},
};

// Shared by the three reports that offer an answer; the fatal one has its own title.
constexpr const char* ERROR_TITLE = "Restavo Service Facility Error";

// The sizes are the items plus even margins, so a wider item needs a wider dialog. Here the texts
// give 5 + 174 + 5 = 184 and the button 62 + 60 + 62 = 184.
constexpr DialogTemplate PRODUCT_INFO = Dialog("Product Information", 184, 145, PRODUCT_INFO_ITEMS);
constexpr DialogTemplate APPLICATION_IN_USE =
    Dialog("Application is in use", 220, 133, APPLICATION_IN_USE_ITEMS);
constexpr DialogTemplate UPDATING_FILES = Dialog("Updating Files", 300, 157, UPDATING_FILES_ITEMS);
constexpr DialogTemplate INSERT_DISKETTE =
    Dialog("Insert Diskette", 250, 104, INSERT_DISKETTE_ITEMS);
constexpr DialogTemplate INSERT_DISKETTE_525 =
    Dialog("Insert Diskette", 250, 104, INSERT_DISKETTE_525_ITEMS);
// REBOOT and WAIT share one item array, so an edit to it changes both dialogs. The text leaves
// equal margins: 14 + 222 + 14 = 250 across and 10 + 60 + 10 = 80 in height.
constexpr DialogTemplate REBOOT = Dialog("Reboot", 250, 80, MESSAGE_ONLY_ITEMS);
constexpr DialogTemplate PROTECTED_FILE =
    Dialog("Service Permission", 280, 102, PROTECTED_FILE_ITEMS);
// The three buttons are spread evenly: 60 wide, with 25 units before, between and after them, 4 *
// 25 + 3 * 60 = 280.
constexpr DialogTemplate INITIATING_SERVICE =
    Dialog("Initiating Service", 280, 139, INITIATING_SERVICE_ITEMS);
constexpr DialogTemplate KEEP_OLD_FILE =
    Dialog("Service Permission Verification", 280, 111, KEEP_OLD_FILE_ITEMS);
constexpr DialogTemplate NEWER_FILE =
    Dialog("Newer File Service Permission", 280, 111, NEWER_FILE_ITEMS);
// The log text fills the dialog to within one unit of its edges: 1 + 298 + 1 = 300 across, and 33
// + 166 = 199 of 200 upwards.
constexpr DialogTemplate LOGFILE =
    Dialog("Restavo Service Facility Logfile", 300, 200, LOGFILE_ITEMS);
constexpr DialogTemplate FATAL_ERROR =
    Dialog("Restavo Service Facility Fatal Error", 281, 115, FATAL_ERROR_ITEMS);
constexpr DialogTemplate ERROR_RETRY = Dialog(ERROR_TITLE, 281, 115, ERROR_RETRY_ITEMS);
constexpr DialogTemplate ERROR_RETRY_CANCEL =
    Dialog(ERROR_TITLE, 281, 115, ERROR_RETRY_CANCEL_ITEMS);
constexpr DialogTemplate ERROR_YES_NO = Dialog(ERROR_TITLE, 281, 115, ERROR_YES_NO_ITEMS);
constexpr DialogTemplate WAIT = Dialog("Wait", 250, 80, MESSAGE_ONLY_ITEMS);

// Points to a template at namespace scope, which lives for the whole run, so the address stays
// valid however long the registry holds it.
struct Registration {
    uint16_t id;
    const DialogTemplate* dialog;
};

// The order of the rows is free, but an id may appear only once. A template left out of this table
// compiles and yet cannot be found by its id.
constexpr Registration TEMPLATES[] = {
    {DLG_PRODUCT_INFO, &PRODUCT_INFO},
    {DLG_FILE_IN_USE, &APPLICATION_IN_USE},
    {DLG_UPDATING_FILES, &UPDATING_FILES},
    {DLG_INSERT_DISKETTE, &INSERT_DISKETTE},
    {DLG_INSERT_DISKETTE_525, &INSERT_DISKETTE_525},
    {DLG_REBOOT, &REBOOT},
    {DLG_PROTECTED_FILE, &PROTECTED_FILE},
    {DLG_INITIATING_SERVICE, &INITIATING_SERVICE},
    {DLG_KEEP_OLD_FILE, &KEEP_OLD_FILE},
    {DLG_NEWER_FILE, &NEWER_FILE},
    {DLG_LOGFILE, &LOGFILE},
    {DLG_FATAL_ERROR, &FATAL_ERROR},
    {DLG_RETRY_ERROR, &ERROR_RETRY},
    {DLG_RETRY_CANCEL_ERROR, &ERROR_RETRY_CANCEL},
    {DLG_YES_NO_ERROR, &ERROR_YES_NO},
    {DLG_WAIT, &WAIT},
};

} // namespace

bool AddDialogTemplates(ModuleHandle module) {
    bool all = true;
    // The call stands left of && so that it runs even after an earlier failure; with the operands
    // swapped, the first false would skip the remaining templates. If only the second row fails,
    // the third is still added and the result stays false.
    for (const Registration& r : TEMPLATES)
        all = AddDialogResource(module, r.id, r.dialog) && all;
    return all;
}
