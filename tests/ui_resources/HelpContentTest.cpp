// TENDRAK.HLP: its source compiles, every panel the help tables name is in
// it with some words to say, and the library the build puts beside the
// programs is that compilation.

#include "platform/shell/HelpLibrary.h"
#include "platform/shell/Resources.h"
#include "ui/HelpTable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Compiles the help source anew for each test and reads the result back, so the tests judge what
// the compiler really produces and not the source text.
class HelpContent : public ::testing::Test {
  protected:
    void SetUp() override {
        qrx::ClearResources();
        ASSERT_TRUE(AddHelpTableResources(qrx::OWN_MODULE));
        // The process number keeps test processes that run at the same time from overwriting each
        // other's library.
        path_ = ::testing::TempDir() + "/TENDRAK" + std::to_string(getpid()) + ".HLP";
        std::string command = std::string(HELPC_PATH) + " " + HELP_SOURCE_PATH + " " + path_;
        // A compiler that cannot be started or that ends with an error gives a value other than 0,
        // and the test stops before it tries to read the library.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::string error;
        ASSERT_TRUE(qrx::ReadHelpLibrary(path_, &library_, &error)) << error;
    }
    void TearDown() override {
        // Also runs when SetUp failed halfway; removing a file that was never written does no
        // harm.
        std::remove(path_.c_str());
        qrx::ClearResources();
    }

    // Every panel that help table 400 and its subtables name.
    static std::set<uint16_t> PanelsOfTheTables() {
        // A set, because several entries may name the same panel. This function returns a value,
        // so it can use only EXPECT checks; ASSERT would need a void function.
        std::set<uint16_t> panels;
        const qrx::HelpTable* table = qrx::FindHelpTable(qrx::OWN_MODULE, HELP_TABLE_ID);
        if (!table)
            return panels;
        // Each entry gives its extended panel directly and the panels of its items by way of the
        // subtable it names.
        for (int32_t i = 0; i < table->count; ++i) {
            panels.insert(table->entries[i].extendedPanel);
            const qrx::HelpSubtable* sub =
                qrx::FindHelpSubtable(qrx::OWN_MODULE, table->entries[i].subtableId);
            EXPECT_NE(sub, nullptr) << "subtable " << table->entries[i].subtableId;
            // The check of sub in the condition skips a missing subtable, already reported above,
            // and lets the remaining entries still be gathered.
            for (int32_t j = 0; sub && j < sub->count; ++j)
                panels.insert(sub->entries[j].panel);
        }
        return panels;
    }

    // A file that cannot be opened gives an empty vector and no error, so callers have to check
    // for that themselves.
    static std::vector<uint8_t> Bytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    }

    std::string path_;
    qrx::HelpLibrary library_;
};

} // namespace

TEST_F(HelpContent, EveryPanelOfTheHelpTablesHasItsText) {
    std::set<uint16_t> panels = PanelsOfTheTables();
    // An unregistered table would give an empty set and the loop below would pass without checking
    // anything; this lower bound prevents that.
    ASSERT_GE(panels.size(), 30u) << "the help tables are not registered whole";
    for (uint16_t id : panels) {
        const qrx::HelpPanel* panel = qrx::FindHelpPanel(library_, id);
        ASSERT_NE(panel, nullptr) << "no panel " << id;
        EXPECT_FALSE(panel->title.empty()) << id;
        EXPECT_GE(panel->text.size(), 80u) << "panel " << id << " says next to nothing";
    }
}

TEST_F(HelpContent, TheLibraryHasATitleAnIndexAndAUsingPanel) {
    EXPECT_EQ(library_.title, "Restavo Service Facility Help");
    ASSERT_NE(library_.usingPanel, 0) << "Using help would show the shell's built-in text";
    // Every window's panel can be found from the index, not only from F1.
    std::set<uint16_t> indexed;
    // An index may list a panel under more than one entry; the set keeps each number once, which
    // is why the count below is compared with 1.
    for (const qrx::HelpIndexEntry& entry : library_.index)
        indexed.insert(entry.panel);
    const qrx::HelpTable* table = qrx::FindHelpTable(qrx::OWN_MODULE, HELP_TABLE_ID);
    ASSERT_NE(table, nullptr);
    for (int32_t i = 0; i < table->count; ++i)
        EXPECT_EQ(indexed.count(table->entries[i].extendedPanel), 1u)
            << "panel " << table->entries[i].extendedPanel << " is not in the index";
}

TEST_F(HelpContent, TheBuiltLibraryBesideTheProgramsIsTheCompiledSource) {
    std::vector<uint8_t> built = Bytes(BUILT_HELP_LIBRARY_PATH);
    // Told apart from a mere difference, so that a library that was not built gives a message of
    // its own.
    ASSERT_FALSE(built.empty()) << BUILT_HELP_LIBRARY_PATH << " is missing";
    // The comparison is byte for byte: a library left over from an older source fails, and the
    // compiler must write the same bytes each time it is given the same source.
    EXPECT_EQ(built, Bytes(path_));
}
