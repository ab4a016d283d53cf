#pragma once
// The checks before the first file of a run is touched: which entries need
// updating, whether any of their files are held by running programs, and
// whether every drive has room for what the run adds.

#include "base/MessageIds.h"
#include "platform/kernel/Result.h"

#include <cstdint>

struct PackageProduct;
struct ProductRecord;

// Room kept on a level file's drive for its rewrite, and on the log's
// drive for the run's lines.
constexpr int32_t LEVEL_FILE_RESERVE = 4096;
constexpr int32_t LOG_RESERVE = 16484;

constexpr uint16_t MSG_MORE_SPACE_NEEDED = 130;
constexpr uint16_t MSG_FREE_UP_SPACE = 131;

// Marks the entries of every package product that the run updates (the
// operating system's product first), and answers whether the run can only
// be completed by restarting the machine: a file of the operating system
// is in use (nobody is asked), or the person chose Reboot for a file in use
// of another product (asked with dialog 202 until the file is free or
// Reboot is chosen). After a restart is decided no more files are tested.
// Then, while a drive lacks the room the run needs, message 130 (with 131)
// offers Retry and Exit (exit code 112).
qrx::Result PrepareForService(const ProductRecord* products, PackageProduct* packageProducts);
