#include "control/ToolOptions.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char USAGE[] =
    "Usage: tendrak [RESPONSE_FILE]\n"
    "       tendrak --help | --version\n"
    "\n"
    "Applies a service package to the Quarix machine that QRX_MACHINE describes.\n"
    "RESPONSE_FILE is a target path such as A:\\RESPONSE.FIL; without it the tool\n"
    "takes up the selection file a restart left, or starts from diskette 1.\n"
    "\n"
    "Environment:\n"
    "  QRX_MACHINE      the machine description (a TOML file); required\n"
    "  QRX_DISPLAY      sdl (a window) or headless; unset: sdl when a display exists\n"
    "  QRX_SCRIPT       a script of user steps; required headless\n"
    "  QRX_TRANSCRIPT   a file (or -) that receives what the windows showed\n"
    "\n"
    "Exit status: 0 service done or ended by the user, 1 failed start-up or\n"
    "response file, 2 usage error, 8 out of memory, 112 disk full, otherwise the\n"
    "code of the step that failed.\n";

} // namespace

int HandleToolOptions(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (std::strncmp(argument, "--", 2) != 0)
            continue;
        if (std::strcmp(argument, "--help") == 0) {
            std::fputs(USAGE, stdout);
            return 0;
        }
        if (std::strcmp(argument, "--version") == 0) {
            std::printf("tendrak %s\n", TENDRAK_VERSION);
            return 0;
        }
        std::fprintf(stderr, "tendrak: unknown option '%s'; see 'tendrak --help'\n", argument);
        return 2;
    }
    return -1;
}
