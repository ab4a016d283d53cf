// Level files whose fields point where the reader must not follow: a table
// inside the header, and directory texts longer than a path.
#include "base/ServiceState.h"
#include "products/DirectorySpec.h"
#include "products/LevelFile.h"
#include "tests/products/ProductTestSupport.h"
#include "tests/support/MachineFixture.h"
#include "tools/mkpkg/LevelFileWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(ReadLevelFile, ATableOffsetInsideTheHeaderIsNoLevelFile) {
    struct Case {
        uint32_t tableOffset;
        bool added;
    } cases[] = {{0, false}, {11, false}, {33, false}, {36, false}, {37, true}, {40, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tableOffset);
        MachineFixture m;
        m.Drive('C').File(
            "C:\\P\\SYSLEVEL.ABC",
            BuildLevelFile({.tableOffset = c.tableOffset, .level = {.currentLevel = "AB04000_"}}));
        m.Load();
        ProductRecord* list = nullptr;
        EXPECT_EQ(ReadLevelFile("C:\\P\\SYSLEVEL.ABC", &list), 0);
        ASSERT_EQ(list != nullptr, c.added);
        if (list) {
            EXPECT_EQ(std::string(list->levelData.currentLevel, 8), "AB04000_");
        }
        ReleaseProducts(&list);
    }
}

// A directory text that a 260-byte path cannot hold whole is dropped: its
// first 259 characters here name another, existing directory.
TEST(ReadDirectoryStrings, ATextThatDoesNotFitAPathIsDroppedNeverCut) {
    const std::string existing =
        "C:\\" + std::string(100, 'A') + "\\" + std::string(100, 'B') + "\\" + std::string(54, 'C');
    ASSERT_EQ(existing.size(), 259u);
    const std::string overLong = existing + "D";
    // Expanded, %BOOTDRIVE% takes one character: this one fits whole.
    const std::string fitsExpanded = "%BOOTDRIVE%" + existing.substr(1);
    const std::string list = "\\A" + std::string(1, '\0') + overLong + '\0' + existing + '\0' +
                             existing + "\\SUB" + '\0' + fitsExpanded + '\0' + "\\B" + '\0' + '\0';
    MachineFixture m;
    m.Drive('C').Folder(existing).File("C:\\LIST.BIN", list);
    m.Load();
    ResetServiceState();
    std::strcpy(serviceState.bootDrive, "C:");
    char classified[qrx::MAX_PATH_LENGTH];
    ASSERT_EQ(ClassifyDirectorySpec(classified, overLong.substr(0, 259).c_str(), "C:\\SYSLEVEL.X"),
              SPEC_DIRECTORY);

    qrx::FileHandle file = qrx::NO_HANDLE;
    uint16_t action = 0;
    ASSERT_EQ(qrx::OpenFile("C:\\LIST.BIN", &file, &action, 0, 0, qrx::OPEN_IF_EXISTS,
                            qrx::ACCESS_READ | qrx::SHARE_DENY_NONE),
              0);
    DirectoryNode* read = nullptr;
    EXPECT_EQ(ReadDirectoryStrings(file, static_cast<uint32_t>(list.size()), 0, &read), 0);
    EXPECT_EQ(NodePaths(read), (std::vector<std::string>{"\\A", existing, existing, "\\B"}));
    FreeDirectoryNodes(&read);
    (void)qrx::CloseFile(file);
}
