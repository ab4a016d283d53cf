#pragma once
// What a dialog keeps besides its frame data: the caller's procedure, the
// creation parameter, the result and whether it was dismissed. Message
// boxes are dialogs with their text. Internal.

#include "platform/shell/Types.h"
#include "platform/shell/private/FrameData.h"

#include <atomic>
#include <memory>
#include <string>

namespace qrx::shell {

struct DialogState {
    WindowProc procedure = nullptr;
    void* createParam = nullptr;
    FrameData frame;
    bool done = false;
    bool modal = false;
    uint32_t result = 0xFFFF;
    WindowHandle pendingFocus = NO_WINDOW; // the focus to give when first shown
    bool messageBox = false;
    std::string messageText;
    // QM_INIT_DIALOG is running, and the dialog was shown meanwhile: its
    // transcript line waits until the procedure has set its texts.
    std::atomic<bool> initializing{false};
    std::atomic<bool> shownWhileInitializing{false};
};

std::shared_ptr<DialogState> DialogStateOf(WindowHandle dialog);

// Creates the dialog window and its frame controls, without items.
WindowHandle CreateDialogFrame(WindowHandle parent, WindowHandle owner, const char* title,
                               int32_t x, int32_t y, int32_t insideCx, int32_t insideCy,
                               uint32_t frameFlags, uint32_t style, uint16_t id,
                               std::shared_ptr<DialogState> state);
// The offset of the inside (where template positions start) in the dialog.
Point DialogInsideOrigin(WindowHandle dialog);
// Sends QM_INIT_DIALOG and gives the focus as its answer asks.
void InitializeDialog(WindowHandle dialog);

} // namespace qrx::shell
