#include "ui/QuitHook.h"

#include "base/ServiceState.h"
#include "platform/kernel/Process.h"
#include "platform/shell/HelpManager.h"
#include "platform/shell/MessageBox.h"
#include "platform/shell/Messages.h"
#include "ui/HelpTable.h"
#include "ui/ToolMessage.h"

using namespace qrx;

namespace {

constexpr uint16_t MSG_EXIT_QUESTION = 17;
// The tool's own quit after service completed: no question.
constexpr MParam QUIT_AT_ONCE = 1;

// The exit question is up: a further Exit, F3 or Close meanwhile is the
// same request.
bool asking = false;

bool ExitAllowed() {
    return serviceState.exitAllowed.load() != 0;
}

[[noreturn]] void EndRun() {
    if (serviceState.helpInstance != 0) {
        DestroyHelpInstance(serviceState.helpInstance);
        serviceState.helpInstance = 0;
    }
    ExitProcess(0);
}

} // namespace

bool QuitHook(AnchorHandle, QueueMessage* message, uint16_t) {
    if (message->msg != QM_QUIT)
        return false;
    if (!ExitAllowed())
        return true;
    // Service is complete: an exit question still open (F3 during the
    // preparation) does not hold the end back.
    if (message->mp1 == QUIT_AT_ONCE)
        EndRun();
    if (asking)
        return true;
    asking = true;
    uint16_t answer = ShowToolMessage(MSG_EXIT_QUESTION, HELP_ID_EXIT_QUESTION,
                                      MESSAGE_OK_CANCEL | MESSAGE_ICON_QUESTION | MESSAGE_MOVABLE,
                                      serviceState.frameWindow);
    asking = false;
    // The service run may have begun while the question was up.
    if (answer != MESSAGE_RESULT_OK || !ExitAllowed())
        return true;
    EndRun();
}
