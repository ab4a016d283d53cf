#include "platform/kernel/PathText.h"
#include "tests/support/MachineFixture.h"

#include <gtest/gtest.h>

#include <string>

using namespace qrx;

namespace {

std::string FolderText(const char* path, uint16_t capacity = 260) {
    char folder[260] = "?";
    bool fits = FolderOf(path, folder, capacity);
    return (fits ? "" : "refused:") + std::string(folder);
}

std::string Joined(const char* directory, const char* name, uint16_t capacity = 260) {
    char out[260] = "?";
    bool fits = JoinPath(directory, name, out, capacity);
    return (fits ? "" : "refused:") + std::string(out);
}

std::string Sibling(const char* path, const char* name, uint16_t capacity = 260) {
    char out[260] = "?";
    bool fits = SiblingPath(path, name, out, capacity);
    return (fits ? "" : "refused:") + std::string(out);
}

} // namespace

// The last component and its folder, for the forms a target path takes.
TEST(PathText, TheLastComponentAndItsFolder) {
    struct Case {
        const char* path;
        const char* last;
        size_t folderLength;
        const char* folder;
    } cases[] = {
        {"C:\\A\\B.TXT", "B.TXT", 4, "C:\\A"},
        {"C:\\B.TXT", "B.TXT", 2, "C:\\"}, // a drive's root keeps its backslash
        {"C:/A/B.TXT", "B.TXT", 4, "C:/A"},
        {"C:\\A\\", "", 4, "C:\\A"},
        {"C:B.TXT", "B.TXT", 0, ""}, // the colon ends the drive, not a folder
        {"B.TXT", "B.TXT", 0, ""},
        {"\\B.TXT", "B.TXT", 0, ""},
        {"\\\\SERVER\\SHARE\\B", "B", 14, "\\\\SERVER\\SHARE"},
        {"", "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_STREQ(LastComponent(c.path), c.last);
        EXPECT_EQ(FolderLength(c.path), c.folderLength);
        EXPECT_EQ(FolderText(c.path), c.folder);
    }
}

TEST(PathText, ANameJoinsItsFolderWithOneSeparator) {
    struct Case {
        const char* directory;
        const char* name;
        const char* joined;
    } cases[] = {
        {"C:\\A", "B", "C:\\A\\B"}, {"C:\\", "B", "C:\\B"}, {"C:\\A/", "B", "C:\\A/B"},
        {"C:", "B", "C:\\B"},       {"", "B", "\\B"},       {"C:\\A", "FIX\\*", "C:\\A\\FIX\\*"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Joined(c.directory, c.name), c.joined) << c.directory << " + " << c.name;

    EXPECT_EQ(Sibling("C:\\A\\OLD.TXT", "NEW.TXT"), "C:\\A\\NEW.TXT");
    EXPECT_EQ(Sibling("C:OLD.TXT", "NEW.TXT"), "C:NEW.TXT");
    EXPECT_EQ(Sibling("OLD.TXT", "NEW.TXT"), "NEW.TXT");
}

// A cut path would name another file: a result that does not fit is
// refused whole and leaves nothing behind.
TEST(PathText, AResultThatDoesNotFitIsRefusedAndLeftEmpty) {
    EXPECT_EQ(Joined("C:\\A", "B", 7), "C:\\A\\B");
    EXPECT_EQ(Joined("C:\\A", "B", 6), "refused:");
    EXPECT_EQ(Joined("C:\\", "B", 5), "C:\\B");
    EXPECT_EQ(Joined("C:\\", "B", 4), "refused:");
    EXPECT_EQ(Sibling("C:\\A\\OLD", "NEW", 9), "C:\\A\\NEW");
    EXPECT_EQ(Sibling("C:\\A\\OLD", "NEW", 8), "refused:");
    EXPECT_EQ(FolderText("C:\\B", 4), "C:\\");
    EXPECT_EQ(FolderText("C:\\B", 3), "refused:");
    EXPECT_EQ(FolderText("C:\\A\\B", 4), "refused:");

    std::string longest(250, 'D');
    std::string folder = "C:\\" + longest;                   // 253 bytes
    EXPECT_EQ(Joined(folder.c_str(), "NAME.E"), "refused:"); // 260 and the zero
    EXPECT_EQ(Joined(folder.c_str(), "N.EXT"), folder + "\\N.EXT");
}

// In code page 932 the second byte of 0x95 0x5C looks like a backslash: it
// neither ends a folder nor stands for a separator.
TEST(PathText, ADoubleByteCharacterIsNeverTakenForASeparator) {
    MachineFixture m;
    m.Drive('C').Toml("[country]\ncode-page = 932");
    m.Load();
    const char* path = "C:\\D\\\x95\\";
    EXPECT_STREQ(LastComponent(path), "\x95\\");
    EXPECT_EQ(FolderLength(path), 4u);
    EXPECT_EQ(FolderText(path), "C:\\D");
    EXPECT_EQ(Joined(path, "X"), "C:\\D\\\x95\\\\X");
    EXPECT_EQ(Sibling(path, "X"), "C:\\D\\X");
}
