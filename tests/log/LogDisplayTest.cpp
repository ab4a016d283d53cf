/*
 * Checks which part of the log ReadLogForDisplay returns: the text from where the latest OpenLog
 * began writing, cut to its tail when too long, or a message when the log cannot be opened. Tests
 * prepare a log, write to it and call Display, which turns the pool buffer into a plain string and
 * frees it.
 */
#include "log/LogDisplay.h"

#include "LogTestSupport.h"
#include "base/MemoryPool.h"
#include "platform/kernel/FileInfo.h"

#include <cstring>
#include <filesystem>

namespace {

struct Shown {
    // Counts the closing zero: "this run" plus its line end is 10 characters, so the size is 11.
    uint32_t size;
    std::string text;
};

// A null buffer yields empty text; otherwise the last byte counted must be the zero, which is left
// out of the string.
Shown Display() {
    char* text = nullptr;
    Shown shown{ReadLogForDisplay(&text), ""};
    if (text) {
        shown.text.assign(text, shown.size ? shown.size - 1 : 0);
        EXPECT_EQ(text[shown.size - 1], '\0');
        PoolFree(text);
    }
    return shown;
}

// `count` bytes of numbered lines, so that a wrong offset shows.
std::string Filler(size_t count) {
    std::string text;
    for (int i = 0; text.size() < count; ++i)
        text += "line " + std::to_string(i) + "\r\n";
    text.resize(count);
    return text;
}

TEST_F(LogTest, DisplayStartsAtThisRun) {
    Start("earlier runs\r\n");
    ASSERT_EQ(OpenLog(), 0);
    (void)WriteLogText("this run");
    Shown shown = Display(); // while the log is open for writing
    EXPECT_EQ(shown.text, "this run\r\n");
    EXPECT_EQ(shown.size, 11u);
}

TEST_F(LogTest, DisplayAfterReopenStartsWhereWritingResumed) {
    Start("earlier\r\n");
    ASSERT_EQ(OpenLog(), 0);
    (void)WriteLogText("first part");
    CloseLog();
    ASSERT_EQ(OpenLog(), 0);
    (void)WriteLogText("second part");
    CloseLog();
    EXPECT_EQ(Display().text, "second part\r\n");
}

TEST_F(LogTest, DisplayOfAnEmptyRunIsJustTheZero) {
    Start("earlier\r\n");
    ASSERT_EQ(OpenLog(), 0);
    Shown shown = Display();
    EXPECT_EQ(shown.size, 1u);
    EXPECT_EQ(shown.text, "");
}

// The text never asks the pool for more than it can grant: a run's part
// longer than 65521 bytes shows its last 65521 bytes.
TEST_F(LogTest, DisplayShowsAllOfAShortGrowthAndOnlyTheTailOfALongOne) {
    struct Case {
        size_t grown;
        uint32_t size;
        size_t shownFrom; // offset into the grown part
    } cases[] = {
        {65520, 65521, 0}, {65521, 65522, 0}, {65522, 65522, 1},
        {65527, 65522, 6}, {65528, 65522, 7}, {70000, 65522, 70000 - 65521},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grown);
        // The log state is global, so each round clears it before using a new machine.
        ResetLogState();
        MachineFixture fresh;
        fresh.Drive('C').File("C:\\TENDRAK.LOG", std::string_view("before\r\n"));
        fresh.Load();
        std::strcpy(serviceState.logPath, "C:\\TENDRAK.LOG");
        ASSERT_EQ(OpenLog(), 0);
        std::string grown = Filler(c.grown);
        uint32_t done = 0;
        // Written directly to the handle, because WriteLogText would add a line end and change the
        // count.
        ASSERT_EQ(qrx::WriteFile(LogFileHandle(), grown.data(), grown.size(), &done), 0);
        Shown shown = Display();
        EXPECT_EQ(shown.size, c.size);
        EXPECT_TRUE(shown.text == grown.substr(c.shownFrom)) << "wrong part shown";
        CloseLog();
    }
}

// The run starts at offset 32, but the file is then cut to 4 bytes.
TEST_F(LogTest, DisplayOfAFileShorterThanTheRunStart) {
    Start("a long earlier part of the log\r\n");
    ASSERT_EQ(OpenLog(), 0);
    CloseLog();
    ASSERT_EQ(qrx::SetFileAttributes("C:\\TENDRAK.LOG", qrx::ATTR_NORMAL), 0);
    std::filesystem::resize_file(machine.HostPath("C:\\TENDRAK.LOG"), 4);
    // Shorter than the tail that would be shown: nothing can be read.
    char* text = reinterpret_cast<char*>(1);
    EXPECT_EQ(ReadLogForDisplay(&text), 0u);
    EXPECT_EQ(text, nullptr);
}

TEST_F(LogTest, DisplayOfAMissingLogIsMessage149) {
    Start(nullptr, "C:\\NOWHERE\\TENDRAK.LOG");
    Shown shown = Display();
    EXPECT_EQ(shown.text, "Could not open logfile C:\\NOWHERE\\TENDRAK.LOG.\r\n");
    EXPECT_EQ(shown.size, shown.text.size() + 1);
}

} // namespace
