#include "engine/MediaFacts.h"

#include "base/PoolBlock.h"
#include "engine/PackedLayout.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/PathText.h"

#include <cstdio>
#include <cstring>
#include <zlib.h>

using namespace qrx;

namespace {

// The packed header as far as the engine reads it.
constexpr uint32_t HEADER_READ = PACKED_NAME_READ;
// As much as one pool block holds, in whole sectors: one read of most
// files, few of a large one.
constexpr uint16_t CHECK_PIECE = 65024;

uint16_t Little16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t Little32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint16_t OpenForReading(const char* path, FileHandle* file) {
    uint16_t action = 0;
    return OpenFile(path, file, &action, 0, 0, OPEN_IF_EXISTS | OPEN_FAIL_IF_NEW,
                    ACCESS_READ | SHARE_DENY_NONE | OPEN_NO_INHERIT);
}

void CopyCut(char* out, size_t capacity, const char* text) {
    size_t length = std::strlen(text);
    if (length >= capacity)
        length = capacity - 1;
    std::memcpy(out, text, length);
    out[length] = 0;
}

// The stored path's offset in a packed header of `got` bytes whose path
// ends inside them, or 0 when the bytes are no such header.
size_t StoredPathAt(const uint8_t* header, uint32_t got) {
    if (got < PACKED_VARIANT_AT + 2 || Little16(header + PACKED_MAGIC_AT) != PACKED_MAGIC)
        return 0;
    uint16_t variant = Little16(header + PACKED_VARIANT_AT);
    size_t at = variant == PACKED_VARIANT_FFFE   ? PACKED_PATH_AT_FFFE
                : variant == PACKED_VARIANT_FFFF ? PACKED_PATH_AT_FFFF
                                                 : 0;
    return at != 0 && at < got && std::memchr(header + at, 0, got - at) ? at : 0;
}

// Reads the first bytes; answers their count (0 when the file cannot be
// read) and the read's code in `rc`.
uint32_t ReadHead(const char* mediaPath, uint8_t* header, FileHandle* file, uint16_t* rc) {
    *rc = OpenForReading(mediaPath, file);
    if (*rc != 0)
        return 0;
    uint32_t got = 0;
    *rc = ReadFile(*file, header, HEADER_READ, &got);
    return *rc == 0 ? got : 0;
}

void TakeStoredName(const uint8_t* header, size_t at, const char* mediaPath, char* name,
                    uint16_t capacity) {
    const char* text = LastComponent(mediaPath);
    if (at != 0) {
        text = reinterpret_cast<const char*>(header + at);
        const char* cut = std::strrchr(text, '\\');
        text = cut ? cut + 1 : text;
    }
    CopyCut(name, capacity, text);
}

// The size and CRC-32 of what is left to read of `file`, after the
// `got` bytes of `header` already read.
uint16_t SumRest(FileHandle file, const uint8_t* header, uint32_t got, MediaFacts* facts) {
    uLong crc = crc32(0L, header, got);
    uint32_t size = got;
    PoolBlock<uint8_t> piece(CHECK_PIECE);
    uint16_t rc = 0;
    // A read that fills less than asked is the last: nothing is asked twice.
    for (uint32_t done = got == HEADER_READ ? CHECK_PIECE : 0; done == CHECK_PIECE;) {
        rc = ReadFile(file, piece.Get(), CHECK_PIECE, &done);
        if (rc != 0)
            break;
        crc = crc32(crc, piece.Get(), done);
        size += done;
    }
    facts->size = size;
    facts->crc = static_cast<uint32_t>(crc);
    return rc;
}

} // namespace

qrx::Result ReadMediaFacts(const char* mediaPath, MediaFacts* facts) {
    std::memset(facts, 0, sizeof *facts);
    uint8_t header[HEADER_READ + 1] = {};
    FileHandle file = NO_HANDLE;
    uint16_t rc = 0;
    uint32_t got = ReadHead(mediaPath, header, &file, &rc);
    size_t at = StoredPathAt(header, got);
    TakeStoredName(header, at, mediaPath, facts->storedName, sizeof facts->storedName);
    if (rc == 0) {
        facts->packed = at != 0;
        if (facts->packed) {
            // The CRC-32 lies behind the path's zero; a header cut before
            // it is the tool's to refuse, and is taken as sum 0 here.
            size_t behindPath = at + std::strlen(reinterpret_cast<const char*>(header + at)) + 1;
            size_t crcAt = behindPath + PACKED_CRC_AFTER_PATH;
            facts->size = Little32(header + PACKED_SIZE_AT);
            facts->crc = crcAt + 4 <= got ? Little32(header + crcAt) : 0;
        } else {
            rc = SumRest(file, header, got, facts);
        }
    }
    if (file != NO_HANDLE)
        (void)CloseFile(file);
    return rc;
}

qrx::Result ReadStoredName(const char* mediaPath, char* name, uint16_t capacity) {
    uint8_t header[HEADER_READ + 1] = {};
    FileHandle file = NO_HANDLE;
    uint16_t rc = 0;
    uint32_t got = ReadHead(mediaPath, header, &file, &rc);
    if (file != NO_HANDLE)
        (void)CloseFile(file);
    TakeStoredName(header, StoredPathAt(header, got), mediaPath, name, capacity);
    return rc;
}

qrx::Result CheckWrittenFile(const char* writtenPath, const MediaFacts& facts) {
    FileHandle file = NO_HANDLE;
    if (OpenForReading(writtenPath, &file) != 0)
        return RC_CONTENT_MISMATCH;
    PoolBlock<uint8_t> piece(CHECK_PIECE);
    uLong crc = crc32(0L, Z_NULL, 0);
    uint32_t size = 0, done = 0;
    uint16_t rc = 0;
    do {
        rc = ReadFile(file, piece.Get(), CHECK_PIECE, &done);
        crc = crc32(crc, piece.Get(), rc == 0 ? done : 0);
        size += rc == 0 ? done : 0;
        // A read that fills less than asked is the last; past the size
        // promised nothing more need be read to know that it differs.
    } while (rc == 0 && done == CHECK_PIECE && size <= facts.size);
    (void)CloseFile(file);
    return rc == 0 && size == facts.size && static_cast<uint32_t>(crc) == facts.crc
               ? 0
               : RC_CONTENT_MISMATCH;
}

void FormatMisnamedMedia(char* text, uint16_t capacity, const char* entry, const char* mediaPath,
                         const char* stored) {
    std::snprintf(text, capacity,
                  "The package is damaged: the entry %s has the media file %s, which is written "
                  "under the stored name %s.",
                  entry, mediaPath, stored);
}
