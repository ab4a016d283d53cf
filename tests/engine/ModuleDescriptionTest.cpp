/*
 * Writes module files into a simulated machine and checks two readers over them: one copies the
 * first non-resident name into a fixed buffer, the other compares its first word with a package
 * entry's alternate name. Malformed modules are made by cutting a good one short or overwriting
 * one field. Read() wraps the first call in a guarded buffer, so its result carries the return
 * code, the text and whether the bytes behind the buffer survived.
 */
#include "engine/ModuleDescription.h"
#include "tests/engine/ModuleFixtures.h"
#include "tests/support/MachineFixture.h"
#include "tools/mkpkg/ByteWriter.h"
#include "tools/mkpkg/ModuleLayouts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint8_t GUARD = 0x5A;
constexpr size_t GUARD_SIZE = 32;

struct Description {
    uint16_t rc;
    std::string text;
    bool guardKept; // nothing written behind the 256 bytes
};

// The buffer is filled with a non-zero byte first, so an empty text proves that the callee wrote
// the terminator itself. Without one, strnlen stops at the buffer's size and the text comes out
// full of the guard byte.
Description Read(const char* path) {
    char out[MODULE_DESCRIPTION_SIZE + GUARD_SIZE];
    std::memset(out, GUARD, sizeof out);
    Description d{ReadModuleDescription(out, path), "", true};
    d.text.assign(out, strnlen(out, MODULE_DESCRIPTION_SIZE));
    for (size_t i = MODULE_DESCRIPTION_SIZE; i < sizeof out; ++i)
        d.guardKept = d.guardKept && static_cast<uint8_t>(out[i]) == GUARD;
    return d;
}

// Where the header lies in a module the writer built with `layout`.
size_t HeaderOf(const LoadModuleLayout& layout) {
    // Without a stub the header opens the file, whatever headerAt says.
    return layout.stub ? layout.headerAt : 0;
}

} // namespace

TEST(ReadModuleDescription, FindsTheFirstNonResidentNameOfEachModuleForm) {
    // 255 is the most a one-byte length can hold; with the terminator it fills the 256 bytes
    // exactly, so one byte too many would hit the guard.
    const std::string longest(255, 'L');
    struct Case {
        const char* what;
        LoadModuleLayout layout;
    } cases[] = {
        {"segmented behind a stub", {.description = "Display @#QRX:6.415#@"}},
        {"linear behind a stub",
         {.format = ModuleFormat::Linear, .description = "Kernel @#QRX:6.1#@"}},
        {"segmented without a stub", {.stub = false, .description = "Bare segmented"}},
        {"linear without a stub",
         {.format = ModuleFormat::Linear, .stub = false, .description = "Bare linear"}},
        {"header right behind the stub", {.headerAt = 0x40, .description = "Tight stub"}},
        {"table far behind the header", {.description = "Far table", .tableAt = 0x3000}},
        {"linear table far behind the header",
         {.format = ModuleFormat::Linear, .description = "Far linear", .tableAt = 0x2222}},
        {"longest description", {.description = longest}},
        {"empty description", {.description = ""}},
    };
    for (const Case& c : cases) {
        MachineFixture m;
        LoadModuleLayout layout = c.layout;
        // Every module here also gets two export names, so a reader that picked one of them
        // instead of the description would fail.
        layout.names = {"FIRSTEXPORT", "SECOND"};
        m.Drive('C').File("C:\\QRX\\DLL\\MODULE.DLL", BuildLoadModule(layout));
        m.Load();
        Description d = Read("C:\\QRX\\DLL\\MODULE.DLL");
        EXPECT_EQ(d.rc, 0) << c.what;
        EXPECT_EQ(d.text, layout.description) << c.what;
        EXPECT_TRUE(d.guardKept) << c.what;
    }
}

TEST(ReadModuleDescription, RefusesMalformedAndTruncatedFilesAndLeavesTheOutputEmpty) {
    const LoadModuleLayout segmented{.description = std::string(40, 'D')};
    const LoadModuleLayout linear{.format = ModuleFormat::Linear,
                                  .description = std::string(40, 'D')};
    // Field offsets count from the header, so the cases below add these to reach the field they
    // overwrite or the place where they cut.
    const size_t ne = HeaderOf(segmented);
    const size_t lx = HeaderOf(linear);
    // Each call changes its own fresh module. The last case keeps the header, the length byte of
    // 40 and 20 characters, so the reader must notice that the text is short.
    auto built = [](const LoadModuleLayout& layout, auto change) {
        std::vector<uint8_t> bytes = BuildLoadModule(layout);
        change(&bytes);
        return bytes;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        uint16_t rc;
    } cases[] = {
        {"empty file", {}, 1},
        {"a text file", std::vector<uint8_t>(200, 'T'), 1},
        {"a stub shorter than its header",
         built(segmented, [](auto* b) { b->resize(STUB_NEW_HEADER_AT + 2); }), 1},
        {"a stub pointing past the end",
         built(segmented, [](auto* b) { Put32(b, STUB_NEW_HEADER_AT, 0x10000); }), 1},
        {"a stub pointing to itself",
         built(segmented, [](auto* b) { Put32(b, STUB_NEW_HEADER_AT, 0); }), 1},
        {"a stub pointing beyond the file pointer's reach",
         built(segmented, [](auto* b) { Put32(b, STUB_NEW_HEADER_AT, 0x80000040); }), 1},
        {"a header of another kind", BuildLoadModule({.signature = "PE", .description = "Other"}),
         1},
        {"segmented header without a table",
         built(segmented, [ne](auto* b) { Put32(b, ne + NE_NONRESIDENT_TABLE_AT, 0); }), 1},
        {"linear header without a table",
         built(linear, [lx](auto* b) { Put32(b, lx + LX_NONRESIDENT_TABLE_AT, 0); }), 1},
        {"segmented header cut inside its table offset",
         built(segmented, [ne](auto* b) { b->resize(ne + NE_NONRESIDENT_TABLE_AT + 3); }), 1},
        {"linear header cut inside its table offset",
         built(linear, [lx](auto* b) { b->resize(lx + LX_NONRESIDENT_TABLE_AT + 3); }), 1},
        {"table offset past the end",
         built(segmented, [ne](auto* b) { Put32(b, ne + NE_NONRESIDENT_TABLE_AT, 0x7FFFFFF0); }),
         1},
        {"table offset beyond the file pointer's reach",
         built(linear, [lx](auto* b) { Put32(b, lx + LX_NONRESIDENT_TABLE_AT, 0xFFFFFFF0); }), 1},
        {"file ends before the length byte",
         built(segmented, [ne](auto* b) { b->resize(ne + NE_HEADER_SIZE); }), 1},
        {"file ends inside the description",
         built(segmented, [ne](auto* b) { b->resize(ne + NE_HEADER_SIZE + 1 + 20); }), 1},
    };
    for (const Case& c : cases) {
        MachineFixture m;
        m.Drive('C').File("C:\\BAD.DLL", c.bytes);
        m.Load();
        Description d = Read("C:\\BAD.DLL");
        EXPECT_EQ(d.rc, c.rc) << c.what;
        // A text read in part must not stay behind: the file that ends after 20 of 40 characters
        // gives an empty string too.
        EXPECT_EQ(d.text, "") << c.what;
        EXPECT_TRUE(d.guardKept) << c.what;
    }
    MachineFixture m;
    m.Drive('C');
    m.Load();
    // The open error shows through, 2 for the file and 3 for the folder, apart from the 1 for a
    // malformed file.
    EXPECT_EQ(Read("C:\\MISSING.DLL").rc, 2);
    EXPECT_EQ(Read("C:\\NOFOLDER\\MISSING.DLL").rc, 3);
}

TEST(DescriptionMatches, ComparesTheFirstWordWithTheAlternateNameButItsLastCharacter) {
    // The compared length is the name's less one. "ABCDEFG" compares six characters, which the
    // first word "ABC" cannot fill, while "ABCD" compares three and matches it. One character
    // leaves nothing to compare and so matches, but an empty name never does.
    struct Case {
        const char* what;
        const char* alternateName;
        std::string description;
        bool matches;
    } cases[] = {
        {"four characters compare three", "DSPK", "DSPX display driver", true},
        {"without case", "DSPK", "dspa", true},
        {"a difference inside the compared part", "DSPK", "DSQK", false},
        {"the first word only", "ABCDEFG", "ABC DEFG", false},
        {"a first word as long as the compared part", "ABCD", "ABC DEFG", true},
        {"a description shorter than the compared part", "DSPK", "DS", false},
        {"one character compares nothing", "Q", "ANYTHING", true},
        {"an empty name never matches", "", "ANYTHING", false},
        {"a full field compares twelve", "ABCDEFGHIJKLM", "abcdefghijklX", true},
        {"the twelfth character of a full field counts", "ABCDEFGHIJKLM", "ABCDEFGHIJKX", false},
    };
    for (const Case& c : cases) {
        MachineFixture m;
        m.Drive('C').File("C:\\DRV.DLL", ModuleDescribed(c.description));
        m.Load();
        // The field lies in an entry, where a full one runs into the next field.
        PackageFile file = EntryNamed("DRV.DLL", c.alternateName);
        EXPECT_EQ(DescriptionMatches(file.entry.alternateName, "C:\\DRV.DLL"), c.matches) << c.what;
    }
}

TEST(DescriptionMatches, AFileWithoutADescriptionNeverMatches) {
    MachineFixture m;
    m.Drive('C').File("C:\\TEXT.DLL", std::string(300, 'A'));
    m.Load();
    // The name "A" compares no characters and would match any description, so the false below
    // comes from the failed read alone.
    PackageFile file = EntryNamed("TEXT.DLL", "A");
    EXPECT_FALSE(DescriptionMatches(file.entry.alternateName, "C:\\TEXT.DLL"));
    EXPECT_FALSE(DescriptionMatches(file.entry.alternateName, "C:\\MISSING.DLL"));
}
