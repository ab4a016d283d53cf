#pragma once
// Whole-path services: full names, rename, delete, copy, directories, and the
// current drive and directory.

#include "platform/kernel/Result.h"

#include <cstdint>
#include <string>

namespace qrx {

// The fully qualified target form of `path` ("C:\A\B" with the case that the
// disk holds for existing components), at most `capacity` bytes.
Result QueryFullPath(const char* path, char* fullPath, uint16_t capacity);

// Rename or move within one drive (17 across drives).
Result RenameFile(const char* from, const char* to);
Result DeleteFile(const char* path);

constexpr uint16_t COPY_REPLACE = 0x0001;
// Copies file contents, attributes, times and extended attributes. With
// COPY_REPLACE an existing target is overwritten, else 80.
Result CopyFile(const char* from, const char* to, uint16_t options);

Result CreateDirectory(const char* path);
Result RemoveDirectory(const char* path);

// Current drive and directory of the process (the boot drive's root at start).
Result SetCurrentDrive(uint16_t drive); // 1 = A
Result SetCurrentDirectory(const char* path);
Result QueryCurrentDirectory(uint16_t drive, char* path, uint16_t capacity); // without "X:\"

// For tools and tests that must touch the host side: the host path that a
// target path names (whether or not it exists). Not for the tool's own code.
Result HostPathOf(const char* path, std::string* hostPath);

} // namespace qrx
