// The diskette prompt: which diskette it accepts (the volume label, the
// label file's number, the package check), that a prompt for the diskette
// already in the drive is never seen, what it says about a wrong diskette
// and an empty drive, and that only the right diskette ends it.

#include "tests/ui/DialogFixture.h"

#include "base/PersonPort.h"
#include "platform/kernel/Drives.h"
#include "platform/shell/Dialog.h"
#include "products/LabelFile.h"
#include "ui/DialogTemplates.h"
#include "ui/InsertDisketteDialog.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <unistd.h>

using namespace qrx;

namespace {

// The trailing blank belongs to the value, since SetPackageLabel fills the level field by its size
// and not by the string's length.
constexpr const char* PACKAGE_LEVEL = "XR0C004 ";
constexpr const char* PACKAGE_NAME = "Quarix XR0C004 Service";

// The level is copied as raw bytes and gets no terminator, so the caller must pass a string at
// least as long as the field. The name is cut to fit and is always terminated.
void SetPackageLabel(const char* level, const char* name) {
    std::memcpy(serviceState.packageLabel.level, level, sizeof serviceState.packageLabel.level);
    std::snprintf(serviceState.packageLabel.name, sizeof serviceState.packageLabel.name, "%s",
                  name);
}

} // namespace

TEST_F(DialogTest, DisketteAcceptedOnlyWithItsLabelNumberAndPackage) {
    struct Case {
        const char* name;
        const char* volumeLabel;
        uint16_t fileNumber; // the label file's diskette number; 0: no label file
        const char* fileLevel;
        uint16_t requested;
        uint16_t flags;
        bool accepted;
    };
    const uint16_t LABEL = DSK_CHECK_LABEL, SAME = DSK_CHECK_LABEL | DSK_SAME_PACKAGE;
    // Volume labels count from 0 and diskette numbers from 1, so diskette 2 must carry "DISK 1".
    // Most refused rows differ from an accepted one in a single value. For example, "the label
    // file names another diskette" keeps the right volume label and changes only the file's number
    // from 1 to 2.
    const Case cases[] = {
        {"diskette 1 carries DISK 0", "DISK 0", 1, PACKAGE_LEVEL, 1, LABEL, true},
        {"the label compares without case", "disk 0", 1, PACKAGE_LEVEL, 1, LABEL, true},
        {"diskette 1 with DISK 1", "DISK 1", 1, PACKAGE_LEVEL, 1, LABEL, false},
        {"diskette 1 with DISK 00", "DISK 00", 1, PACKAGE_LEVEL, 1, LABEL, false},
        {"diskette 1 with DISK0", "DISK0", 1, PACKAGE_LEVEL, 1, LABEL, false},
        {"diskette 2 carries DISK 1", "DISK 1", 2, PACKAGE_LEVEL, 2, LABEL, true},
        {"diskette 2 with DISK 0", "DISK 0", 2, PACKAGE_LEVEL, 2, LABEL, false},
        {"the label file names another diskette", "DISK 0", 2, PACKAGE_LEVEL, 1, LABEL, false},
        {"no label file", "DISK 0", 0, PACKAGE_LEVEL, 1, LABEL, false},
        {"the package's own diskette", "DISK 1", 2, PACKAGE_LEVEL, 2, SAME, true},
        {"another package's diskette", "DISK 1", 2, "XR0C005 ", 2, SAME, false},
        {"another package without the package check", "DISK 1", 2, "XR0C005 ", 2, LABEL, true},
        {"without the label check nothing is right", "DISK 0", 1, PACKAGE_LEVEL, 1, 0, false},
    };
    for (const Case& c : cases) {
        Options options;
        // Drive A has a single medium here, and insertedA counts from 1, so 1 puts that medium in
        // the drive.
        options.mediaA = {c.volumeLabel};
        options.insertedA = 1;
        options.layout = [&](MachineFixture& m) {
            // With 0 the file is left out altogether, so that row tests a missing label file and
            // not a file that holds the number 0.
            if (c.fileNumber != 0)
                m.MediumFile('A', 1, LABEL_FILE_NAME, LabelFile(c.fileNumber, c.fileLevel, "On A"));
        };
        Begin(options);
        // "Before" marks the label held in memory and "On A" the one on the diskette, so the name
        // read back later tells whether the dialog took over the diskette's label.
        SetPackageLabel(PACKAGE_LEVEL, "Before");
        DisketteRequest request{24, c.flags, c.requested, ""};
        // LoadDialog gives back the window without waiting for an answer, so the outcome of the
        // check made while loading can be read with nobody pressing a key.
        WindowHandle d = LoadDialog(DESKTOP_WINDOW, NO_WINDOW, InsertDisketteDialog, OWN_MODULE,
                                    DLG_INSERT_DISKETTE, &request);
        ASSERT_NE(d, NO_WINDOW) << c.name;
        if (c.flags & DSK_CHECK_LABEL) {
            char expected[16];
            // The dialog writes the label it looks for into the request. For requested 1 the text
            // is "DISK 0", for requested 2 it is "DISK 1".
            std::snprintf(expected, sizeof expected, "DISK %u", unsigned(c.requested - 1));
            EXPECT_STREQ(request.expectedLabel, expected) << c.name;
        }
        if (c.accepted) {
            // The result is already there when loading returns, and the window has stayed hidden.
            EXPECT_EQ(QueryDialogResult(d), 1u) << c.name;
            EXPECT_FALSE(IsWindowVisible(d)) << c.name;
            EXPECT_STREQ(serviceState.packageLabel.name, "On A") << c.name;
            // The copy is needed because EXPECT_EQ takes its arguments by reference, and a
            // reference cannot bind to a packed field.
            uint16_t number = serviceState.packageLabel.disketteNumber; // a packed field
            EXPECT_EQ(number, c.requested) << c.name;
        } else {
            // A refusal does not end the prompt: it stays on the screen without a result of 1, and
            // the label in memory is left as it was.
            EXPECT_EQ(QueryDialogResult(d), DIALOG_ERROR) << c.name;
            EXPECT_TRUE(IsWindowVisible(d)) << c.name;
            EXPECT_STREQ(serviceState.packageLabel.name, "Before") << c.name;
        }
        // The dialog works with the address of the request, which is local to this pass of the
        // loop, so the window has to go before the request does.
        DestroyWindow(d);
    }
}

// The prompt goes through the diskette request the service uses.
TEST_F(DialogTest, PromptForTheDisketteInTheDriveIsNeverSeen) {
    Options options;
    options.insertedA = 1;
    // By the time PromptForDiskette returns the prompt is over, so only the transcript can show
    // whether it appeared or beeped for a moment.
    options.transcript = true;
    options.layout = [](MachineFixture& m) {
        m.MediumFile('A', 1, LABEL_FILE_NAME, LabelFile(1, PACKAGE_LEVEL, PACKAGE_NAME));
    };
    Begin(options);
    // The blank level differs from the one in the label file. That does no harm here because the
    // request leaves out DSK_SAME_PACKAGE.
    SetPackageLabel("        ", "Restavo Service");
    EXPECT_EQ(PromptForDiskette(1, DSK_CHECK_LABEL, NO_WINDOW, 24), 1);
    Drain();
    EXPECT_EQ(Transcript().find("window #204"), std::string::npos) << Transcript();
    EXPECT_EQ(Transcript().find("alarm"), std::string::npos) << Transcript();
    EXPECT_STREQ(serviceState.packageLabel.name, PACKAGE_NAME);
}

TEST_F(DialogTest, WrongDisketteIsToldToComeOutAnEmptyDriveIsNot) {
    struct Case {
        const char* name;
        int inserted;
        const char* remove;
    };
    // Both cases ask for diskette 1. Medium 2 in the drive brings up the removal line, while 0
    // leaves the drive empty and the line blank.
    const Case cases[] = {
        {"a wrong diskette", 2, "Remove the diskette from drive A."},
        {"an empty drive", 0, ""},
    };
    for (const Case& c : cases) {
        Options options;
        options.insertedA = c.inserted;
        options.transcript = true;
        Begin(options);
        // The name set here turns up in the request line, followed by the diskette's number:
        // "Restavo Service" and 1 give "Insert Restavo Service Diskette 1 into drive A."
        SetPackageLabel("        ", "Restavo Service");
        DisketteRequest request{24, DSK_CHECK_LABEL, 1, ""};
        WindowHandle d = LoadDialog(DESKTOP_WINDOW, NO_WINDOW, InsertDisketteDialog, OWN_MODULE,
                                    DLG_INSERT_DISKETTE, &request);
        ASSERT_NE(d, NO_WINDOW) << c.name;
        EXPECT_EQ(ItemText(d, ITEM_DISKETTE_REMOVE), c.remove) << c.name;
        EXPECT_EQ(ItemText(d, ITEM_DISKETTE_REQUEST),
                  "Insert Restavo Service Diskette 1 into drive A.")
            << c.name;
        EXPECT_TRUE(IsWindowVisible(d)) << c.name;
        EXPECT_EQ(TranscriptCount("alarm warning"), 1) << c.name;
        // The shared state points at the caller's own request, not at a copy. Destroying the
        // window must clear the pointer, or it would outlive the local request.
        EXPECT_EQ(serviceState.disketteRequest, &request) << c.name;
        DestroyWindow(d);
        EXPECT_EQ(serviceState.disketteRequest, nullptr) << c.name;
    }
}

TEST_F(DialogTest, OnlyTheRightDisketteEndsThePrompt) {
    Options options;
    options.insertedA = 2;
    options.transcript = true;
    options.layout = [](MachineFixture& m) {
        m.MediumFile('A', 1, LABEL_FILE_NAME, LabelFile(1, PACKAGE_LEVEL, PACKAGE_NAME));
        m.MediumFile('A', 2, LABEL_FILE_NAME, LabelFile(2, PACKAGE_LEVEL, PACKAGE_NAME));
    };
    Begin(options);
    SetPackageLabel("        ", "Restavo Service");
    std::atomic<bool> stayedAfterOk{false}, stayedAfterEsc{false}, stayedAfterAltF4{false};
    std::atomic<bool> textsKept{false};
    Person([&] {
        WindowHandle d = WaitShown(DLG_INSERT_DISKETTE);
        if (!d)
            return;
        auto stillThere = [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return Shown(DLG_INSERT_DISKETTE) == d;
        };
        InjectClickOn(DialogItem(d, ITEM_OK));
        stayedAfterOk = stillThere();
        Key("Esc");
        stayedAfterEsc = stillThere();
        Key("Alt+F4");
        stayedAfterAltF4 = stillThere();
        textsKept = ItemText(d, ITEM_DISKETTE_REMOVE) == "Remove the diskette from drive A.";
        EXPECT_EQ(InsertMedium('A', 1), RC_OK);
        InjectClickOn(DialogItem(d, ITEM_OK));
    });
    DisketteRequest request{24, DSK_CHECK_LABEL, 1, ""};
    EXPECT_EQ(DialogBox(DESKTOP_WINDOW, NO_WINDOW, InsertDisketteDialog, OWN_MODULE,
                        DLG_INSERT_DISKETTE, &request),
              1u);
    TearDownPerson();
    EXPECT_TRUE(stayedAfterOk);
    EXPECT_TRUE(stayedAfterEsc);
    EXPECT_TRUE(stayedAfterAltF4);
    EXPECT_TRUE(textsKept);
    // One at the prompt, one each for OK, Esc and Alt+F4 (a close, which
    // the prompt takes as one more command).
    EXPECT_EQ(TranscriptCount("alarm warning"), 4) << Transcript();
    EXPECT_STREQ(serviceState.packageLabel.name, PACKAGE_NAME);
}

// The automation script's "auto" learns from the prompt which medium to
// put in, then presses OK.
TEST_F(DialogTest, ScriptInsertsTheDiskettePromptAsksFor) {
    // The process id keeps test programs running at the same time from sharing one script.
    std::string script = ::testing::TempDir() + "/auto" + std::to_string(getpid()) + ".script";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before Begin is given its path.
    std::ofstream(script) << "auto\n";
    Options options;
    options.insertedA = 0;
    options.script = script;
    options.layout = [](MachineFixture& m) {
        m.MediumFile('A', 2, LABEL_FILE_NAME, LabelFile(2, PACKAGE_LEVEL, PACKAGE_NAME));
    };
    Begin(options);
    // The level must match the label file's this time, because the request includes
    // DSK_SAME_PACKAGE.
    SetPackageLabel(PACKAGE_LEVEL, "Restavo Service");
    DisketteRequest request{24, DSK_CHECK_LABEL | DSK_SAME_PACKAGE, 2, ""};
    // No Person is started here and the drive is empty, so a result of 1 means that the script
    // supplied both the diskette and the OK.
    EXPECT_EQ(DialogBox(DESKTOP_WINDOW, NO_WINDOW, InsertDisketteDialog, OWN_MODULE,
                        DLG_INSERT_DISKETTE, &request),
              1u);
    EXPECT_EQ(InsertedMedium('A'), 2);
    std::remove(script.c_str());
}
