/*
 * Keeps one error code per thread, so a failure on one thread never alters another's.
 */
#include "platform/shell/ShellError.h"

namespace qrx {

namespace {

thread_local uint32_t t_error = SHELL_ERROR_NONE;

} // namespace

uint32_t QueryShellError() {
    return t_error;
}
void ClearShellError() {
    t_error = SHELL_ERROR_NONE;
}
void SetShellError(uint32_t error) {
    t_error = error;
}

} // namespace qrx
