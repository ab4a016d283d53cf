// Writes the seed inputs of the help library target into
// <folder>/help_library, laid out from the library file's byte layout
// (docs/help-library.md) rather than by the library's own writer.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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
    return ok ? 0 : 1;
}
