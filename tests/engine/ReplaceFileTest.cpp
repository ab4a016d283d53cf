// The replacement of one installed file: the temporary names, the moves
// around the unpack tool's call when the tool writes another name than the
// target's, and the recovery after a failed call (the moves repeated, and
// the files as they were while the user acts and when the run ends).

#include "engine/ReplaceFile.h"
#include "engine/PendingRestore.h"
#include "engine/TempName.h"
#include "platform/kernel/Process.h"
#include "tests/engine/ReplaceTestSupport.h"
#include "tests/support/FakePerson.h"
#include "tools/unpack/PackedWriter.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fcntl.h>
#include <stdio.h>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// `storedPath` is the name recorded in the packed file; the real tool unpacks under it, not under
// the name of the packed file.
std::vector<uint8_t> Packed(const std::string& storedPath, const std::string& content) {
    PackedFileFields fields;
    fields.storedPath = storedPath;
    return BuildPackedFile(fields, Bytes(content));
}

using NameSet = std::set<std::string>;

// A folder holding the old display driver and, beside it, the old file of
// the driver's own name; a failed attempt must leave exactly this.
struct DriverFolder {
    std::string folder;
    NameSet names;
    // This and the next field hold file contents read at the moment of the snapshot, not names.
    std::string display;
    std::string stored;
};

} // namespace

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class TempNames : public ReplaceTest {};

TEST_F(TempNames, TheFirstCounterWithoutAFileIsTaken) {
    // A counter is taken when a file of that full name exists, in either case: kvt00000 blocks
    // 00000, but KVT00000.DLL does not. Counting starts at 00000, so a gap before KVT00001 is
    // used, and a root gets no second backslash.
    struct Case {
        const char* folder;
        std::vector<std::string> present;
        const char* expected;
    } cases[] = {
        {"C:\\EMPTY", {}, "C:\\EMPTY\\KVT00000"},
        {"C:\\ZERO", {"KVT00000"}, "C:\\ZERO\\KVT00001"},
        {"C:\\CASE", {"kvt00000", "KVT00001"}, "C:\\CASE\\KVT00002"},
        {"C:\\GAP", {"KVT00001"}, "C:\\GAP\\KVT00000"},
        {"C:\\EXT", {"KVT00000.DLL"}, "C:\\EXT\\KVT00000"},
        {"C:\\", {}, "C:\\KVT00000"},
    };
    for (const Case& c : cases) {
        machine.Folder(c.folder);
        for (const std::string& name : c.present)
            machine.File(std::string(c.folder) + "\\" + name, "x");
    }
    // All folders are described before the one Load(), which is why the cases are walked twice.
    Load(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        char name[260] = "?";
        EXPECT_EQ(UniqueTempName(c.folder, name, sizeof name), 0);
        EXPECT_STREQ(name, c.expected);
    }
}

TEST_F(TempNames, ANameThatDoesNotFitIsRefused) {
    Load(false);
    // C:\FOLDER\KVT00000 needs 18 characters and a terminator, 19 bytes in all, so 16 are too few;
    // C:\KVT00000 takes 12 and fits. A refusal empties the name, so no cut-off path is left to be
    // used.
    char name[16] = "?";
    EXPECT_EQ(UniqueTempName("C:\\FOLDER", name, sizeof name), qrx::RC_FILENAME_TOO_LONG);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(UniqueTempName("C:\\", name, sizeof name), 0);
    EXPECT_STREQ(name, "C:\\KVT00000");
}

TEST_F(ReplaceTest, DeleteFileTakesReadOnlyFilesAndIgnoresMissingOnes) {
    // The file system refuses to delete a read-only file, so the attribute has to be lifted first.
    machine.File("C:\\RO.TXT", "x").Attributes("C:\\RO.TXT", qrx::ATTR_READONLY);
    Load(false);
    DeleteFile("C:\\RO.TXT");
    EXPECT_FALSE(Exists("C:\\RO.TXT"));
    DeleteFile("C:\\MISSING.TXT");
}

// The real tool writes the driver under its stored name; the new content
// must end up under the target's name and nothing else may change.
TEST_F(ReplaceTest, ADriverUnderTheTargetsNameLeavesTheStoredNamesFileAsItWas) {
    // VGA.DLL is what the tool writes, DISPLAY.DLL what must change. An old VGA.DLL has to be out
    // of the way during the call and back afterwards, with its read-only attribute. In the last
    // case the stored name is the target's, apart from case, so the result is already in place.
    struct Case {
        const char* what;
        const char* folder;
        bool storedPresent;
        uint16_t storedAttributes;
        bool zeroTaken;
        const char* storedPath;
    } cases[] = {
        {"a driver of the stored name beside it", "C:\\D0", true, 0, false, "VGA.DLL"},
        {"a read-only driver of the stored name", "C:\\D1", true, qrx::ATTR_READONLY, false,
         "VGA.DLL"},
        {"no driver of the stored name", "C:\\D2", false, 0, false, "VGA.DLL"},
        {"the first temporary name taken", "C:\\D3", true, 0, true, "VGA.DLL"},
        {"a stored path with folders", "C:\\D4", true, 0, false, "\\QRX\\DLL\\VGA.DLL"},
        {"the stored name is the target's own", "C:\\D5", false, 0, false, "display.dll"},
    };
    for (const Case& c : cases) {
        std::string folder = c.folder;
        machine.File(folder + "\\DISPLAY.DLL", "old display");
        if (c.storedPresent)
            machine.File(folder + "\\VGA.DLL", "old vga")
                .Attributes(folder + "\\VGA.DLL", c.storedAttributes);
        if (c.zeroTaken)
            machine.File(folder + "\\KVT00000", "someone else's");
        machine.File("Z:\\FIX\\P\\VGA" + std::string(c.folder + 3) + ".PK",
                     Packed(c.storedPath, "new driver"));
    }
    // True for the tool that really unpacks; the tests with a planned tool pass false.
    Load(true);
    StartTool();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string folder = c.folder;
        std::string media = "Z:\\FIX\\P\\VGA" + std::string(c.folder + 3) + ".PK";
        std::string target = folder + "\\DISPLAY.DLL";
        EXPECT_EQ(ReplaceFile(media.c_str(), target.c_str(), &product, 0, RPL_RENAME), 0);

        EXPECT_EQ(Read(target), "new driver");
        NameSet expected = {"DISPLAY.DLL"};
        if (c.storedPresent) {
            expected.insert("VGA.DLL");
            EXPECT_EQ(Read(folder + "\\VGA.DLL"), "old vga");
            // The mask leaves 0 or the read-only bit, the two values the cases use.
            EXPECT_EQ(Attributes(folder + "\\VGA.DLL") & qrx::ATTR_READONLY, c.storedAttributes);
        }
        if (c.zeroTaken) {
            expected.insert("KVT00000");
            EXPECT_EQ(Read(folder + "\\KVT00000"), "someone else's");
        }
        // The whole folder is compared, so a temporary name left behind fails the test.
        EXPECT_EQ(Names(folder), expected);
    }
    EXPECT_TRUE(reports.empty());
    EXPECT_NE(LogText().find("Updating C:\\D0\\DISPLAY.DLL\r\n"), std::string::npos);
}

TEST_F(ReplaceTest, TheToolIsGivenTheTargetsFolderAndARootAsTheRoot) {
    machine.Folder("C:\\APP");
    PlanTool({{machine.HostPath("C:\\ROOT.DLL"), "new root", ""},
              {machine.HostPath("C:\\APP\\APP.DLL"), "new app", ""}});
    machine.File("Z:\\FIX\\P\\ROOT.DLL", "new root").File("Z:\\FIX\\P\\APP.DLL", "new app");
    Load(false);
    StartTool();
    EXPECT_EQ(ReplaceFile("Z:\\FIX\\P\\ROOT.DLL", "C:\\ROOT.DLL", &product, 0, 0), 0);
    EXPECT_EQ(ReplaceFile("Z:\\FIX\\P\\APP.DLL", "C:\\APP\\APP.DLL", &product, 0, 0), 0);
    EXPECT_EQ(ToolRequests(), (std::vector<std::string>{"Z:\\FIX\\P\\ROOT.DLL C:\\",
                                                        "Z:\\FIX\\P\\APP.DLL C:\\APP"}));
    EXPECT_EQ(Read("C:\\APP\\APP.DLL"), "new app");
}

// Whatever the user is asked after a failed call, the folder holds what it
// held before, and the retry repeats the moves and the call.
TEST_F(ReplaceTest, AFailedCallUnderAnotherNameLeavesBothFilesAsTheyWereAndRetryCompletes) {
    struct Case {
        const char* what;
        const char* folder;
        const char* failure;
        uint16_t questionId; // 0: the error report
    } cases[] = {
        {"disk full", "C:\\FULL", "UNP0112: The disk is full.", 0},
        {"drive not ready", "C:\\READY", "UNP0021: The drive is not ready.", ASK_DISKETTE},
        {"file in use", "C:\\INUSE", "UNP0032: The file is in use.", ASK_FILE_IN_USE},
    };
    std::vector<ToolStep> plan;
    for (const Case& c : cases) {
        std::string folder = c.folder;
        machine.File(folder + "\\DISPLAY.DLL", "old display").File(folder + "\\VGA.DLL", "old vga");
        plan.push_back({"", "", c.failure});
        plan.push_back({machine.HostPath(folder + "\\VGA.DLL"), "new driver", ""});
    }
    machine.File("Z:\\FIX\\P\\VGA.PK", Packed("VGA.DLL", "new driver"));
    PlanTool(plan);
    AnswerQuestions();
    Load(false);
    serviceState.mediaType = MEDIA_OTHER;
    serviceState.packageLabel.disketteNumber = 2;
    std::memcpy(serviceState.packageLabel.level, "XR06000_", 8);
    StartTool();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string folder = c.folder;
        std::string target = folder + "\\DISPLAY.DLL";
        std::vector<DriverFolder> whileAsked;
        auto note = [&] {
            whileAsked.push_back({folder, Names(folder), Read(target), Read(folder + "\\VGA.DLL")});
        };
        onReport = [&](const NotedReport&) { note(); };
        onQuestion = [&](const NotedQuestion&) { note(); };
        reports.clear();
        questions.clear();
        size_t requestsBefore = ToolRequests().size();

        EXPECT_EQ(ReplaceFile("Z:\\FIX\\P\\VGA.PK", target.c_str(), &product, 0, RPL_RENAME), 0);

        ASSERT_EQ(whileAsked.size(), 1u);
        EXPECT_EQ(whileAsked[0].names, (NameSet{"DISPLAY.DLL", "VGA.DLL"}));
        EXPECT_EQ(whileAsked[0].display, "old display");
        EXPECT_EQ(whileAsked[0].stored, "old vga");
        EXPECT_EQ(Read(target), "new driver");
        EXPECT_EQ(Read(folder + "\\VGA.DLL"), "old vga");
        EXPECT_EQ(Names(folder), (NameSet{"DISPLAY.DLL", "VGA.DLL"}));
        std::vector<std::string> requests = ToolRequests();
        ASSERT_EQ(requests.size(), requestsBefore + 2);
        EXPECT_EQ(requests.back(), "Z:\\FIX\\P\\VGA.PK " + folder);

        if (c.questionId == 0) {
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(reports[0].code, 112);
            EXPECT_EQ(reports[0].textId, 133);
            EXPECT_EQ(reports[0].secondTextId, 53);
            EXPECT_EQ(reports[0].flags, ERR_RETRY | ERR_ALLOW_EXIT);
            EXPECT_EQ(reports[0].text, "There is not enough space on disk C to continue.");
        } else {
            EXPECT_TRUE(reports.empty());
            ASSERT_EQ(questions.size(), 1u);
            EXPECT_EQ(questions[0].dialogId, c.questionId);
        }
        if (c.questionId == ASK_FILE_IN_USE) {
            EXPECT_EQ(questions[0].file, target);
            EXPECT_EQ(questions[0].product, "Sample Product");
        }
        if (c.questionId == ASK_DISKETTE) {
            EXPECT_EQ(questions[0].diskette.disketteNumber, 2);
            EXPECT_EQ(questions[0].diskette.checkFlags, DSK_CHECK_LABEL | DSK_SAME_PACKAGE);
            EXPECT_EQ(questions[0].diskette.messageId, 24);
        }
    }
}

// Before the mend a retry after a file in use only called the tool again:
// the new driver stayed under its stored name and the list missed the file.
TEST_F(ReplaceTest, ARetryAfterAFileInUseRepeatsTheWholeReplacement) {
    machine.File("C:\\DRV\\DISPLAY.DLL", "old display").File("C:\\DRV\\VGA.DLL", "old vga");
    machine.File("C:\\FW\\QUBEX.SYS", "ONE.BIN\r\n").File("C:\\FW\\ABC.BIN", "old firmware");
    PlanTool({{"", "", "UNP0032: The file is in use."},
              {machine.HostPath("C:\\DRV\\VGA.DLL"), "new driver", ""},
              {"", "", "UNP0032: The file is in use."},
              {machine.HostPath("C:\\FW\\ABC.BIN"), "new firmware", ""}});
    machine.File("Z:\\FIX\\P\\VGA.PK", Packed("VGA.DLL", "new driver"));
    machine.File("Z:\\FIX\\P\\ABC.BIN", "new firmware");
    AnswerQuestions();
    Load(false);
    StartTool();

    EXPECT_EQ(ReplaceFile("Z:\\FIX\\P\\VGA.PK", "C:\\DRV\\DISPLAY.DLL", &product, 0, RPL_RENAME),
              0);
    EXPECT_EQ(Read("C:\\DRV\\DISPLAY.DLL"), "new driver");
    EXPECT_EQ(Read("C:\\DRV\\VGA.DLL"), "old vga");
    EXPECT_EQ(Names("C:\\DRV"), (NameSet{"DISPLAY.DLL", "VGA.DLL"}));

    EXPECT_EQ(ReplaceFile("Z:\\FIX\\P\\ABC.BIN", "C:\\FW\\ABC.BIN", &product, 0, RPL_FIRMWARE_LIST),
              0);
    EXPECT_EQ(Read("C:\\FW\\ABC.BIN"), "new firmware");
    EXPECT_EQ(Read("C:\\FW\\QUBEX.SYS"), "ONE.BIN\r\nABC.BIN\r\n");
    EXPECT_EQ(questions.size(), 2u);
    EXPECT_TRUE(reports.empty());
}

TEST_F(ReplaceTest, AnyOtherFailureIsFatalWithTheToolsLineAndLeavesTheFilesAsTheyWere) {
    machine.File("C:\\DRV\\DISPLAY.DLL", "old display").File("C:\\DRV\\VGA.DLL", "old vga");
    machine.File("Z:\\FIX\\P\\VGA.PK", Packed("VGA.DLL", "new driver"));
    PlanTool({{"", "", "UNP0005: Access to C:\\DRV\\VGA.DLL is denied."}});
    Load(false);
    StartTool();

    // The result is the number in the tool's line, 5 from UNP0005.
    EXPECT_EQ(ReplaceFile("Z:\\FIX\\P\\VGA.PK", "C:\\DRV\\DISPLAY.DLL", &product, 0, RPL_RENAME),
              5);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code, 5);
    // 0 means no message of the program's own; the tool's line is the text instead.
    EXPECT_EQ(reports[0].textId, 0);
    EXPECT_EQ(reports[0].flags, ERR_FATAL | ERR_ALLOW_EXIT);
    EXPECT_EQ(reports[0].text, "UNP0005: Access to C:\\DRV\\VGA.DLL is denied.");
    EXPECT_EQ(Read("C:\\DRV\\DISPLAY.DLL"), "old display");
    EXPECT_EQ(Read("C:\\DRV\\VGA.DLL"), "old vga");
    EXPECT_EQ(Names("C:\\DRV"), (NameSet{"DISPLAY.DLL", "VGA.DLL"}));
}

// From a directory there is no diskette to wait for: a drive that is not
// ready ends the run instead of calling the tool again without end.
TEST_F(ReplaceTest, ADriveNotReadyFromADirectoryIsFatal) {
    machine.File("C:\\APP\\APP.DLL", "old");
    PlanTool({{"", "", "UNP0021: The drive is not ready."}});
    Load(false);
    // With this flag UNP0021, which brought the diskette question above, becomes a fatal report.
    serviceState.flags |= SERVICE_FROM_DIRECTORY;
    StartTool();
    EXPECT_EQ(ReplaceFile("Z:\\FIX\\P\\APP.DLL", "C:\\APP\\APP.DLL", &product, 0, 0), 21);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].flags, ERR_FATAL | ERR_ALLOW_EXIT);
    EXPECT_EQ(reports[0].text, "UNP0021: The drive is not ready.");
    // One request shows that nothing was tried again.
    EXPECT_EQ(ToolRequests().size(), 1u);
}

// A file the failed call should have added is there afterwards, empty and
// dated 1989 (month and day kept), so that a later run finds it out of
// date; an existing target keeps its content.
TEST_F(ReplaceTest, AFailedCallLeavesAnEmptyTargetDated1989WhereThereWasNone) {
    machine.File("C:\\APP\\KEPT.DLL", "old");
    PlanTool({{"", "", "UNP0005: Denied."}, {"", "", "UNP0005: Denied."}});
    Load(false);
    StartTool();
    EXPECT_EQ(ReplaceFile("Z:\\FIX\\P\\NEW.DLL", "C:\\APP\\NEW.DLL", &product, 0, 0), 5);
    EXPECT_EQ(ReplaceFile("Z:\\FIX\\P\\KEPT.DLL", "C:\\APP\\KEPT.DLL", &product, 0, 0), 5);

    qrx::FileStatus status{};
    ASSERT_EQ(qrx::QueryPathInfo("C:\\APP\\NEW.DLL", &status), 0);
    EXPECT_EQ(status.size, 0u);
    // Read-only, hidden and system are the low three bits; a read-only file, for one, would hinder
    // the later replacement.
    EXPECT_EQ(status.attributes & 0x07, 0);
    // A packed date keeps the years since 1980 in its upper seven bits, so 9 stands for 1989.
    EXPECT_EQ(status.lastWriteDate >> 9, 9);
    EXPECT_EQ(status.creationDate >> 9, 9);
    uint16_t today = 0, now = 0;
    qrx::PackFatDateTime(std::time(nullptr), &today, &now);
    // The low nine bits hold month and day, which stay today's.
    EXPECT_EQ(status.lastWriteDate & 0x1FF, today & 0x1FF);
    EXPECT_EQ(Read("C:\\APP\\KEPT.DLL"), "old");
}

// Exit in the disk-full report ends the process with the code of a
// shortage of disk space, the files as they were before the call.
TEST_F(ReplaceTest, ExitFromTheDiskFullReportEndsTheProcessWith112) {
    machine.File("C:\\DRV\\DISPLAY.DLL", "old display").File("C:\\DRV\\VGA.DLL", "old vga");
    machine.File("Z:\\FIX\\P\\VGA.PK", Packed("VGA.DLL", "new driver"));
    PlanTool({{"", "", "UNP0112: The disk is full."}});
    Load(false);
    EXPECT_EXIT(
        {
            ConnectPersonPort(nullptr); // the report's own Exit
            if (StartUnpackTool() != 0)
                std::_Exit(1); // not the code the test waits for
            (void)ReplaceFile("Z:\\FIX\\P\\VGA.PK", "C:\\DRV\\DISPLAY.DLL", &product, 0,
                              RPL_RENAME); // ends the process
        },
        ::testing::ExitedWithCode(112), "not enough space on disk C");
    EXPECT_EQ(Read("C:\\DRV\\DISPLAY.DLL"), "old display");
    EXPECT_EQ(Read("C:\\DRV\\VGA.DLL"), "old vga");
    EXPECT_EQ(Names("C:\\DRV"), (NameSet{"DISPLAY.DLL", "VGA.DLL"}));
}

namespace {

// How another program takes the folder away while a report is up: moves it
// aside and makes a new one of its name, or swaps it with another folder
// that holds a file of the parked file's name.
enum class Swap { Rename, Exchange };

constexpr const char* SWAP_FOLDER = "C:\\DRV";
constexpr const char* MOVED_FOLDER = "C:\\MOVED";

void SwapFolder(const MachineFixture& machine, Swap how) {
    std::string folder = machine.HostPath(SWAP_FOLDER), moved = machine.HostPath(MOVED_FOLDER);
    if (how == Swap::Rename) {
        std::filesystem::rename(folder, moved);
        std::filesystem::create_directory(folder);
        return;
    }
    ASSERT_EQ(renameat2(AT_FDCWD, folder.c_str(), AT_FDCWD, moved.c_str(), RENAME_EXCHANGE), 0);
}

// The driver's old file, hidden and read-only, beside the old display
// driver; for the exchange, MOVED holds its own file of that name.
void LayOutSwap(MachineFixture& machine, Swap how) {
    machine.File("C:\\DRV\\DISPLAY.DLL", "old display").File("C:\\DRV\\VGA.DLL", "old vga");
    machine.Attributes("C:\\DRV\\VGA.DLL", qrx::ATTR_HIDDEN | qrx::ATTR_READONLY);
    if (how == Swap::Exchange)
        machine.File("C:\\MOVED\\VGA.DLL", "other vga");
    machine.File("Z:\\FIX\\P\\VGA.PK", Packed("VGA.DLL", "new driver"));
}

} // namespace

// The file parked under the tool's name goes back to the folder it was
// parked in, through that folder's handle, when another program moves the
// folder away or swaps it while the tool's fatal report is up: as the
// replacement goes on, and when Exit ends the process from the report.
class ParkedFileSwap : public ReplaceTest, public ::testing::WithParamInterface<Swap> {
  protected:
    // `placeholder`: the replacement went on and found no target under its
    // path, so it left its empty one there.
    void ExpectPutBackInTheMovedFolder(bool placeholder) {
        // The folder that was parked in is MOVED now.
        EXPECT_EQ(Read("C:\\MOVED\\VGA.DLL"), "old vga");
        EXPECT_EQ(Attributes("C:\\MOVED\\VGA.DLL") & 0x07, qrx::ATTR_HIDDEN | qrx::ATTR_READONLY);
        EXPECT_EQ(Read("C:\\MOVED\\DISPLAY.DLL"), "old display");
        EXPECT_EQ(Names(MOVED_FOLDER), (NameSet{"DISPLAY.DLL", "VGA.DLL"}));
        // The folder now under the old name keeps what it held.
        NameSet names;
        if (GetParam() == Swap::Exchange) {
            EXPECT_EQ(Read("C:\\DRV\\VGA.DLL"), "other vga");
            names.insert("VGA.DLL");
        }
        if (placeholder) {
            EXPECT_EQ(Read("C:\\DRV\\DISPLAY.DLL"), "");
            names.insert("DISPLAY.DLL");
        }
        EXPECT_EQ(Names(SWAP_FOLDER), names);
    }
    static inline ParkedFileSwap* current = nullptr;
    static uint16_t SwapAndExit(uint16_t code, uint16_t, uint16_t, const MessageArgument*, uint16_t,
                                uint16_t, uint32_t) {
        SwapFolder(current->machine, current->GetParam());
        qrx::ExitProcess(code);
    }
};

TEST_P(ParkedFileSwap, TheReplacementPutsItBackWhereItWasParked) {
    LayOutSwap(machine, GetParam());
    PlanTool({{"", "", "", true}});
    Load(false);
    StartTool();
    std::vector<NameSet> whileShown;
    onReport = [&](const NotedReport&) {
        if (whileShown.empty()) {
            whileShown.push_back(Names(SWAP_FOLDER));
            SwapFolder(machine, GetParam());
        }
    };
    reportAnswers = {0, 0};

    EXPECT_EQ(ReplaceFile("Z:\\FIX\\P\\VGA.PK", "C:\\DRV\\DISPLAY.DLL", &product, 0, RPL_RENAME),
              109);
    ASSERT_EQ(whileShown.size(), 1u);
    EXPECT_EQ(whileShown[0], (NameSet{"DISPLAY.DLL", "KVT00000"}));
    ExpectPutBackInTheMovedFolder(true);
}

TEST_P(ParkedFileSwap, ExitFromTheReportPutsItBackWhereItWasParked) {
    LayOutSwap(machine, GetParam());
    PlanTool({{"", "", "", true}});
    Load(false);
    current = this;
    EXPECT_EXIT(
        {
            // What the tool's exit routine does first.
            (void)qrx::AddExitRoutine([](uint16_t) {
                PutBackPending();
                qrx::ExitRoutineDone();
            });
            ConnectFakePerson(SwapAndExit);
            if (StartUnpackTool() != 0)
                std::_Exit(1); // not the code the test waits for
            (void)ReplaceFile("Z:\\FIX\\P\\VGA.PK", "C:\\DRV\\DISPLAY.DLL", &product, 0,
                              RPL_RENAME); // ends the process
        },
        ::testing::ExitedWithCode(109), "");
    ExpectPutBackInTheMovedFolder(false);
}

INSTANTIATE_TEST_SUITE_P(Swaps, ParkedFileSwap, testing::Values(Swap::Rename, Swap::Exchange),
                         [](const testing::TestParamInfo<Swap>& info) {
                             return info.param == Swap::Rename ? "Renamed" : "Exchanged";
                         });
// A tool that answers success is not believed: the file it was to write is
// read back against the media file (a packed file's header, a plain file's
// own bytes), and anything else is fatal with error 23, before the list or
// the level file is touched.
TEST_F(ReplaceTest, ASuccessWithoutTheMediasContentIsFatal) {
    struct Case {
        const char* what;
        const char* folder;
        bool packed;
        const char* written; // what the tool writes under the target's name; null: nothing
    } cases[] = {
        {"packed, nothing written", "C:\\P0", true, nullptr},
        {"packed, other bytes", "C:\\P1", true, "new kernal"},
        {"packed, a byte more", "C:\\P2", true, "new kernel!"},
        {"plain, nothing written", "C:\\F0", false, nullptr},
        {"plain, other bytes of the same size", "C:\\F1", false, "new kernal"},
        {"plain, cut short", "C:\\F2", false, "new"},
    };
    std::vector<ToolStep> plan;
    for (const Case& c : cases) {
        std::string folder = c.folder;
        machine.File(folder + "\\KERNEL.SYS", "old kernel");
        machine.Folder(folder + "\\ASIDE");
        std::string host = c.written ? machine.HostPath(folder + "\\KERNEL.SYS")
                                     : machine.HostPath(folder + "\\ASIDE\\KERNEL.SYS");
        plan.push_back({host, c.written ? c.written : "new kernel", ""});
    }
    machine.File("Z:\\FIX\\P\\KERNEL.SY_", Packed("KERNEL.SYS", "new kernel"));
    machine.File("Z:\\FIX\\P\\KERNEL.SYS", "new kernel");
    PlanTool(plan);
    Load(false);
    StartTool();
    for (const Case& c : cases) {
        reports.clear();
        std::string target = std::string(c.folder) + "\\KERNEL.SYS";
        const char* media = c.packed ? "Z:\\FIX\\P\\KERNEL.SY_" : "Z:\\FIX\\P\\KERNEL.SYS";
        EXPECT_EQ(ReplaceFile(media, target.c_str(), &product, 0, RPL_FIRMWARE_LIST), 23) << c.what;
        ASSERT_EQ(reports.size(), 1u) << c.what;
        EXPECT_EQ(reports[0].code, 23) << c.what;
        EXPECT_EQ(reports[0].flags, ERR_FATAL | ERR_ALLOW_EXIT) << c.what;
        EXPECT_EQ(reports[0].text, "Updating " + target + " failed with error 23.") << c.what;
        // The firmware-extension list comes only after a checked file.
        EXPECT_FALSE(Exists(std::string(c.folder) + "\\QUBEX.SYS")) << c.what;
    }
}

TEST_F(ReplaceTest, TheWrittenFileIsCheckedUnderTheNameTheToolWrites) {
    machine.File("C:\\DRV\\DISPLAY.DLL", "old display");
    machine.File("Z:\\FIX\\P\\VGA.PK", Packed("VGA.DLL", "new driver"));
    machine.File("Z:\\FIX\\P\\APP.DLL", "new app");
    machine.File("C:\\APP\\APP.DLL", "old app");
    PlanTool({{machine.HostPath("C:\\DRV\\VGA.DLL"), "new driver", ""},
              {machine.HostPath("C:\\APP\\APP.DLL"), "new app", ""}});
    Load(false);
    StartTool();
    EXPECT_EQ(ReplaceFile("Z:\\FIX\\P\\VGA.PK", "C:\\DRV\\DISPLAY.DLL", &product, 0, RPL_RENAME),
              0);
    EXPECT_EQ(ReplaceFile("Z:\\FIX\\P\\APP.DLL", "C:\\APP\\APP.DLL", &product, 0, 0), 0);
    EXPECT_EQ(Read("C:\\DRV\\DISPLAY.DLL"), "new driver");
    EXPECT_EQ(Names("C:\\DRV"), (NameSet{"DISPLAY.DLL"}));
    EXPECT_EQ(Read("C:\\APP\\APP.DLL"), "new app");
    EXPECT_TRUE(reports.empty());
}
