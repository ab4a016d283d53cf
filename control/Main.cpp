// The tool's program: start-up, the interface thread's message loop, and
// the exit status.

#include "control/Startup.h"

int main(int argc, char** argv) {
    return HostMain(argc, argv);
}
