// The packed format's reader against files the writer lays out, and
// against those files damaged field by field at the format's offsets.

#include "tools/mkpkg/ByteWriter.h"
#include "tools/unpack/PackedReader.h"
#include "tools/unpack/PackedWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Text that deflates well but not to nothing, long enough for several pieces.
std::vector<uint8_t> Content(size_t size) {
    std::vector<uint8_t> content(size);
    // The 14 characters repeat, but each stretch of 7919 bytes is shifted by 0, 1 or 2 character
    // codes in turn. Byte 7919 takes character 7919 % 14 = 9, an 'e', and adds 1, giving 'f'.
    // Pieces that were swapped or repeated therefore tend to show up in the comparison.
    for (size_t i = 0; i < size; ++i)
        content[i] = static_cast<uint8_t>("service level "[i % 14] + (i / 7919) % 3);
    return content;
}

// What one run of the reader left behind. The return codes of the two stages are kept apart; data
// stays 0 when the header was refused, because the second stage is then not run.
struct Expanded {
    uint16_t header = 0;
    uint16_t data = 0;
    PackedHeader fields{};
    std::vector<uint8_t> bytes;
    std::string fault;
};

// The context behind both callbacks: the reading side moves the position through the file, the
// writing side appends to the output. It only points at the two vectors, so they must outlive the
// call.
struct Memory {
    const std::vector<uint8_t>* file;
    size_t at;
    std::vector<uint8_t>* out;
};

uint16_t ReadMemory(void* context, uint8_t* buffer, uint32_t count, uint32_t* done) {
    Memory* m = static_cast<Memory*>(context);
    // Hands over fewer bytes than asked for near the end and none at the end itself, still with
    // return code 0. The position must not pass the file's size, since the subtraction is
    // unsigned.
    size_t n = std::min<size_t>(count, m->file->size() - m->at);
    std::memcpy(buffer, m->file->data() + m->at, n);
    m->at += n;
    *done = static_cast<uint32_t>(n);
    return 0;
}

uint16_t WriteMemory(void* context, const uint8_t* bytes, uint32_t count) {
    Memory* m = static_cast<Memory*>(context);
    // Appends, so the output holds whatever was written before a fault as well; the damage test
    // relies on this to measure it.
    m->out->insert(m->out->end(), bytes, bytes + count);
    return 0;
}

// Reads the header from the file's first bytes and expands the rest, as the
// tool does.
Expanded Expand(const std::vector<uint8_t>& file) {
    Expanded e;
    PackedFault fault;
    // The reader sees no more than PACKED_HEADER_MAX bytes at this stage, and fewer when the file
    // is shorter, so header faults have to be found from that first stretch alone.
    e.header =
        ReadPackedHeader(file.data(), std::min(file.size(), PACKED_HEADER_MAX), &e.fields, &fault);
    e.fault = fault.text;
    // After a refusal the fields, the data offset among them, are not to be relied on, so
    // expanding stops here.
    if (e.header != 0)
        return e;
    // Reading starts at the offset the header reader worked out, because the stored path makes the
    // header's length vary from file to file.
    Memory m{&file, e.fields.dataOffset, &e.bytes};
    e.data = ExpandPackedData(e.fields, PackedSource{&m, ReadMemory}, PackedSink{&m, WriteMemory},
                              &fault);
    e.fault = fault.text;
    return e;
}

} // namespace

TEST(PackedFormat, ExpandsWhatTheWriterPacksInBothVariantsAndMethods) {
    // The cases mix both variants with both methods, sizes from 0 to 200000 bytes, and paths with
    // and without directories. The last path has 246 + 1 + 12 = 259 characters, the limit that the
    // damage test goes beyond.
    struct Case {
        std::string storedPath;
        uint16_t variant;
        uint8_t method;
        size_t size;
        const char* storedName;
    } cases[] = {
        {"\\QRX\\DLL\\DISPLAY.DLL", PACKED_VARIANT_FFFF, PACKED_METHOD_DEFLATE, 200000,
         "DISPLAY.DLL"},
        {"\\QRX\\DLL\\DISPLAY.DLL", PACKED_VARIANT_FFFE, PACKED_METHOD_DEFLATE, 70000,
         "DISPLAY.DLL"},
        {"KERNEL.SYS", PACKED_VARIANT_FFFF, PACKED_METHOD_STORED, 140000, "KERNEL.SYS"},
        {"A\\B.C", PACKED_VARIANT_FFFE, PACKED_METHOD_STORED, 3, "B.C"},
        {"EMPTY", PACKED_VARIANT_FFFF, PACKED_METHOD_DEFLATE, 0, "EMPTY"},
        {"EMPTY", PACKED_VARIANT_FFFE, PACKED_METHOD_STORED, 0, "EMPTY"},
        {std::string(246, 'D') + "\\NAME8CHR.EXT", PACKED_VARIANT_FFFE, PACKED_METHOD_STORED, 10,
         "NAME8CHR.EXT"}, // the longest path
    };
    for (const Case& c : cases) {
        PackedFileFields fields;
        fields.storedPath = c.storedPath;
        fields.variant = c.variant;
        fields.method = c.method;
        // The packed date holds the years since 1980 above bit 9, the month in the four bits from
        // bit 5 and the day in the lowest five: 1980 + 15, month 6, day 30.
        fields.date = (15 << 9) | (6 << 5) | 30; // 1995-06-30
        // Seconds are kept in units of two, so the 5 stands for 10 seconds and the time is
        // 13:45:10.
        fields.time = (13 << 11) | (45 << 5) | 5;
        fields.attributes = 0x21;
        std::vector<uint8_t> content = Content(c.size);
        Expanded e = Expand(BuildPackedFile(fields, content));
        // Adds the path to each failure message below, as the checks do not name the case
        // themselves.
        SCOPED_TRACE(c.storedPath);
        ASSERT_EQ(e.header, 0) << e.fault;
        EXPECT_EQ(e.data, 0) << e.fault;
        // Only the last part of the stored path is the name; the directories in front of it are
        // dropped.
        EXPECT_STREQ(e.fields.storedName, c.storedName);
        EXPECT_EQ(e.fields.size, c.size);
        EXPECT_EQ(e.fields.date, fields.date);
        EXPECT_EQ(e.fields.time, fields.time);
        EXPECT_EQ(e.fields.attributes, 0x21);
        // Compared as a bool so that a mismatch does not print up to 200000 bytes.
        EXPECT_TRUE(e.bytes == content);
    }
}

TEST(PackedFormat, AFileWithoutTheMagicIsNoPackedFile) {
    // An empty file and one that is too short count as having no magic, not as damaged. The caller
    // can thus tell an ordinary file from a packed one that has gone bad, which gives
    // UNP_BAD_FORMAT instead.
    for (std::string text : {"", "A", "MZ\x90", "\x96\xA5 swapped magic"}) {
        PackedHeader header;
        PackedFault fault;
        std::vector<uint8_t> bytes = Bytes(text);
        EXPECT_EQ(ReadPackedHeader(bytes.data(), bytes.size(), &header, &fault), PACKED_NO_MAGIC)
            << text;
    }
}

TEST(PackedFormat, RefusesDamagedFilesWithTheFaultNamed) {
    PackedFileFields stored;
    stored.storedPath = "\\DIR\\FILE.DLL";
    stored.method = PACKED_METHOD_STORED;
    // The same path and content with only the method changed, so that one offset serves for both
    // files.
    PackedFileFields deflated = stored;
    deflated.method = PACKED_METHOD_DEFLATE;
    const std::vector<uint8_t> content = Content(100000);
    // The fixed fields behind the path start here: the CRC-32 at p, the stored length at p + 4 and
    // the data at p + 8. Cutting the file at p + 6 therefore ends it in the middle of the length.
    const size_t p = PackedPathEnd(stored); // the same for both methods
    using Damage = std::function<void(std::vector<uint8_t>*)>;
    // Each case damages one good file and names the return code and a piece of the message that
    // must follow. Bad content gives UNP_BAD_CRC, a broken layout UNP_BAD_FORMAT. Values such as
    // month 13 fit their bits, a month having room for up to 15, so they must be refused by their
    // meaning.
    struct Case {
        const char* what;
        const PackedFileFields* fields;
        Damage damage;
        uint16_t rc;
        const char* fault;
    } cases[] = {
        {"CRC field", &stored, [&](auto* f) { Put32(f, p, 0x12345678); }, UNP_BAD_CRC, "CRC-32"},
        {"stored byte", &stored, [&](auto* f) { (*f)[p + 8 + 5000] ^= 1; }, UNP_BAD_CRC, "CRC-32"},
        {"CRC of deflated", &deflated, [&](auto* f) { Put32(f, p, 1); }, UNP_BAD_CRC,
         "header says 00000001"},
        {"variant", &stored, [](auto* f) { Put16(f, PACKED_VARIANT_AT, 0x1234); }, UNP_BAD_FORMAT,
         "variant 1234"},
        {"method", &stored, [](auto* f) { Put8(f, PACKED_METHOD_AT, 7); }, UNP_BAD_FORMAT,
         "method 7"},
        {"folder bit", &stored, [](auto* f) { Put8(f, PACKED_ATTRIBUTES_AT, 0x10); },
         UNP_BAD_FORMAT, "attributes 10"},
        {"month 13", &stored, [](auto* f) { Put16(f, PACKED_DATE_AT, (10 << 9) | (13 << 5) | 1); },
         UNP_BAD_FORMAT, "no moment"},
        {"stored length", &stored, [&](auto* f) { Put32(f, p + 4, 99999); }, UNP_BAD_FORMAT,
         "stored in 99999 bytes"},
        {"cut in the data", &stored, [](auto* f) { f->resize(f->size() - 10); }, UNP_BAD_FORMAT,
         "ends 10 bytes before"},
        {"cut in the header", &stored, [&](auto* f) { f->resize(p + 6); }, UNP_BAD_FORMAT,
         "inside its header"},
        {"cut in the path", &stored, [](auto* f) { f->resize(PACKED_PATH_AT_FFFF + 3); },
         UNP_BAD_FORMAT, "inside its stored path"},
        {"cut behind the magic", &stored, [](auto* f) { f->resize(4); }, UNP_BAD_FORMAT,
         "inside its header"},
        {"byte behind the data", &stored, [](auto* f) { f->push_back(0); }, UNP_BAD_FORMAT,
         "bytes follow"},
        {"empty path", &stored, [](auto* f) { Put8(f, PACKED_PATH_AT_FFFF, 0); }, UNP_BAD_FORMAT,
         "empty"},
        {"path without its zero", &stored,
         [](auto* f) {
             f->resize(600);
             // Overwrites the path's ending zero and everything behind it with 400 letters, well
             // past the 259 characters a path may have, so that the reader has to give up its
             // search at the limit.
             PutFill(f, PACKED_PATH_AT_FFFF, 400, 'P');
         },
         UNP_BAD_FORMAT, "longer than 259"},
        {"name of 13", &stored,
         [](auto* f) { PutText(f, PACKED_PATH_AT_FFFF, 14, "ABCDEFGHI.JKL"); }, UNP_BAD_FORMAT,
         "longer than 12"},
        {"name with a star", &stored, [](auto* f) { Put8(f, PACKED_PATH_AT_FFFF + 5, '*'); },
         UNP_BAD_FORMAT, "not a file name"},
        {"path ending in a backslash", &stored,
         [](auto* f) { PutText(f, PACKED_PATH_AT_FFFF, 14, "\\DIR\\FILE.DL\\"); }, UNP_BAD_FORMAT,
         "not a file name"},
        {"deflate of a larger size", &deflated, [](auto* f) { Put32(f, PACKED_SIZE_AT, 100001); },
         UNP_BAD_FORMAT, "expands to 100000 bytes but says it has 100001"},
        {"deflate of a smaller size", &deflated, [](auto* f) { Put32(f, PACKED_SIZE_AT, 99999); },
         UNP_BAD_FORMAT, "more than the 99999"},
        {"deflate garbage", &deflated, [&](auto* f) { PutFill(f, p + 8, 16, 0xEE); },
         UNP_BAD_FORMAT, "no deflate stream"},
        {"deflate cut short", &deflated,
         [&](auto* f) {
             f->resize(f->size() - 20);
             // The stored length is lowered to match the shorter file. Without this the length
             // check would refuse it first, as in the case "cut in the data", and the early end of
             // the deflate stream would go untested.
             Put32(f, p + 4, static_cast<uint32_t>(f->size() - p - 8));
         },
         UNP_BAD_FORMAT, "ends early"},
        {"deflate with a tail", &deflated,
         [&](auto* f) {
             f->push_back(0);
             // Counts the extra byte as data. Left out of the length it would be the case "byte
             // behind the data"; counted in, only the expanding stage can notice that the stream
             // ended before it.
             Put32(f, p + 4, static_cast<uint32_t>(f->size() - p - 8));
         },
         UNP_BAD_FORMAT, "goes on behind"},
    };
    for (const Case& c : cases) {
        // Built anew for each case, so that one damage never adds to another.
        std::vector<uint8_t> file = BuildPackedFile(*c.fields, content);
        c.damage(&file);
        Expanded e = Expand(file);
        // The first stage that failed decides; the table does not say whether a fault is to be
        // found in the header or while expanding.
        uint16_t rc = e.header ? e.header : e.data;
        EXPECT_EQ(rc, c.rc) << c.what << ": " << e.fault;
        EXPECT_NE(e.fault.find(c.fault), std::string::npos) << c.what << ": " << e.fault;
        // Whatever was written before the fault may stay, but a damaged file must not make the
        // reader put out more than the 100000 bytes packed into it.
        EXPECT_LE(e.bytes.size(), content.size()) << c.what;
    }
}
