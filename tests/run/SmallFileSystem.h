#pragma once
// A drive whose disk is nearly full for real: a file system of a few
// hundred kilobytes mounted over the drive's host folder, in a mount
// namespace of the test process's own (so nothing else on the host sees
// it, and the tool the test starts does). Removing a file frees space the
// tool then finds, as on a real disk. The mount goes with the object.
//
//   SmallFileSystem disk(machine.Host("D:\\"), 256 * 1024);
//   if (!disk.Mounted()) GTEST_SKIP() << disk.Why();

#include <cstdint>
#include <string>

class SmallFileSystem {
  public:
    SmallFileSystem(const std::string& hostFolder, uint64_t bytes);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Why() const { return why_; }
    // Free bytes, in the 4096-byte units the host layer reports.
    uint64_t FreeBytes() const;

  private:
    std::string folder_;
    bool mounted_ = false;
    std::string why_;
};
