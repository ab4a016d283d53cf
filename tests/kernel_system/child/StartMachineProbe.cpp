// Loads the machine description the way every program of the system starts:
// exit status 1 and the loader's one line when it cannot.

#include "platform/kernel/Machine.h"

#include <cstdio>

int main() {
    if (!qrx::StartMachine())
        return 1;
    std::printf("drives=%zu\n", qrx::CurrentMachine().drives.size());
    return 0;
}
