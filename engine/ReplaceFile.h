#pragma once
// Putting the new version of one installed file in place through the
// unpack tool, and recovering when the tool's call fails.

#include "platform/kernel/Result.h"

#include <cstdint>

struct PackageProduct;

// Options of ReplaceFile.
constexpr uint16_t RPL_RENAME = 0x02;        // the tool writes another name than the target's
constexpr uint16_t RPL_FIRMWARE_LIST = 0x04; // enter the file in its firmware-extension list

// Has the unpack tool expand `mediaPath` into the target's directory, so
// that `target` holds the new content. With RPL_RENAME the tool's file is
// moved onto the target afterwards, and a file that already had the
// tool's name keeps its old content and attributes under that name; the
// target is changed only once the tool's call has succeeded.
//
// A failed call leaves the files as they were (an empty target, dated
// 1989, when there was none) and is then retried after the user's action:
// disk full (112) after Retry, drive not ready (21) after the diskette
// prompt, file in use (32) after the in-use question; each retry repeats
// the whole replacement. Any other failure is fatal with the tool's reply
// line. Writes "Updating <target>" to the log and to `window`'s text line.
//
// Answers 0, or the failure's code when a report came back without Retry
// (only when a test's report hook answers; the real reports end the
// process instead).
qrx::Result ReplaceFile(const char* mediaPath, const char* target, const PackageProduct* product,
                        uint32_t window, uint16_t options);

// Makes the file's attributes normal and deletes it; errors are ignored.
void DeleteFile(const char* path);
