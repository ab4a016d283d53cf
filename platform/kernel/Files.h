#pragma once
// Opening, reading and writing files by target path (X:\a\b, \\SERVER\SHARE\a,
// or relative to the current drive and directory).
//
// Threading: every call here may be made from any thread. Handles are
// process-wide; two threads must not use one handle at once.

#include "platform/kernel/Result.h"

#include <cstdint>

namespace qrx {

using FileHandle = uint32_t;
constexpr FileHandle NO_HANDLE = 0xFFFFFFFF;
constexpr FileHandle STDIN_HANDLE = 0;
constexpr FileHandle STDOUT_HANDLE = 1;
constexpr FileHandle STDERR_HANDLE = 2;

constexpr uint16_t MAX_PATH_LENGTH = 260; // bytes, with the terminating zero

// Open action: what to do when the file exists (low nibble) and when it does not (high nibble).
constexpr uint16_t OPEN_FAIL_IF_EXISTS = 0x0000;
constexpr uint16_t OPEN_IF_EXISTS = 0x0001;
constexpr uint16_t OPEN_REPLACE_IF_EXISTS = 0x0002;
constexpr uint16_t OPEN_FAIL_IF_NEW = 0x0000;
constexpr uint16_t OPEN_CREATE_IF_NEW = 0x0010;

// Open mode: access in the low bits, sharing, and flags.
constexpr uint16_t ACCESS_READ = 0x0000;
constexpr uint16_t ACCESS_WRITE = 0x0001;
constexpr uint16_t ACCESS_READWRITE = 0x0002;
constexpr uint16_t SHARE_DENY_READWRITE = 0x0010;
constexpr uint16_t SHARE_DENY_WRITE = 0x0020;
constexpr uint16_t SHARE_DENY_READ = 0x0030;
constexpr uint16_t SHARE_DENY_NONE = 0x0040;
constexpr uint16_t OPEN_NO_INHERIT = 0x0080;
constexpr uint16_t OPEN_WRITE_THROUGH = 0x4000;
constexpr uint16_t OPEN_FAIL_ON_ERROR = 0x2000;
constexpr uint16_t OPEN_DRIVE = 0x8000; // path "X:" opens the drive itself for device requests

// What OpenFile did.
constexpr uint16_t ACTION_EXISTED = 1;
constexpr uint16_t ACTION_CREATED = 2;
constexpr uint16_t ACTION_REPLACED = 3;

// Origins for MoveFilePointer.
constexpr uint16_t FROM_BEGIN = 0;
constexpr uint16_t FROM_CURRENT = 1;
constexpr uint16_t FROM_END = 2;

// Opens or creates `path`. `size` is the initial size of a created or
// replaced file, `attributes` its attributes (ATTR_*). Answers 2, 3, 5, 21
// or 32 as the target expects; a file held by another running program
// answers 32 to write access or deny-write sharing.
Result OpenFile(const char* path, FileHandle* handle, uint16_t* action, uint32_t size,
                uint16_t attributes, uint16_t openAction, uint16_t openMode);

Result ReadFile(FileHandle handle, void* buffer, uint32_t count, uint32_t* done);

// A write that stores fewer bytes than asked answers 112 with `done` set.
Result WriteFile(FileHandle handle, const void* buffer, uint32_t count, uint32_t* done);

Result CloseFile(FileHandle handle);

Result MoveFilePointer(FileHandle handle, int32_t distance, uint16_t origin, uint32_t* newPosition);

Result SetFileSize(FileHandle handle, uint32_t size);

} // namespace qrx
