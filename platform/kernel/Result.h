#pragma once
// Quarix result codes. Every kernel service answers one of these; the layers
// above pass them through unchanged. Host errors become these codes only in
// HostErrors.cpp.

#include <cstdint>

namespace qrx {

// A result code that a caller cannot drop by accident: every function that
// answers one is [[nodiscard]] through this type. It is the 16-bit code
// itself, converting both ways, so a caller compares, switches on, stores
// and passes it on as the number it is. A drop on purpose says (void).
class [[nodiscard]] Result {
  public:
    constexpr Result() = default;
    constexpr Result(uint16_t code) : code_(code) {}
    constexpr operator uint16_t() const { return code_; }

  private:
    uint16_t code_ = 0;
};

constexpr Result RC_OK = 0;
constexpr Result RC_INVALID_FUNCTION = 1;
constexpr Result RC_FILE_NOT_FOUND = 2;
constexpr Result RC_PATH_NOT_FOUND = 3;
constexpr Result RC_TOO_MANY_OPEN_FILES = 4;
constexpr Result RC_ACCESS_DENIED = 5;
constexpr Result RC_INVALID_HANDLE = 6; // also: a drive that needs checking
constexpr Result RC_NOT_ENOUGH_MEMORY = 8;
constexpr Result RC_INVALID_ACCESS = 12;
constexpr Result RC_INVALID_DRIVE = 15;
constexpr Result RC_CURRENT_DIRECTORY = 16;
constexpr Result RC_NOT_SAME_DEVICE = 17;
constexpr Result RC_NO_MORE_FILES = 18;
constexpr Result RC_WRITE_PROTECT = 19;
constexpr Result RC_NOT_READY = 21;
constexpr Result RC_BAD_COMMAND = 22;
constexpr Result RC_SHARING_VIOLATION = 32;
constexpr Result RC_LOCK_VIOLATION = 33;
constexpr Result RC_HANDLE_EOF = 38;
constexpr Result RC_NOT_SUPPORTED = 50;
constexpr Result RC_FILE_EXISTS = 80;
constexpr Result RC_CANNOT_MAKE = 82;
constexpr Result RC_INVALID_PARAMETER = 87;
constexpr Result RC_INTERRUPT = 95;
constexpr Result RC_DEVICE_IN_USE = 99;
constexpr Result RC_TOO_MANY_SEMAPHORES = 100;
constexpr Result RC_SEM_OWNER_DIED = 105;
constexpr Result RC_BROKEN_PIPE = 109;
constexpr Result RC_OPEN_FAILED = 110;
constexpr Result RC_BUFFER_OVERFLOW = 111;
constexpr Result RC_DISK_FULL = 112;   // also: a write that stored fewer bytes than asked
constexpr Result RC_SEM_TIMEOUT = 121; // a wait that ran out of time
constexpr Result RC_INVALID_NAME = 123;
constexpr Result RC_INVALID_LEVEL = 124;
constexpr Result RC_NO_CHILD_PROCESS = 128;
constexpr Result RC_CHILD_NOT_COMPLETE = 129;
constexpr Result RC_NEGATIVE_SEEK = 131;
constexpr Result RC_DIRECTORY_NOT_EMPTY = 145;
constexpr Result RC_BAD_ENVIRONMENT = 10;
constexpr Result RC_BAD_FORMAT = 11;
constexpr Result RC_INVALID_EXE = 191;
constexpr Result RC_FILENAME_TOO_LONG = 206; // a name the target cannot hold
constexpr Result RC_EA_LIST_INCONSISTENT = 255;
constexpr Result RC_EA_FILE_CORRUPT = 276; // a stored record the layer cannot read
constexpr Result RC_EAS_NOT_SUPPORTED = 282;
constexpr Result RC_INVALID_PROCESS = 303;
constexpr Result RC_SEGMENT_TABLE_FULL = 8; // no more segments: same as memory

} // namespace qrx
