/*
 * Checks directory expansion that goes through an open tree walk instead of a listing of its own
 * for each node. The walk is started on the root, the list is grown node by node, and a folder
 * that disappears in between must fail alone, without harming the list or the walk.
 */
#include "drives/DirectoryNode.h"
#include "drives/DirectoryWalk.h"
#include "platform/kernel/FileInfo.h"
#include "platform/kernel/TreeWalk.h"
#include "tests/support/MachineFixture.h"
#include "tests/support/PoolReleaseAtEnd.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Paths(const DirectoryNode* list) {
    std::vector<std::string> paths;
    for (const DirectoryNode* n = list; n; n = n->next)
        paths.push_back(n->path);
    return paths;
}

} // namespace

TEST(WalkedDirectoryNode, AFolderRemovedDuringTheWalkFailsItsExpansionAndKeepsTheList) {
    MachineFixture m;
    m.Drive('C').Folder("C:\\A\\A1").Folder("C:\\B\\B1");
    m.Load();
    qrx::TreeWalk* walk = nullptr;
    ASSERT_EQ(qrx::StartTreeWalk("C:\\", {qrx::ATTR_DIRECTORY, nullptr, 0, 0}, &walk), 0);
    DirectoryNode* list = nullptr;
    AppendDirectoryNode("C:\\", &list);
    ASSERT_EQ(ExpandWalkedDirectoryNode(walk, list), 0);
    EXPECT_EQ(Paths(list), (std::vector<std::string>{"C:\\", "C:\\A", "C:\\B"}));

    // Removed after C:\A was put in the list but before its own turn, so the node now names a
    // folder that is gone.
    std::filesystem::remove_all(m.HostPath("C:\\A"));
    DirectoryNode* a = list->next;
    EXPECT_EQ(ExpandWalkedDirectoryNode(walk, a), qrx::RC_PATH_NOT_FOUND);
    EXPECT_EQ(Paths(list), (std::vector<std::string>{"C:\\", "C:\\A", "C:\\B"}));
    // The same walk goes on after the failure: B still expands, and B1 is added behind it.
    EXPECT_EQ(ExpandWalkedDirectoryNode(walk, a->next), 0);
    EXPECT_EQ(Paths(list), (std::vector<std::string>{"C:\\", "C:\\A", "C:\\B", "C:\\B\\B1"}));
    qrx::EndTreeWalk(walk);
    FreeDirectoryNodes(&list);
}
