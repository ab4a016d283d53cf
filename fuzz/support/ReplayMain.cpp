// The main of a target built without libFuzzer: it replays inputs.

#include "fuzz/support/FuzzMachine.h"

int main(int argc, char** argv) {
    return ReplayFuzzInputs(argc, argv);
}
