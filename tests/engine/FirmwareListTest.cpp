#include "engine/FirmwareList.h"
#include "base/ServiceState.h"
#include "log/Log.h"
#include "platform/kernel/FileInfo.h"
#include "tests/support/FakePerson.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/MachineFixture.h"
#include "tests/support/PoolReleaseAtEnd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* LIST = "C:\\QRX\\FW\\QUBEX.SYS";
constexpr const char* REPLACED = "C:\\QRX\\FW\\NEWFW.SYS";
constexpr uint32_t PROGRESS = 0x4242;

// The status lines the progress dialog got.
std::vector<std::string> StatusLines() {
    std::vector<std::string> lines;
    for (const PersonEvent& e : PersonEventsOf(PersonEvent::Text))
        if (e.window == PROGRESS)
            lines.push_back(e.text);
    return lines;
}

class FirmwareList : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetLogState();
        ResetServiceState();
        std::strcpy(serviceState.logPath, "C:\\TENDRAK.LOG");
        ConnectFakePerson();
        m.Drive('C').Folder("C:\\QRX\\FW");
    }
    void TearDown() override {
        ConnectPersonPort(nullptr);
        ResetLogState();
    }
    void Load() {
        m.Load();
        ASSERT_EQ(OpenLog(), 0);
    }
    std::string Host(const char* path) {
        std::ifstream in(m.HostPath(path), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string Log() {
        CloseLog();
        return Host("C:\\TENDRAK.LOG");
    }
    // The folder's names on the host: no temporary list may stay behind.
    std::vector<std::string> FolderNames() {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(m.HostPath("C:\\QRX\\FW")))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    MachineFixture m;
};

} // namespace

TEST_F(FirmwareList, AppendsANameTheListLacks) {
    struct Case {
        const char* what;
        std::string before;
        std::string after;
    } cases[] = {
        {"a list of names", "OLDFW.SYS\r\nOTHER.SYS\r\n",
         "OLDFW.SYS\r\nOTHER.SYS\r\nNEWFW.SYS\r\n"},
        {"a list without its last CR LF", "OLDFW.SYS", "OLDFW.SYSNEWFW.SYS\r\n"},
        {"an empty list", "", "NEWFW.SYS\r\n"},
        {"a name that only begins with it", "NEWFW.SYS.OLD\r\nNEWFW\r\n",
         "NEWFW.SYS.OLD\r\nNEWFW\r\nNEWFW.SYS\r\n"},
        {"a name with a blank behind it", "NEWFW.SYS \r\n", "NEWFW.SYS \r\nNEWFW.SYS\r\n"},
        {"a line with a zero inside", std::string("NEWFW.SYS\0X\r\n", 13),
         std::string("NEWFW.SYS\0X\r\nNEWFW.SYS\r\n", 24)},
        {"a Ctrl-Z ends the list", "OLDFW.SYS\r\n\x1AJUNK\r\nNEWFW.SYS\r\n",
         "OLDFW.SYS\r\nNEWFW.SYS\r\n"},
    };
    for (const Case& c : cases) {
        m.File(LIST, c.before);
        Load();
        ConnectFakePerson(); // the case's status lines only
        EXPECT_EQ(AddToFirmwareList(REPLACED, PROGRESS), 0) << c.what;
        EXPECT_EQ(Host(LIST), c.after) << c.what;
        EXPECT_EQ(Log(), "Updating C:\\QRX\\FW\\QUBEX.SYS\r\n") << c.what;
        EXPECT_EQ(StatusLines(), std::vector<std::string>{"Updating C:\\QRX\\FW\\QUBEX.SYS"})
            << c.what;
        EXPECT_EQ(FolderNames(), std::vector<std::string>{"QUBEX.SYS"}) << c.what;
        ResetLogState();
        std::filesystem::remove(m.HostPath("C:\\TENDRAK.LOG"));
    }
}

TEST_F(FirmwareList, LeavesAListThatHoldsTheNameInAnyCaseAsItWas) {
    for (const char* before : {"OLDFW.SYS\r\nNEWFW.SYS\r\n", "oldfw.sys\r\nnewfw.sys",
                               "NewFw.Sys\n", "OLDFW.SYS\r\nnewfw.SYS\r\n\x1A"}) {
        m.File(LIST, before).Attributes(LIST, qrx::ATTR_READONLY | qrx::ATTR_HIDDEN);
        Load();
        EXPECT_EQ(AddToFirmwareList(REPLACED, PROGRESS), 0) << before;
        EXPECT_EQ(Host(LIST), before);
        uint16_t attributes = 0;
        EXPECT_EQ(qrx::QueryFileAttributes(LIST, &attributes), 0);
        EXPECT_EQ(attributes, qrx::ATTR_READONLY | qrx::ATTR_HIDDEN) << before;
        EXPECT_EQ(Log(), "") << before;
        EXPECT_TRUE(StatusLines().empty()) << before;
        EXPECT_EQ(FolderNames(), std::vector<std::string>{"QUBEX.SYS"});
        ResetLogState();
        std::filesystem::remove(m.HostPath("C:\\TENDRAK.LOG"));
        (void)qrx::SetFileAttributes(LIST, qrx::ATTR_NORMAL); // the next case writes it anew
    }
}

TEST_F(FirmwareList, AProtectedListIsUpdatedAndLeftNormal) {
    m.File(LIST, "OLDFW.SYS\r\n").Attributes(LIST, qrx::ATTR_READONLY | qrx::ATTR_SYSTEM);
    Load();
    EXPECT_EQ(AddToFirmwareList(REPLACED, 0), 0);
    EXPECT_EQ(Host(LIST), "OLDFW.SYS\r\nNEWFW.SYS\r\n");
    // Starts with a value other than the expected one, so a query that stores nothing cannot pass.
    uint16_t attributes = 0xFF;
    EXPECT_EQ(qrx::QueryFileAttributes(LIST, &attributes), 0);
    EXPECT_EQ(attributes, qrx::ATTR_NORMAL);
}

TEST_F(FirmwareList, AFolderWithoutAListHasNothingToKeep) {
    Load();
    EXPECT_EQ(AddToFirmwareList(REPLACED, PROGRESS), 0);
    EXPECT_TRUE(FolderNames().empty());
    EXPECT_EQ(Log(), "");
}

TEST_F(FirmwareList, AFailedWriteLeavesTheOldListWholeAndNoTemporaryFile) {
    // The old list is 600 + 2 + 11 = 613 bytes and the limit equals that. The new one needs 624,
    // so the write fails only once the old content fits and the added name does not.
    const std::string before = std::string(600, 'X') + "\r\nOLDFW.SYS\r\n";
    m.File(LIST, before);
    Load();
    uint16_t rc = 0;
    {
        // Room for the old list, not for the name behind it.
        FileSizeLimit limit(before.size());
        rc = AddToFirmwareList(REPLACED, PROGRESS);
    }
    EXPECT_EQ(rc, 112);
    EXPECT_EQ(Host(LIST), before);
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"QUBEX.SYS"});
}

TEST_F(FirmwareList, AListAnotherProgramHoldsIsNotChanged) {
    m.File(LIST, "OLDFW.SYS\r\n");
    Load();
    // The pipe tells the parent that the child has the list open; without it the update could run
    // before the file is held.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t holder = fork();
    if (holder == 0) {
        FILE* f = std::fopen(m.HostPath(LIST).c_str(), "r");
        (void)!write(ready[1], "x", 1);
        // Keeps the file open until the parent kills the child.
        pause();
        std::fclose(f);
        _exit(0);
    }
    char byte;
    // Blocks until the child has sent its byte.
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    EXPECT_EQ(AddToFirmwareList(REPLACED, PROGRESS), 32);
    // The child never leaves pause by itself, so it is killed, and waitpid then collects it.
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    EXPECT_EQ(Host(LIST), "OLDFW.SYS\r\n");
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"QUBEX.SYS"});
}

TEST_F(FirmwareList, ALeftoverTemporaryListIsWrittenOver) {
    // The leftover is 900 bytes long and the new list only 22, so any old bytes left behind the
    // new text would show in the comparison.
    m.File(LIST, "OLDFW.SYS\r\n").File("C:\\QRX\\FW\\KVT$QUBX.NEW", std::string(900, 'J'));
    Load();
    EXPECT_EQ(AddToFirmwareList(REPLACED, PROGRESS), 0);
    EXPECT_EQ(Host(LIST), "OLDFW.SYS\r\nNEWFW.SYS\r\n");
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"QUBEX.SYS"});
}

TEST_F(FirmwareList, ANameWithADoubleByteCharacterIsEnteredWhole) {
    // The second byte of this character is a backslash's byte.
    const std::string name = "\x95\x5C.SYS";
    // Under code page 932 the byte 0x95 starts a two-byte character. Taking the name from the path
    // has to treat 0x5C as its second half and not as a separator, or only ".SYS" would be
    // entered.
    m.Toml("[country]\ncode-page = 932\n").File(LIST, "OLDFW.SYS\r\n");
    Load();
    EXPECT_EQ(AddToFirmwareList(("C:\\QRX\\FW\\" + name).c_str(), PROGRESS), 0);
    EXPECT_EQ(Host(LIST), "OLDFW.SYS\r\n" + name + "\r\n");
}
