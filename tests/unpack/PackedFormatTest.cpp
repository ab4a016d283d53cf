// The packed format's reader against files the writer lays out, and
// against those files damaged field by field at the format's offsets.

#include "tools/mkpkg/ByteWriter.h"
#include "tools/unpack/PackedReader.h"
#include "tools/unpack/PackedWriter.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Takes the length from the string, so a literal passed to it ends at its first zero byte.
std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Text that deflates well but not to nothing, long enough for several pieces.
std::vector<uint8_t> Content(size_t size) {
    // The same size gives the same bytes on each call. The 14 characters repeat, and every 7919
    // bytes they move up by 0, 1 or 2: byte 0 is 's', while byte 7919 is character 9, 'e', plus 1,
    // which gives 'f'.
    std::vector<uint8_t> content(size);
    for (size_t i = 0; i < size; ++i)
        content[i] = static_cast<uint8_t>("service level "[i % 14] + (i / 7919) % 3);
    return content;
}

// The outcome of the three reading stages: header, named and data hold their return codes. A stage
// that was not reached keeps 0, so a test has to look at them in that order to find the one that
// failed. fault is the text after the last stage that ran.
struct Expanded {
    uint16_t header = 0;
    uint16_t data = 0;
    PackedHeader fields{};
    uint16_t named = 0; // the attribute block
    std::vector<PackedAttribute> attributes;
    std::vector<uint8_t> bytes;
    std::string fault;
};

// One context for both directions: the source reads from file at the position at, and the sink
// appends to out. The position lives on between the stages of Expand.
struct Memory {
    const std::vector<uint8_t>* file;
    size_t at;
    std::vector<uint8_t>* out;
};

// At the end of the file it delivers fewer bytes than asked for, or none, and still answers 0, so
// the reader has to recognise a cut file by the count in done. The position must not lie behind
// the end, since the subtraction is unsigned.
uint16_t ReadMemory(void* context, uint8_t* buffer, uint32_t count, uint32_t* done) {
    Memory* m = static_cast<Memory*>(context);
    size_t n = std::min<size_t>(count, m->file->size() - m->at);
    std::memcpy(buffer, m->file->data() + m->at, n);
    m->at += n;
    *done = static_cast<uint32_t>(n);
    return 0;
}

uint16_t WriteMemory(void* context, const uint8_t* bytes, uint32_t count) {
    Memory* m = static_cast<Memory*>(context);
    m->out->insert(m->out->end(), bytes, bytes + count);
    return 0;
}

// Reads the header from the file's first bytes and expands the rest, as the
// tool does.
Expanded Expand(const std::vector<uint8_t>& file) {
    Expanded e;
    PackedFault fault;
    // The header reader gets no more than PACKED_HEADER_MAX bytes, even of a large file, and so
    // must find its fields within them.
    e.header =
        ReadPackedHeader(file.data(), std::min(file.size(), PACKED_HEADER_MAX), &e.fields, &fault);
    e.fault = fault.text;
    if (e.header != 0)
        return e;
    // Reading starts at the attribute block, or where it would be; the bytes before it were
    // already handled as the header.
    Memory m{&file, e.fields.attributeOffset, &e.bytes};
    e.named = ReadPackedAttributes(e.fields, PackedSource{&m, ReadMemory}, &e.attributes, &fault);
    e.fault = fault.text;
    if (e.named != 0)
        return e;
    // Nothing moves the position to the data here. Expansion goes on where the attribute stage
    // stopped, so that stage has to run first, even for a file without a block, and must consume
    // exactly the block.
    e.data = ExpandPackedData(e.fields, PackedSource{&m, ReadMemory}, PackedSink{&m, WriteMemory},
                              &fault);
    e.fault = fault.text;
    return e;
}

} // namespace

TEST(PackedFormat, ExpandsWhatTheWriterPacksInBothVariantsAndMethods) {
    // storedPath goes into the file, and storedName is the part behind the last backslash that the
    // reader must give back. The longest path is 246 + 1 + 12 = 259 characters, the limit that the
    // damage test below exceeds.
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
        // Past several of the reader's pieces, in and out.
        {"\\QRX\\BIG.DLL", PACKED_VARIANT_FFFF, PACKED_METHOD_DEFLATE, 2600000, "BIG.DLL"},
        {"\\QRX\\BIG.SYS", PACKED_VARIANT_FFFE, PACKED_METHOD_STORED, 2300000, "BIG.SYS"},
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
        fields.date = (15 << 9) | (6 << 5) | 30; // 1995-06-30
        // Hours, minutes and seconds in the packed DOS layout, with seconds counted in twos:
        // 13:45:10.
        fields.time = (13 << 11) | (45 << 5) | 5;
        // Two bits that must come back unchanged. The folder bit 0x10 is not among them, as the
        // reader refuses it.
        fields.attributes = 0x21;
        std::vector<uint8_t> content = Content(c.size);
        Expanded e = Expand(BuildPackedFile(fields, content));
        SCOPED_TRACE(c.storedPath);
        // Stops at a bad header, because the fields and bytes compared below would then mean
        // nothing.
        ASSERT_EQ(e.header, 0) << e.fault;
        EXPECT_EQ(e.data, 0) << e.fault;
        EXPECT_STREQ(e.fields.storedName, c.storedName);
        EXPECT_EQ(e.fields.size, c.size);
        EXPECT_EQ(e.fields.date, fields.date);
        EXPECT_EQ(e.fields.time, fields.time);
        EXPECT_EQ(e.fields.attributes, 0x21);
        EXPECT_TRUE(e.bytes == content);
    }
}

TEST(PackedFormat, AFileWithoutTheMagicIsNoPackedFile) {
    // The first two texts are too short to hold the magic and must still count as having none, not
    // as cut files. The last has its two bytes in the wrong order: 0x96A5 is stored low byte
    // first, as A5 96.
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
    PackedFileFields deflated = stored;
    deflated.method = PACKED_METHOD_DEFLATE;
    const std::vector<uint8_t> content = Content(100000);
    // The CRC-32 lies at p, the data length at p + 4 and, as these files have no attribute block,
    // the data at p + 8.
    const size_t p = PackedPathEnd(stored); // the same for both methods
    using Damage = std::function<void(std::vector<uint8_t>*)>;
    // Each row damages one thing and names the return code and a part of the fault text. The text
    // matters because many rows share UNP_BAD_FORMAT, and without it a row could pass through some
    // other check.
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
        {"byte behind deflated data", &deflated, [](auto* f) { f->push_back(0); }, UNP_BAD_FORMAT,
         "bytes follow"},
        {"empty path", &stored, [](auto* f) { Put8(f, PACKED_PATH_AT_FFFF, 0); }, UNP_BAD_FORMAT,
         "empty"},
        {"path without its zero", &stored,
         [](auto* f) {
             // The 400 letters still fit into 600 bytes, so the reader meets the length limit
             // before the end of the file, which would be a different fault.
             f->resize(600);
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
             // The length field is made to agree with the shorter file. Otherwise the reader would
             // report missing bytes, and the inflating code would not be what finds the early end.
             Put32(f, p + 4, static_cast<uint32_t>(f->size() - p - 8));
         },
         UNP_BAD_FORMAT, "ends early"},
        {"deflate with a tail", &deflated,
         [&](auto* f) {
             f->push_back(0);
             // Counts the added byte as data, unlike the row "byte behind deflated data", so it is
             // the deflate stream that ends too soon and not the data.
             Put32(f, p + 4, static_cast<uint32_t>(f->size() - p - 8));
         },
         UNP_BAD_FORMAT, "goes on behind"},
    };
    for (const Case& c : cases) {
        // A new file for each row, so damage does not add up.
        std::vector<uint8_t> file = BuildPackedFile(*c.fields, content);
        c.damage(&file);
        Expanded e = Expand(file);
        // The attribute stage is left out because these files carry no block.
        uint16_t rc = e.header ? e.header : e.data;
        EXPECT_EQ(rc, c.rc) << c.what << ": " << e.fault;
        EXPECT_NE(e.fault.find(c.fault), std::string::npos) << c.what << ": " << e.fault;
        // Some bytes may have reached the sink before a fault is found, for example with a wrong
        // CRC, so this is an upper limit and not a demand for no output.
        EXPECT_LE(e.bytes.size(), content.size()) << c.what;
    }
}

TEST(PackedFormat, CarriesExtendedAttributesInFrontOfTheData) {
    const std::vector<uint8_t> content = Content(90000);
    // The explicit length keeps the zero at the end as part of the value: 8 characters and the
    // zero make 9 bytes.
    const std::string version("COMP:3.0\0", 9);
    // Starts with a zero byte, so without the length the value would be empty.
    const std::string binary("\x00\x01\xFF", 3);
    for (uint16_t variant : {PACKED_VARIANT_FFFF, PACKED_VARIANT_FFFE})
        for (uint8_t method : {PACKED_METHOD_STORED, PACKED_METHOD_DEFLATE}) {
            PackedFileFields fields;
            fields.storedPath = "\\QRX\\DLL\\DISPLAY.DLL";
            fields.variant = variant;
            fields.method = method;
            // The third name has 255 characters, the most its one-byte length can express, and its
            // value brings the block close to the limit of 65536 bytes. Entries without a third
            // member take the default flags, which the check at p + 18 expects to be written as
            // 0x80.
            fields.extendedAttributes = {{".VERSION", version},
                                         {"KVT.FILENAME", std::string("DISPLAY\0", 8)},
                                         {std::string(255, 'N'), std::string(65000, 'v'), 0},
                                         {".ICON", binary, 0}};
            std::vector<uint8_t> file = BuildPackedFile(fields, content);
            SCOPED_TRACE(std::to_string(variant) + "/" + std::to_string(method));
            // The block's fields at their offsets.
            const size_t p = PackedPathEnd(fields);
            // The block begins behind the data length with its count at p + 8 (2 bytes), the
            // length of the entries at p + 10 (4 bytes) and their CRC-32 at p + 14. The entries
            // start at p + 18.
            ASSERT_EQ(file[PACKED_FLAGS_AT], PACKED_HAS_ATTRIBUTES);
            EXPECT_EQ(file[p + 8] | file[p + 9] << 8, 4);
            // Four bytes in front of each of the four entries, then the lengths of each name and
            // value: 65316 in all.
            const size_t entries = 4 * 4 + 8 + 9 + 12 + 8 + 255 + 65000 + 5 + 3;
            EXPECT_EQ(static_cast<size_t>(file[p + 10] | file[p + 11] << 8 | file[p + 12] << 16),
                      entries);
            // The first entry: flags, one byte for the name's length, two for the value's length
            // at p + 20, then the name at p + 22 and the value right behind it.
            EXPECT_EQ(file[p + 18], 0x80);
            EXPECT_EQ(file[p + 19], 8);
            EXPECT_EQ(std::string(file.begin() + p + 22, file.begin() + p + 30), ".VERSION");

            Expanded e = Expand(file);
            ASSERT_EQ(e.header, 0) << e.fault;
            ASSERT_EQ(e.named, 0) << e.fault;
            EXPECT_EQ(e.data, 0) << e.fault;
            // The 18 bytes are the CRC and length of the data (8) and the fields of the block
            // (10).
            EXPECT_EQ(e.fields.dataOffset, p + 18 + entries);
            EXPECT_STREQ(e.fields.storedName, "DISPLAY.DLL");
            EXPECT_TRUE(e.bytes == content);
            ASSERT_EQ(e.attributes.size(), 4u);
            // The order in the file must be kept, as the attributes are compared by position.
            for (size_t i = 0; i < 4; ++i) {
                EXPECT_EQ(e.attributes[i].name, fields.extendedAttributes[i].name);
                EXPECT_EQ(e.attributes[i].value, fields.extendedAttributes[i].value);
                EXPECT_EQ(e.attributes[i].flags, fields.extendedAttributes[i].flags);
            }
        }
}

// A file as written before the block existed, laid out by offsets alone:
// byte 14 zero, the data right behind the CRC and the length.
TEST(PackedFormat, AFileWithoutTheBlockStillReads) {
    // Uses plain numbers instead of the writer and the PACKED_ offsets, so a change made to both
    // writer and reader cannot hide that older files no longer read. The vector starts empty and
    // grows with each Put.
    std::vector<uint8_t> file;
    Put16(&file, 0, 0x96A5);
    Put16(&file, 2, 0xFFFF);
    Put32(&file, 4, 6);
    Put16(&file, 8, (15 << 9) | (6 << 5) | 30);
    Put16(&file, 10, 0);
    Put8(&file, 12, 0x01);
    Put8(&file, 13, 0); // stored
    Put8(&file, 14, 0);
    // The 11 characters and the zero fill bytes 15 to 26, which puts the CRC at 27, the length at
    // 31 and the data at 35.
    PutText(&file, 15, 12, "\\KERNEL.SYS"); // and its zero
    Put32(&file, 27, 0x5DD29AAB);           // CRC-32 of "kernel"
    Put32(&file, 31, 6);
    PutText(&file, 35, 6, "kernel");
    Expanded e = Expand(file);
    ASSERT_EQ(e.header, 0) << e.fault;
    // A missing block is no fault: the attribute stage succeeds with an empty list.
    EXPECT_EQ(e.named, 0) << e.fault;
    EXPECT_EQ(e.data, 0) << e.fault;
    EXPECT_TRUE(e.attributes.empty());
    EXPECT_EQ(e.fields.dataOffset, 35u);
    EXPECT_EQ(std::string(e.bytes.begin(), e.bytes.end()), "kernel");
    EXPECT_EQ(e.fields.attributes, 0x01);
}

TEST(PackedFormat, RefusesADamagedAttributeBlockWithTheFaultNamed) {
    PackedFileFields fields;
    fields.storedPath = "FILE.DLL";
    fields.method = PACKED_METHOD_STORED;
    fields.extendedAttributes = {{".VERSION", std::string("COMP:3.0\0", 9)},
                                 {"KVT.FILENAME", "FILE"}};
    const std::vector<uint8_t> content = Content(5000);
    const size_t p = PackedPathEnd(fields);
    // Offsets worked out by hand from the names and values above: an entry is 4 bytes, its name
    // and its value. The first takes 4 + 8 + 9 = 21 bytes and the second 4 + 12 + 4 = 20. Whoever
    // changes the attributes has to change these sums too.
    const size_t entries = p + 18;             // the first entry
    const size_t second = entries + 4 + 8 + 9; // the second entry
    const size_t dataAt = second + 4 + 12 + 4; // behind the block
    // Damages the entries and writes their CRC-32 anew, so that the entry
    // check, not the CRC, must find the fault.
    auto resealed = [&](std::function<void(std::vector<uint8_t>*)> damage) {
        return [=](std::vector<uint8_t>* f) {
            damage(f);
            // Two of the four length bytes are enough, because the block here is just 41 bytes
            // long.
            uint32_t length = (*f)[p + 10] | (*f)[p + 11] << 8;
            Put32(f, p + 14, static_cast<uint32_t>(crc32(0, f->data() + entries, length)));
        };
    };
    using Damage = std::function<void(std::vector<uint8_t>*)>;
    struct Case {
        const char* what;
        Damage damage;
        uint16_t rc;
        const char* fault;
    } cases[] = {
        {"value byte", [&](auto* f) { (*f)[entries + 14] ^= 1; }, UNP_BAD_CRC, "attribute block"},
        {"block CRC", [&](auto* f) { Put32(f, p + 14, 7); }, UNP_BAD_CRC, "00000007"},
        {"count of zero", [&](auto* f) { Put16(f, p + 8, 0); }, UNP_BAD_FORMAT, "is empty"},
        {"count of three", resealed([&](auto* f) { Put16(f, p + 8, 3); }), UNP_BAD_FORMAT,
         "ends inside attribute 3"},
        {"count of one", resealed([&](auto* f) { Put16(f, p + 8, 1); }), UNP_BAD_FORMAT,
         "bytes follow its 1 attributes"},
        {"length beyond 64 KiB", [&](auto* f) { Put32(f, p + 10, 65537); }, UNP_BAD_FORMAT,
         "more than 65536"},
        {"length beyond the file", [&](auto* f) { Put32(f, p + 10, 60000); }, UNP_BAD_FORMAT,
         "ends inside its attribute block"},
        {"flag 01", resealed([&](auto* f) { Put8(f, second, 0x01); }), UNP_BAD_FORMAT,
         "attribute 2 has the flag 01"},
        {"empty value", resealed([&](auto* f) {
             // The name grows from 12 to 16 bytes as the value shrinks from 4 to 0, so the entry
             // keeps its 20 bytes and the empty value is the one thing wrong.
             Put16(f, second + 2, 0);
             Put8(f, second + 1, 16); // the name takes the value's bytes
         }),
         UNP_BAD_FORMAT, "empty name or value"},
        {"value past the block", resealed([&](auto* f) { Put16(f, second + 2, 5); }),
         UNP_BAD_FORMAT, "ends inside attribute 2"},
        {"private name", resealed([&](auto* f) { PutText(f, second + 4, 4, "qrx."); }),
         UNP_BAD_FORMAT, "no attribute can have"},
        {"control character", resealed([&](auto* f) { Put8(f, second + 6, 0x09); }), UNP_BAD_FORMAT,
         "no attribute can have"},
        {"the same name twice", resealed([&](auto* f) {
             // Lower case on purpose: it must count as the same name as ".VERSION". The name
             // shrinks to 8 bytes and the four zeros join "FILE" as a value of 8, so the entry
             // still takes 4 + 8 + 8 = 20 bytes and ends with the block.
             PutText(f, second + 4, 12, ".version\0\0\0\0");
             Put8(f, second + 1, 8);
             Put16(f, second + 2, 8);
         }),
         UNP_BAD_FORMAT, "name of an earlier one"},
        {"cut in the block's fields", [&](auto* f) { f->resize(p + 16); }, UNP_BAD_FORMAT,
         "inside its header"},
        {"cut in the entries", [&](auto* f) { f->resize(second); }, UNP_BAD_FORMAT,
         "ends inside its attribute block"},
        {"data length", [&](auto* f) { Put32(f, p + 4, 4999); }, UNP_BAD_FORMAT,
         "stored in 4999 bytes"},
    };
    // Proves the offsets above against the writer before any row uses them. If the layout moved,
    // the rows would damage the wrong bytes and report misleading faults.
    ASSERT_EQ(BuildPackedFile(fields, content).size(), dataAt + content.size());
    for (const Case& c : cases) {
        std::vector<uint8_t> file = BuildPackedFile(fields, content);
        c.damage(&file);
        Expanded e = Expand(file);
        // The first stage that failed, in the order Expand runs them.
        uint16_t rc = e.header ? e.header : e.named ? e.named : e.data;
        EXPECT_EQ(rc, c.rc) << c.what << ": " << e.fault;
        EXPECT_NE(e.fault.find(c.fault), std::string::npos) << c.what << ": " << e.fault;
        // Attributes come all or not at all: even where the first entry is sound and the second is
        // not, none may be handed out. This also holds for the last row, whose fault lies in the
        // data length and not in the block.
        EXPECT_TRUE(e.attributes.empty()) << c.what;
    }
}
