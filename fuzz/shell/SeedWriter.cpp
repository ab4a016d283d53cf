// Writes the seed inputs of the help library target into
// <folder>/help_library, laid out from the library file's byte layout
// (docs/help-library.md) rather than by the library's own writer; and the
// PNG reader's into <folder>/png, laid out from the PNG chunk layout
// (signature, IHDR, IDAT of zlib-compressed filtered rows, IEND).

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

struct PanelSeed {
    uint16_t id;
    uint32_t title; // pool offsets
    uint32_t text;
};

struct IndexSeed {
    uint32_t text;
    uint16_t panel;
};

struct LibrarySeed {
    const char* name;
    std::string pool; // zero-terminated texts back to back
    uint32_t title;
    uint16_t usingPanel;
    std::vector<PanelSeed> panels;
    std::vector<IndexSeed> index;
};

void Put(std::vector<uint8_t>& out, size_t at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out[at + size_t(i)] = uint8_t(value >> (8 * i));
}

std::vector<uint8_t> Build(const LibrarySeed& seed) {
    size_t poolStart = 32 + 12 * seed.panels.size() + 8 * seed.index.size();
    std::vector<uint8_t> out(poolStart, 0);
    const char magic[8] = {'T', 'D', 'K', 'H', 'E', 'L', 'P', 0x1A};
    for (size_t i = 0; i < 8; ++i)
        out[i] = uint8_t(magic[i]);
    Put(out, 8, 1, 2);
    Put(out, 10, uint32_t(seed.panels.size()), 2);
    Put(out, 12, uint32_t(seed.index.size()), 2);
    Put(out, 16, seed.title, 4);
    Put(out, 20, uint32_t(poolStart), 4);
    Put(out, 24, uint32_t(seed.pool.size()), 4);
    Put(out, 28, seed.usingPanel, 2);
    size_t at = 32;
    for (const PanelSeed& panel : seed.panels) {
        Put(out, at, panel.id, 2);
        Put(out, at + 4, panel.title, 4);
        Put(out, at + 8, panel.text, 4);
        at += 12;
    }
    for (const IndexSeed& entry : seed.index) {
        Put(out, at, entry.text, 4);
        Put(out, at + 4, entry.panel, 2);
        at += 8;
    }
    out.insert(out.end(), seed.pool.begin(), seed.pool.end());
    return out;
}

const std::string POOL("Help\0Main window\0The products.\n\nSelect them.\0Using help\0", 56);

const LibrarySeed SEEDS[] = {
    // Panels 500 and 20, an index entry, 20 as the using-help panel; the
    // index shares the title text of panel 500.
    {"two-panels", POOL, 0, 20, {{20, 45, 5}, {500, 5, 17}}, {{5, 500}}},
    {"no-panels", std::string("\0", 1), 0, 0, {}, {}},
};

struct PngSeed {
    const char* name;
    uint32_t width;
    uint32_t height;
    uint8_t bitDepth;
    uint8_t colourType; // 0 grey, 2 RGB, 3 palette, 6 RGBA
    uint8_t interlace;
    std::vector<uint8_t> rows; // filtered rows, each led by its filter byte
    std::vector<uint8_t> palette = {};
};

void PutBigEndian(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}

void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    PutBigEndian(out, uint32_t(data.size()));
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0, out.data() + start, uInt(out.size() - start));
    PutBigEndian(out, uint32_t(crc));
}

std::vector<uint8_t> BuildPng(const PngSeed& seed) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBigEndian(header, seed.width);
    PutBigEndian(header, seed.height);
    header.insert(header.end(), {seed.bitDepth, seed.colourType, 0, 0, seed.interlace});
    Chunk(out, "IHDR", header);
    if (!seed.palette.empty())
        Chunk(out, "PLTE", seed.palette);
    uLongf packedSize = compressBound(uLong(seed.rows.size()));
    std::vector<uint8_t> packed(packedSize);
    compress(packed.data(), &packedSize, seed.rows.data(), uLong(seed.rows.size()));
    packed.resize(packedSize);
    Chunk(out, "IDAT", packed);
    Chunk(out, "IEND", {});
    return out;
}

const PngSeed PNG_SEEDS[] = {
    // 2 x 2 RGBA: red, clear green, blue, half-clear white.
    {"rgba-2x2",
     2,
     2,
     8,
     6,
     0,
     {0, 255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 127}},
    // 3 x 1 RGB with the Sub filter.
    {"rgb-sub", 3, 1, 8, 2, 0, {1, 10, 20, 30, 5, 5, 5, 250, 250, 250}},
    // 4 x 2 grey of 1 bit a pel.
    {"grey-1bit", 4, 2, 1, 0, 0, {0, 0xA0, 0, 0x50}},
    // 2 x 1 of a two-colour palette.
    {"palette", 2, 1, 8, 3, 0, {0, 0, 1}, {0, 0, 0, 255, 255, 0}},
    // 1 x 1 interlaced RGB.
    {"interlaced", 1, 1, 8, 2, 1, {0, 1, 2, 3}},
};

bool WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    std::filesystem::path folder = std::filesystem::path(argv[1]) / "help_library";
    std::filesystem::create_directories(folder);
    bool ok = true;
    for (const LibrarySeed& seed : SEEDS) {
        std::vector<uint8_t> bytes = Build(seed);
        std::ofstream out(folder / seed.name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        ok = static_cast<bool>(out) && ok;
    }
    std::filesystem::path pngs = std::filesystem::path(argv[1]) / "png";
    std::filesystem::create_directories(pngs);
    for (const PngSeed& seed : PNG_SEEDS)
        ok = WriteFile(pngs / seed.name, BuildPng(seed)) && ok;
    return ok ? 0 : 1;
}
