#pragma once
// What a media file says its target will hold once the unpack tool has
// written it, and the check of the written file against that: the tool's
// answer alone is not believed.

#include "platform/kernel/Files.h"
#include "platform/kernel/Result.h"

#include <cstdint>

// The code of a replacement whose written file is not what the media file
// says (the platform's code for data that fails its check).
constexpr uint16_t RC_CONTENT_MISMATCH = 23;

// The code of a media file whose stored name is not its entry's own: a
// damaged package.
constexpr uint16_t RC_MISNAMED_MEDIA = 13;

struct MediaFacts {
    bool packed;
    uint32_t size;                         // bytes of the expanded (or plain) file
    uint32_t crc;                          // CRC-32 of those bytes (the zlib polynomial)
    char storedName[qrx::MAX_PATH_LENGTH]; // the name the tool writes, uncut: as long as a path
};

// The stored name (as PackedStoredName forms it, but uncut) and, for a
// packed file, the size and CRC-32 of its header; for a plain file its own
// size and CRC-32, which takes one read of the whole file. Answers 0 or the
// platform's code of the open or read (2, 3, 21, 32 ...); the stored name
// is filled in either case (the media path's last component when the file
// cannot be read).
qrx::Result ReadMediaFacts(const char* mediaPath, MediaFacts* facts);

// Only the stored name, uncut; a plain file gives the media path's last
// component. One read of the file's first bytes; answers 0 or the code of
// the open or read (then `name` is the media path's last component too).
qrx::Result ReadStoredName(const char* mediaPath, char* name, uint16_t capacity);

// Reads `writtenPath` once and answers 0 when it has the size and CRC-32
// of `facts`, RC_CONTENT_MISMATCH when not (or when it cannot be read).
qrx::Result CheckWrittenFile(const char* writtenPath, const MediaFacts& facts);

// The fatal report's text for a media file stored under another name than
// its entry's: "The package is damaged: the entry E has the media file M,
// which is written under the stored name S."
void FormatMisnamedMedia(char* text, uint16_t capacity, const char* entry, const char* mediaPath,
                         const char* stored);
