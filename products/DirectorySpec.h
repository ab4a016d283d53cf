#pragma once
// Directory specifications: the texts by which products name their
// directories (in level files and product files).

#include "platform/kernel/Files.h"

#include <cstdint>

// Kinds of a classified specification.
constexpr uint16_t SPEC_DIRECTORY = 0;        // one existing directory
constexpr uint16_t SPEC_DIRECTORY_MARKED = 1; // written with a trailing backslash, or an
                                              // any-drive directory that exists somewhere
constexpr uint16_t SPEC_TREE = 2;             // a directory and those below it
constexpr uint16_t SPEC_WHOLE_DRIVE = 3;      // "X:\*"
constexpr uint16_t SPEC_INVALID = 4;          // does not exist, or could not be qualified

// Normalises `spec` into `out` (qrx::MAX_PATH_LENGTH bytes) and answers its kind.
// `anchor` is the full path of the level file on whose behalf the text is
// classified: a backslash spec takes its drive, a period spec its directory.
uint16_t ClassifyDirectorySpec(char* out, const char* spec, const char* anchor);

// Whether `directory` (a full path) is one that a classified specification
// names: the same directory for SPEC_DIRECTORY and SPEC_DIRECTORY_MARKED,
// the tree's directory or one below it for SPEC_TREE, any directory of the
// drive for SPEC_WHOLE_DRIVE. Names and drive letters are compared with the
// country case map. False for SPEC_INVALID.
bool DirectoryUnderSpec(const char* directory, const char* classified, uint16_t kind);

// The directory under which a caller that searches below a classified
// specification starts: the tree's directory for SPEC_TREE, and the drive's
// root ("X:\") for SPEC_WHOLE_DRIVE, so a whole-drive specification covers
// the drive as the tree form covers a directory. False for the other kinds.
bool DirectorySpecSearchRoot(char* root, const char* classified, uint16_t kind);

// Copies `source` into `destination` (`size` bytes with the zero),
// replacing each %BOOTDRIVE% (any case) by the boot drive letter. Answers
// the number of references replaced.
uint16_t ExpandBootDriveReferences(const char* source, char* destination, uint16_t size);

// ExpandBootDriveReferences for a directory text that must be kept whole:
// true when the whole expanded text fit in `size` bytes with its zero. A cut
// text could name another, existing directory.
bool ExpandDirectoryText(const char* source, char* destination, uint16_t size);
