#include "drives/DirectoryWalk.h"
#include "base/ServiceState.h"
#include "drives/DirectoryNode.h"
#include "log/Log.h"
#include "tests/support/MachineFixture.h"
#include "tests/support/PoolReleaseAtEnd.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Paths(const DirectoryNode* list) {
    std::vector<std::string> paths;
    for (const DirectoryNode* n = list; n; n = n->next)
        paths.push_back(n->path);
    return paths;
}

// Processes a walk list from its head the way the inspection does: expand
// each node, note it, free it, go on.
std::vector<std::string> WalkFrom(const char* root) {
    // A null head is the empty list; the append receives the head's address and makes the first
    // node the head.
    DirectoryNode* walk = nullptr;
    AppendDirectoryNode(root, &walk);
    std::vector<std::string> visited;
    while (walk) {
        DirectoryNode* node = walk;
        // Expansion has to come before next is read, because it puts the children there. Taking
        // next first would step over the whole subtree.
        EXPECT_EQ(ExpandDirectoryNode(node), 0) << node->path;
        visited.push_back(node->path);
        // The path was copied into a std::string and next is fetched here, so nothing of the node
        // is needed once it is freed.
        walk = node->next;
        FreeDirectoryNode(node);
    }
    return visited;
}

// A file that cannot be opened reads as an empty string, so a search for text in it fails instead
// of the helper.
std::string HostFileText(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(DirectoryWalk, VisitsTheTreeDepthFirstInPreOrder) {
    MachineFixture m;
    // C:\A is made only as the parent of A1 and A2. The two files are there to show that the walk
    // leaves out entries that are not directories.
    m.Drive('C')
        .Folder("C:\\A\\A1")
        .Folder("C:\\A\\A2")
        .Folder("C:\\B")
        .File("C:\\A\\NOTADIR", "file")
        .File("C:\\FILE.TXT", "file");
    m.Load();
    EXPECT_EQ(WalkFrom("C:\\"),
              (std::vector<std::string>{"C:\\", "C:\\A", "C:\\A\\A1", "C:\\A\\A2", "C:\\B"}));
}

TEST(DirectoryWalk, WalksNamesBeginningWithDotsButNotDotAndDotDot) {
    MachineFixture m;
    m.Drive('C').Folder("C:\\.X\\IN").Folder("C:\\..X");
    m.Load();
    // The expected order is that of the characters: the second dot of "..X" sorts before the X of
    // ".X".
    EXPECT_EQ(WalkFrom("C:\\"),
              (std::vector<std::string>{"C:\\", "C:\\..X", "C:\\.X", "C:\\.X\\IN"}));
}

TEST(DirectoryWalk, InsertsChildrenBetweenTheNodeAndItsFormerNext) {
    MachineFixture m;
    m.Drive('C').Folder("C:\\P\\Q").Folder("C:\\P\\R").Folder("C:\\S");
    m.Load();
    DirectoryNode* list = nullptr;
    AppendDirectoryNode("C:\\P", &list);
    // C:\S is the former next; Q and R must land in front of it, not at the end of the list.
    AppendDirectoryNode("C:\\S", &list);
    ASSERT_EQ(ExpandDirectoryNode(list), 0);
    EXPECT_EQ(Paths(list), (std::vector<std::string>{"C:\\P", "C:\\P\\Q", "C:\\P\\R", "C:\\S"}));
    for (const DirectoryNode* n = list; n; n = n->next) {
        EXPECT_EQ(n->listIndex, -1);
        // One sum covers four fields: it is 0 when all of them start at 0.
        EXPECT_EQ(n->selected + n->listed + n->preselected + n->dialogState, 0);
    }
    FreeDirectoryNodes(&list);
    EXPECT_EQ(list, nullptr);
}

TEST(DirectoryWalk, AFailedListingInsertsNothingAndKeepsTheRestOfTheList) {
    MachineFixture m;
    m.Drive('C').Folder("C:\\S");
    m.Load();
    DirectoryNode* list = nullptr;
    AppendDirectoryNode("C:\\GONE", &list);
    AppendDirectoryNode("C:\\S", &list);
    // C:\GONE was never created, so its listing fails while the node itself stays in the list.
    EXPECT_NE(ExpandDirectoryNode(list), 0);
    EXPECT_EQ(Paths(list), (std::vector<std::string>{"C:\\GONE", "C:\\S"}));
    FreeDirectoryNodes(&list);
}

TEST(DirectoryWalk, FoldersTheSystemCannotNameHideNoOther) {
    MachineFixture m;
    m.Drive('C').Folder("C:\\A").Folder("C:\\Z\\INNER");
    m.Load();
    // Host folders no target name can hold, each sorting between A and Z.
    std::string c = m.HostPath("C:\\");
    for (const char* host : {"B?X", "B\xe2\x82\xac", "B\xf0\x9f\x98\x80", "BE\xcc\x81"})
        std::filesystem::create_directories(c + "/" + host + "/HIDDEN");

    ResetServiceState();
    std::strcpy(serviceState.logPath, "C:\\TENDRAK.LOG");
    ResetLogState();
    ASSERT_EQ(OpenLog(), 0);
    EXPECT_EQ(WalkFrom("C:\\"),
              (std::vector<std::string>{"C:\\", "C:\\A", "C:\\Z", "C:\\Z\\INNER"}));
    CloseLog();
    ResetLogState();
    EXPECT_EQ(HostFileText(m.HostPath("C:\\TENDRAK.LOG")).find("have been ignored"),
              std::string::npos);
}
