#pragma once
// One request of the unpack tool: a media file expanded into a target
// directory under its stored name, written under a temporary name there
// and moved over the target only when complete and checked.

#include "platform/kernel/Result.h"
#include <cstdint>
#include <string>
#include <vector>

// A reply line with its terminating zero fits in this many bytes; longer
// texts are cut.
constexpr uint16_t UNP_LINE_SIZE = 260;

// Results of a request that are not platform codes.
constexpr uint16_t UNP_BAD_REQUEST = 87; // the line names no media file and directory
constexpr uint16_t UNP_TOO_LONG = 206;   // a path of MAX_PATH_LENGTH bytes or more

// What the run has written: one directory of each drive or share, for the
// single flush at the end of input.
struct UnpackRun {
    std::vector<std::string> rootKeys;    // "C:" or "\\SERVER\SHARE", upper-cased
    std::vector<std::string> directories; // a written directory on each
    uint32_t filesWritten = 0;
    // Folders already rid of the temporary files a killed run left there.
    std::vector<std::string> swept;
};

// Splits a request line (CR LF removed) into the media path and the target
// directory at the first blank that ends the path of an existing file, or,
// when none does, at the first blank. False when the line has no blank, or
// nothing before or behind it.
bool SplitRequest(const std::string& line, std::string* mediaPath, std::string* directory);

// Expands one media file into `directory`; before the first file of a run
// goes into a folder, the temporary files a killed run of the tool left
// there (regular files named exactly UNPnnnnn.TMP) are removed. Answers 0 with `reply` an
// informational line ("- ..."), or the failure's code with `reply` its
// message line ("UNP0112: ..."): 112 disk full, 32 target in use, 21
// source drive not ready, 5 access denied, 13 and 23 a damaged packed file,
// or the platform's code.
qrx::Result ExpandRequest(const std::string& mediaPath, const std::string& directory,
                          UnpackRun* run, char* reply);

// Puts everything the run wrote on its disks, one flush per drive. Answers
// 0 with `reply` an informational line, or the first flush's error with
// `reply` its message line.
qrx::Result FlushRun(const UnpackRun& run, char* reply);

// The message line "UNPnnnn: text" for `code` (below 10000), cut to
// UNP_LINE_SIZE with its zero.
void FormatMessageLine(char* reply, uint16_t code, const std::string& text);
