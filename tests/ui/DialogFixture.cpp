#include "tests/ui/DialogFixture.h"

#include "base/WindowMessages.h"
#include "platform/shell/Dialog.h"
#include "platform/shell/Window.h"
#include "tests/support/PoolReleaseAtEnd.h"
#include "tools/mkpkg/LabelFileWriter.h"
#include "ui/Artwork.h"
#include "ui/DialogResources.h"
#include "ui/PersonDialogs.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace qrx;

namespace {

// Shared by all tests of the program, so Begin sets it back to 0.
std::atomic<int> g_starts{0};

MResult ClientStandIn(WindowHandle window, MessageId msg, MParam mp1, MParam mp2) {
    if (msg == UM_START) {
        ++g_starts;
        return 0;
    }
    return DefaultWindowProc(window, msg, mp1, mp2);
}

} // namespace

// The order matters: the machine is loaded before the shell starts, and the service state is reset
// before the anchor and client window are stored in it, or they would be lost.
void DialogTest::Begin(const Options& options) {
    machine = std::make_unique<MachineFixture>();
    machine->Drive('C').Diskette('A', options.mediaA, options.insertedA, options.formA);
    if (!options.toml.empty())
        machine->Toml(options.toml);
    if (options.layout)
        options.layout(*machine);
    machine->Load();
    std::string transcript = "off";
    if (options.transcript) {
        transcriptPath = machine->Root() + "/transcript.txt";
        transcript = transcriptPath;
    }
    Start(640, 480, options.script, transcript);
    ClearResources();
    ResetServiceState();
    ConnectPersonPort(InterfacePort());
    serviceState.anchorBlock = anchor;
    ASSERT_TRUE(RegisterDialogResources());
    ASSERT_TRUE(AddArtworkResources(OWN_MODULE));
    RegisterClass(anchor, "ClientStandIn", ClientStandIn, 0, 0);
    serviceState.clientWindow = CreateWindow(DESKTOP_WINDOW, "ClientStandIn", "", 0, 0, 0, 10, 10,
                                             NO_WINDOW, PLACE_BOTTOM, 0, nullptr);
    g_starts = 0;
}

void DialogTest::TearDown() {
    ControlsTest::TearDown();
    ConnectPersonPort(nullptr);
    ResetServiceState();
    machine.reset();
}

// Reads the file anew on each call, so later lines are seen; a file that cannot be opened gives an
// empty string.
std::string DialogTest::Transcript() const {
    std::ifstream in(transcriptPath);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Counts whole lines only: "alarm warning" inside a longer line does not count.
int DialogTest::TranscriptCount(const std::string& line) const {
    std::istringstream in(Transcript());
    int count = 0;
    for (std::string l; std::getline(in, l);)
        count += l == line;
    return count;
}

std::vector<uint8_t> DialogTest::LabelFile(uint16_t diskette, const std::string& level,
                                           const std::string& name, uint16_t last) {
    LabelFileFields fields;
    fields.firstDiskette = 1;
    fields.lastDiskette = last;
    fields.disketteNumber = diskette;
    fields.level = level;
    fields.name = name;
    return BuildLabelFile(fields);
}

int DialogTest::StartsReceived() {
    return g_starts;
}

std::string DialogTest::ItemText(WindowHandle dialog, uint16_t item) {
    char text[1100];
    QueryDialogItemText(dialog, item, text, sizeof text);
    return text;
}
