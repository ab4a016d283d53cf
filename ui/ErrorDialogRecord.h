#pragma once
// The creation parameter of the error dialogs (templates 217 to 220): what
// the error report hands the dialog. The dialog keeps its address in its
// window's user word.

#include <cstdint>

// Error dialog templates, chosen by the first report flag set.
constexpr uint16_t DLG_FATAL_ERROR = 217;        // ERR_FATAL, or no dialog flag
constexpr uint16_t DLG_RETRY_ERROR = 218;        // ERR_RETRY
constexpr uint16_t DLG_RETRY_CANCEL_ERROR = 219; // ERR_RETRY_CANCEL
constexpr uint16_t DLG_YES_NO_ERROR = 220;       // ERR_YES_NO

struct ErrorDialogRecord {
    const char* firstText;
    const char* secondText; // an empty text when there is none
    uint16_t flags;         // the report's ERR_* flags
};
