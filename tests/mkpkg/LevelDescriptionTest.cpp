// `tendrak-mkpkg level`: a level file described in TOML or options reads
// back through the tool's own reader as described, and a bad description
// is refused with one line naming where and what.

#include "tools/mkpkg/LevelDescription.h"

#include "drives/DirectoryNode.h"
#include "products/LevelFile.h"
#include "products/ProductRecord.h"
#include "products/Release.h"
#include "tests/mkpkg/MkpkgTestSupport.h"
#include "tests/support/MachineFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Builds level descriptions from TOML text and command options, then checks what comes out of
// them. The fixture tests pass a description through WriteDescribedLevelFile onto a simulated D:
// drive and read it back with ReadLevelFile, so writer and reader are tested against one another.
// The record read back belongs to the fixture, which releases it in TearDown. The refusal tests
// need no machine: a table of bad inputs goes through ReadLevelDescription, and unsuitable output
// paths go to the writer in a host temporary folder.
std::string Field(const char* field, size_t width) {
    // The scan stops at the field's width because a full field has no closing zero: the nine bytes
    // of "560100001" fill the component id, and a plain strlen would run on into the next field.
    return std::string(field, strnlen(field, width));
}

// Follows the linked list from its head, so a comparison also checks the order; a null head gives
// an empty vector.
std::vector<std::string> Directories(const ProductRecord& p) {
    std::vector<std::string> out;
    for (const DirectoryNode* d = p.defaultDirectories; d; d = d->next)
        out.push_back(d->path);
    return out;
}

// A machine booted from D, so an expanded %BOOTDRIVE% shows it came
// through the tool's reader.
class LevelDescriptionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m.Drive('C').Drive('D').Boot('D').Folder("D:\\QRX\\INSTALL");
        m.Load();
    }
    void TearDown() override {
        // Still null when a test stopped at an ASSERT before it reached WriteAndRead.
        if (read)
            ReleaseProductRecord(read);
    }
    // Writes the description as D:\QRX\INSTALL\SYSLEVEL.QRX and reads it back.
    const ProductRecord& WriteAndRead(const LevelDescription& d) {
        // Call this once per test. A second call would find SYSLEVEL.QRX already there, which the
        // writer refuses, and would overwrite the one pointer that TearDown releases.
        std::string error;
        // The writer takes a host path and the reader the target's path; both lead to the same
        // file.
        EXPECT_TRUE(WriteDescribedLevelFile(d, m.HostPath(target), &error)) << error;
        EXPECT_EQ(ReadLevelFile(target, &read), 0);
        EXPECT_NE(read, nullptr);
        // The reference stays good until TearDown releases the record.
        return *read;
    }
    MachineFixture m;
    const char* target = "D:\\QRX\\INSTALL\\SYSLEVEL.QRX";
    ProductRecord* read = nullptr;
};

TEST_F(LevelDescriptionTest, ADescribedFileReadsBackAsDescribed) {
    // Fields at their full widths: a 79-byte title keeps its zero, a
    // 9-byte component id has none.
    const std::string title(79, 'T');
    // The raw string and TOML's single quotes both leave backslashes alone, so '\QRX' arrives as
    // one backslash and three letters.
    const std::string text = "title = \"" + title + "\"\n" + R"(component-id = "560100001"
system-id = 0x1000
version = 0x13
revision = 2
edition = 1
refresh = 3
update-word = 0xBEEF
level = "QRU02040"
previous-level = "QR002010"
directories = ['\QRX', '%BOOTDRIVE%:\QRX\DLL']
)";
    LevelDescription d;
    std::string error;
    ASSERT_TRUE(ReadLevelDescription(text, "/m/level.toml", {}, &d, &error)) << error;
    const ProductRecord& p = WriteAndRead(d);
    const LevelData& l = p.levelData;
    EXPECT_EQ(int(l.systemId), 0x1000); // packed: read, not bound
    EXPECT_EQ(l.version, 0x13);
    EXPECT_EQ(l.revision, 2);
    EXPECT_EQ(l.edition, 1);
    EXPECT_EQ(l.refresh, 3);
    EXPECT_EQ(int(l.updateWord), 0xBEEF);
    EXPECT_EQ(Field(l.currentLevel, LEVEL_WIDTH), "QRU02040");
    EXPECT_EQ(Field(l.previousLevel, LEVEL_WIDTH), "QR002010");
    EXPECT_EQ(Field(l.title, TITLE_WIDTH), title);
    EXPECT_EQ(l.title[79], '\0');
    EXPECT_EQ(Field(l.componentId, COMPONENT_ID_WIDTH), "560100001");
    // Expansion replaces just the variable: %BOOTDRIVE%:\QRX\DLL becomes D:\QRX\DLL, while \QRX,
    // which names no drive, comes back unchanged.
    EXPECT_EQ(Directories(p), (std::vector<std::string>{"\\QRX", "D:\\QRX\\DLL"}));
}

TEST_F(LevelDescriptionTest, OptionsAloneOrLaidOverADescription) {
    LevelDescription d;
    std::string error;
    // Options alone: the previous level defaults to the current one, no
    // directories, the optional numbers 0.
    ASSERT_TRUE(ReadLevelDescription("", "",
                                     {{"title", "Network Tools"},
                                      {"component-id", "560200003"},
                                      {"system-id", "8192"},
                                      {"version", "0x20"},
                                      {"level", "NT000500"}},
                                     &d, &error))
        << error;
    const ProductRecord& p = WriteAndRead(d);
    // Option numbers may be decimal or hexadecimal: 8192 is 0x2000, and 0x20 is taken as written.
    EXPECT_EQ(int(p.levelData.systemId), 0x2000);
    EXPECT_EQ(p.levelData.version, 0x20);
    EXPECT_EQ(p.levelData.revision, 0);
    EXPECT_EQ(Field(p.levelData.previousLevel, LEVEL_WIDTH), "NT000500");
    EXPECT_TRUE(Directories(p).empty());

    // An option replaces the description's key; the directory options
    // together replace its list.
    const std::string text = R"(title = "Old"
component-id = "C"
system-id = 1
version = 1
level = "XR000001"
directories = ['\OLD']
)";
    // d still holds the values of the first half, so this read also has to replace what a filled
    // description contains.
    ASSERT_TRUE(ReadLevelDescription(
        text, "/m/level.toml",
        {{"title", "New"}, {"directory", "\\A"}, {"directory", "\\B"}, {"level", "XR000002"}}, &d,
        &error))
        << error;
    EXPECT_EQ(d.level.title, "New");
    EXPECT_EQ(d.level.currentLevel, "XR000002");
    // The default is taken after the options are laid over the text; taken before, it would be the
    // description's XR000001.
    EXPECT_EQ(d.level.previousLevel, "XR000002");
    EXPECT_EQ(d.directories, (std::vector<std::string>{"\\A", "\\B"}));
}

// Lines 1 to 5: a valid description, to which each case adds.
const std::string head = R"(title = "Base"
component-id = "560100001"
system-id = 0x1000
version = 0x13
level = "QR002010"
)";

struct Refusal {
    const char* what;
    std::string text; // empty: no description file
    std::vector<LevelOption> options;
    const char* where; // how the error begins after the file's name, or the option
    // An empty text is found in any message, so such a row checks the place alone.
    const char* why;   // a part of what it says is wrong
};

const Refusal refusals[] = {
    {"a syntax error", head + "refresh = \n", {}, ":6: (syntax): ", ""},
    {"an unknown key", head + "folder = \"BASE\"\n", {}, ":6: folder: ", "unknown key"},
    {"a level of seven characters",
     head + "previous-level = \"QR00201\"\n",
     {},
     ":6: previous-level: ",
     "eight characters"},
    {"a level of nine characters",
     head + "previous-level = \"QR0020100\"\n",
     {},
     ":6: previous-level: ",
     "longer than 8 bytes"},
    {"a title too long for its 80 bytes with the zero",
     "title = \"" + std::string(80, 'T') +
         "\"\ncomponent-id = \"C\"\nsystem-id = 1\n"
         "version = 1\nlevel = \"QR002010\"\n",
     {},
     ":1: title: ",
     "longer than 79 bytes"},
    {"a component id of ten bytes",
     "title = \"B\"\ncomponent-id = \"5601000011\"\n",
     {},
     ":2: component-id: ",
     "longer than 9 bytes"},
    {"a version beyond its byte",
     head + "revision = 10\n",
     {},
     ":6: revision: ",
     "between 0 and 9"},
    {"a system id beyond 16 bits",
     "title = \"B\"\ncomponent-id = \"C\"\nlevel = \"QR002010\"\nsystem-id = 0x10000\n",
     {},
     ":4: system-id: ",
     "between 0 and 65535"},
    {"a control character in the title",
     "title = \"A\\tB\"\n",
     {},
     ":1: title: ",
     "control character"},
    {"an empty directory text",
     head + "directories = ['\\QRX', '']\n",
     {},
     ":6: directories[1]: ",
     "must not be empty"},
    {"a directory text too long",
     head + "directories = ['" + std::string(260, 'D') + "']\n",
     {},
     ":6: directories[0]: ",
     "longer than 259 bytes"},
    {"a missing key", "title = \"Base\"\n", {}, ":1: component-id: ", "is missing"},
    {"a missing key, options alone", "", {{"title", "T"}}, "--component-id: ", "is missing"},
    {"an option's level of seven characters",
     head,
     {{"level", "QR00201"}},
     "--level: ",
     "eight characters"},
    {"an option's number that is no number",
     head,
     {{"version", "1.3"}},
     "--version: ",
     "whole number"},
    {"an option's empty directory",
     head,
     {{"directory", "\\A"}, {"directory", ""}},
     "--directory[1]: ",
     "must not be empty"},
    {"an option no level file has", head, {{"folder", "X"}}, "--folder: ", "no key"},
};

TEST(LevelDescriptionRefusals, NameTheFileLineKeyAndReason) {
    const std::string file = "/m/level.toml";
    for (const Refusal& c : refusals) {
        LevelDescription d;
        // A marker that shows whether a failed read wrote to the caller's description.
        d.level.title = "untouched";
        std::string error;
        std::string named = c.text.empty() ? "" : file;
        EXPECT_FALSE(ReadLevelDescription(c.text, named, c.options, &d, &error)) << c.what;
        // A place starting with a colon follows the file's name, giving "/m/level.toml:6: refresh:
        // "; an option's place, such as "--level: ", stands alone even when a description was
        // read.
        std::string where = (c.where[0] == ':' ? file : "") + c.where;
        EXPECT_EQ(error.rfind(where, 0), 0u) << c.what << ": " << error;
        EXPECT_NE(error.find(c.why), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.what;
        EXPECT_EQ(d.level.title, "untouched") << c.what << ": nothing is filled on failure";
    }
}

TEST(LevelDescriptionRefusals, AnOutputTheToolWouldNotFindOrThatExists) {
    LevelDescription d;
    std::string error;
    // The description is valid, so the refusals below come from the path alone.
    ASSERT_TRUE(ReadLevelDescription(head, "/m/level.toml", {}, &d, &error)) << error;
    fs::path folder = fs::temp_directory_path() / ("tendrak-level-" + std::to_string(getpid()));
    fs::create_directories(folder);
    // A wrong base name, no extension, an extension of four characters, and a second extension.
    for (const char* name : {"LEVEL.QRX", "SYSLEVEL", "SYSLEVEL.LONG", "syslevel.qrx.bak"}) {
        EXPECT_FALSE(WriteDescribedLevelFile(d, (folder / name).string(), &error)) << name;
        EXPECT_NE(error.find("SYSLEVEL.*"), std::string::npos) << error;
        EXPECT_FALSE(fs::exists(folder / name)) << name;
    }
    // Lower case is the same name to the target.
    EXPECT_TRUE(WriteDescribedLevelFile(d, (folder / "syslevel.qrx").string(), &error)) << error;
    WriteText(folder / "SYSLEVEL.APP", "someone's");
    EXPECT_FALSE(WriteDescribedLevelFile(d, (folder / "SYSLEVEL.APP").string(), &error));
    EXPECT_NE(error.find("never replaced"), std::string::npos) << error;
    // Nine bytes is the length of "someone's", so the refused write left the file at its old size.
    EXPECT_EQ(HostBytes(folder / "SYSLEVEL.APP").size(), 9u);
    // The writer does not create a missing folder.
    EXPECT_FALSE(WriteDescribedLevelFile(d, (folder / "none/SYSLEVEL.APP").string(), &error));
    fs::remove_all(folder);
}

} // namespace
