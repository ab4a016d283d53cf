// The selection file is replaced in one step: a writer killed at any
// instant leaves the old selection or the new one whole, so that a restart
// never reads part of one.
#include "response/SelectionFile.h"

#include "ResponseTestSupport.h"
#include "drives/DirectoryNode.h"
#include "log/Log.h"
#include "tests/support/KilledChild.h"

#include <chrono>
#include <filesystem>
#include <random>
#include <sstream>

namespace {

constexpr char kOld[] = ":SERVICE\r\n:LOGFILE C:\\OLDER.LOG\r\n:NAME \"An older run\"\r\n"
                        ":MEDIATYPE \"35\"\r\n:DIRLIST\r\nC:\\OLD\r\n:ENDDIRLIST\r\n";

class SelectionFileCrash : public ResponseTest {
  protected:
    void SetUp() override {
        ResponseTest::SetUp();
        // The log stays closed: its lines are dropped, and only the
        // selection file's writes count against a child's size limit.
        ResetLogState();
        std::strcpy(serviceState.bootDrive, "C:");
        std::strcpy(serviceState.logPath, "C:\\TENDRAK.LOG");
        std::strcpy(serviceState.packageLabel.name, "Restavo Service");
        std::memcpy(serviceState.packageLabel.level, "XR01234_", 8);
        Load();
    }

    std::string Host(const char* path) const {
        std::ifstream in(machine.HostPath(path), std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    void PutOld() {
        std::ofstream(machine.HostPath("C:\\KVT$_SEL.000"), std::ios::binary | std::ios::trunc)
            << kOld;
    }
    static int Write() {
        char path[] = "C:\\QRX";
        DirectoryNode directory{};
        directory.path = path;
        directory.selected = 1;
        return WriteSelectionFile(&directory, nullptr);
    }
    // What an undisturbed write leaves, with the old file put back.
    std::string NewText() {
        EXPECT_EQ(Write(), 0);
        std::string text = Host("C:\\KVT$_SEL.000");
        EXPECT_NE(text, kOld);
        EXPECT_FALSE(std::filesystem::exists(machine.HostPath("C:\\KVT$_SEL.NEW")));
        return text;
    }
};

} // namespace

// Cut off after every possible number of stored bytes, the writer leaves
// the old file as it was; only a write that stored everything leaves the
// new one. What the cut-off writers left behind does not disturb the next.
TEST_F(SelectionFileCrash, AWriterCutOffAtAnyByteLeavesTheOldFileWhole) {
    const std::string fresh = NewText();
    for (size_t stored = 0; stored < fresh.size(); ++stored) {
        PutOld();
        int status = RunCutAfter(stored, Write);
        ASSERT_TRUE(CutOff(status)) << stored << " bytes, status " << status;
        ASSERT_EQ(Host("C:\\KVT$_SEL.000"), kOld) << "cut off after " << stored << " bytes";
    }
    PutOld();
    int status = RunCutAfter(fresh.size(), Write);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(Host("C:\\KVT$_SEL.000"), fresh);
    EXPECT_FALSE(std::filesystem::exists(machine.HostPath("C:\\KVT$_SEL.NEW")));
}

// Killed at random instants of the whole write (the flushes and the move
// included), the writer leaves one of the two, whole.
TEST_F(SelectionFileCrash, AWriterKilledAtAnyInstantLeavesTheOldOrTheNewFile) {
    const std::string fresh = NewText();
    PutOld();
    auto start = std::chrono::steady_clock::now();
    killed_child::Wait(killed_child::Start([] {}, Write));
    auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    std::mt19937 random(1234);
    std::uniform_int_distribution<int64_t> instant(0, whole.count());
    int olds = 0, news = 0;
    for (int attempt = 0; attempt < 60; ++attempt) {
        PutOld();
        std::chrono::microseconds delay(instant(random));
        RunKilledAfter(delay, Write);
        std::string left = Host("C:\\KVT$_SEL.000");
        ASSERT_TRUE(left == kOld || left == fresh)
            << "killed after " << delay.count() << " us of " << whole.count() << ": " << left;
        (left == kOld ? olds : news) += 1;
    }
    RecordProperty("old", olds);
    RecordProperty("new", news);
}
