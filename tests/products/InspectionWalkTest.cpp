// The inspection's walk as the fast path reads it: level files spelt in any
// case, links to folders, folders the walk must not enter, and entries whose
// type the host does not tell.

#include "base/MemoryPool.h"
#include "platform/kernel/FileInfo.h"
#include "platform/kernel/TreeWalkSeam.h"
#include "products/Inspection.h"
#include "products/ProductRecord.h"
#include "products/Release.h"
#include "tests/support/MachineFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A level file from its byte layout: the 37-byte header (0xFFFF,
// "SYSLEVEL" and a zero, 22 unused bytes, the table's offset 37), then the
// 128-byte table with the title at offset 23.
std::vector<uint8_t> LevelFileBytes(const char* title) {
    std::vector<uint8_t> bytes(37 + 128, 0);
    bytes[0] = bytes[1] = 0xFF;
    std::memcpy(&bytes[2], "SYSLEVEL", 8);
    bytes[33] = 37;
    std::memcpy(&bytes[37 + 7], "AB01000_", 8);
    std::memcpy(&bytes[37 + 23], title, std::strlen(title));
    return bytes;
}

std::vector<std::string> Inspected(char letter) {
    ProductRecord* products = nullptr;
    EXPECT_EQ(InspectDrive(letter, &products), 0);
    std::vector<std::string> paths;
    for (ProductRecord* p = products; p;) {
        paths.push_back(p->path);
        ProductRecord* next = p->next;
        ReleaseProductRecord(p);
        p = next;
    }
    return paths;
}

} // namespace

TEST(InspectDriveWalk, FindsLevelFilesSpeltInAnyCaseInWalkOrder) {
    MachineFixture m;
    m.Drive('C')
        .File("C:\\a\\syslevel.aaa", LevelFileBytes("AAA"))
        .File("C:\\a\\b\\SysLevel.Bbb", LevelFileBytes("BBB"))
        .File("C:\\C\\SYSLEVEL.CCC", LevelFileBytes("CCC"))
        .File("C:\\C\\syslevelx.ccc", LevelFileBytes("not the pattern"))
        .Folder("C:\\C\\syslevel.dir");
    m.Load();
    EXPECT_EQ(Inspected('C'),
              (std::vector<std::string>{"C:\\a\\syslevel.aaa", "C:\\a\\b\\SysLevel.Bbb",
                                        "C:\\C\\SYSLEVEL.CCC"}));
}

TEST(InspectDriveWalk, HiddenAndSystemFoldersAreNotWalkedButLinksToFoldersAre) {
    MachineFixture m;
    m.Drive('C')
        .File("C:\\HID\\SYSLEVEL.HID", LevelFileBytes("hidden"))
        .File("C:\\HID\\IN\\SYSLEVEL.IN", LevelFileBytes("below hidden"))
        .File("C:\\SYS\\SYSLEVEL.SYS", LevelFileBytes("system"))
        .File("C:\\QRX\\SYSLEVEL.QRX", LevelFileBytes("real"))
        .Attributes("C:\\HID", qrx::ATTR_HIDDEN)
        .Attributes("C:\\SYS", qrx::ATTR_SYSTEM);
    m.Load();
    // A link inside the drive to the real folder: its files are found again
    // under the link's name, as a search lists what a link leads to.
    symlink("/QRX", (m.HostPath("C:\\") + "/VIA").c_str());
    EXPECT_EQ(Inspected('C'),
              (std::vector<std::string>{"C:\\QRX\\SYSLEVEL.QRX", "C:\\VIA\\SYSLEVEL.QRX"}));
}

TEST(InspectDriveWalk, EntriesOfUnknownTypeAreAskedAndFindTheSameProducts) {
    MachineFixture m;
    m.Drive('C')
        .File("C:\\ONE\\SYSLEVEL.ONE", LevelFileBytes("one"))
        .File("C:\\ONE\\TWO\\syslevel.two", LevelFileBytes("two"))
        .File("C:\\HID\\SYSLEVEL.HID", LevelFileBytes("hidden"))
        .File("C:\\SYSLEVEL.TOP", LevelFileBytes("top"))
        .Attributes("C:\\HID", qrx::ATTR_HIDDEN);
    m.Load();
    std::vector<std::string> known = Inspected('C');
    qrx::SetTreeWalkTypesUnknown(true);
    std::vector<std::string> unknown = Inspected('C');
    qrx::SetTreeWalkTypesUnknown(false);
    EXPECT_EQ(known, (std::vector<std::string>{"C:\\SYSLEVEL.TOP", "C:\\ONE\\SYSLEVEL.ONE",
                                               "C:\\ONE\\TWO\\syslevel.two"}));
    EXPECT_EQ(unknown, known);
}
