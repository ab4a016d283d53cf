#pragma once
// The dialogs of ui/ on a headless 640 x 480 shell, with a machine of the
// test's own (drive A with labelled media, drive C), the dialog resources,
// procedures and artwork registered, and a stand-in for the main window's
// client that counts the UM_START it receives. A "person" thread can act
// while the test's thread runs a dialog modally (ControlsTest).

#include "base/ServiceState.h"
#include "tests/controls/ControlsFixture.h"
#include "tests/support/MachineFixture.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class DialogTest : public ControlsTest {
  protected:
    void SetUp() override {} // each test calls Begin
    void TearDown() override;

    struct Options {
        std::vector<std::string> mediaA{"DISK 0", "DISK 1"};
        int insertedA = 0;
        std::string formA = "3.5";
        std::string toml; // extra description lines ([profile...])
        bool transcript = false;
        std::string script = "-";
        std::function<void(MachineFixture&)> layout; // files on the media and drives
    };
    // Lays the machine out, loads it and starts the shell with the dialogs.
    void Begin(const Options& options);
    void Begin() { Begin(Options{}); }

    // What the transcript holds so far (Begin with transcript = true).
    std::string Transcript() const;
    int TranscriptCount(const std::string& line) const;

    // The label file "KVT$DISK" of a package, level and name as given.
    static std::vector<uint8_t> LabelFile(uint16_t diskette, const std::string& level,
                                          const std::string& name, uint16_t last = 2);

    // The number of UM_START the client stand-in received.
    static int StartsReceived();

    // The dialog's item text.
    static std::string ItemText(qrx::WindowHandle dialog, uint16_t item);

    std::unique_ptr<MachineFixture> machine;
    std::string transcriptPath;
};
