#include "platform/shell/Script.h"

namespace qrx::shell {

bool StartScript(const std::string& hostPath, std::string* error) {
    *error = "script " + hostPath + ": not supported yet";
    return false;
}
void StopScript() {}

} // namespace qrx::shell

#include "platform/shell/Shell.h"
namespace qrx {
bool ScriptRunning() {
    return false;
}
bool WaitForScriptEnd(uint32_t) {
    return true;
}
} // namespace qrx
