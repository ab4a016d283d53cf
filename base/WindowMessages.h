#pragma once
// The messages between the interface and the worker thread, the worker's
// commands and the sub-codes of UM_REQUEST.

#include "platform/shell/Types.h"

#include <cstdint>

// To the main window's client, the progress and Wait dialogs and the
// progress control.
constexpr qrx::MessageId UM_REQUEST = 0x1001;     // mp1 low word: REQ_*; mp2: the request
constexpr qrx::MessageId UM_STEP = 0x1002;        // one step of the current diskette done
constexpr qrx::MessageId UM_CLOSE = 0x1003;       // close the Wait or progress dialog
constexpr qrx::MessageId UM_SET_TEXT = 0x1004;    // mp1: a pool text the dialog frees
constexpr qrx::MessageId UM_PROGRESS = 0x1005;    // a new diskette and its number of steps
constexpr qrx::MessageId UM_SET_PERCENT = 0x1006; // mp1 low word: the percentage
constexpr qrx::MessageId UM_START = 0x100A;       // the first logo has closed: lay out, start

// UM_REQUEST sub-codes.
constexpr uint16_t REQ_SEARCH_DONE = 1;
constexpr uint16_t REQ_SERVICE_DONE = 3;
constexpr uint16_t REQ_RESTART_FROM_DISKETTE = 4;
constexpr uint16_t REQ_LOAD_DIALOG = 6;
constexpr uint16_t REQ_DIALOG_BOX = 7;
constexpr uint16_t REQ_MESSAGE_BOX = 8;
constexpr uint16_t REQ_NO_PRODUCTS = 9;

// The worker's commands, posted to its queue with both parameters 0.
constexpr qrx::MessageId CMD_INSPECT = 3;
constexpr qrx::MessageId CMD_SEARCH = 4;
constexpr qrx::MessageId CMD_SERVICE = 5;
