// Writes the seed inputs of the stored attribute record target into
// <folder>/attribute-record: the text form and one record of each version
// as Samba lays them out, built from the byte offsets of its description.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

void Put(std::string* v, size_t at, uint64_t number, int bytes) {
    if (v->size() < at + static_cast<size_t>(bytes))
        v->resize(at + static_cast<size_t>(bytes), '\0');
    for (int i = 0; i < bytes; ++i)
        (*v)[at + static_cast<size_t>(i)] = static_cast<char>((number >> (8 * i)) & 0xFF);
}

// The text and its zero at 0, the version twice at `versionAt`, then the
// fields from `infoAt`: attributes at `attributesAt`, valid flags (versions
// 3 to 5) at 0, creation time at `createdAt`, `length` bytes in all.
struct Seed {
    const char* name;
    const char* text;
    uint16_t version;
    size_t versionAt, infoAt, length, attributesAt, createdAt;
    uint32_t attributes;
};

constexpr Seed SEEDS[] = {
    {"v1-folder", "0x10", 1, 6, 12, 40, 0, 24, 0x10},
    {"v2-hidden", "0x2", 2, 4, 8, 52, 4, 28, 0x02},
    {"v3-archive", "0x20", 3, 6, 12, 44, 4, 28, 0x20},
    {"v4-system", "0x4", 4, 4, 8, 24, 4, 16, 0x04},
    {"v5-samba", "", 5, 2, 8, 16, 4, 8, 0x27},
};

bool Write(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    std::filesystem::path folder = std::filesystem::path(argv[1]) / "attribute-record";
    bool ok = Write(folder / "text", "0x22");
    for (const Seed& s : SEEDS) {
        std::string v = s.text;
        v.resize(s.versionAt, '\0');
        Put(&v, s.versionAt, s.version, 2);
        Put(&v, s.versionAt + 2, s.version, 2);
        v.resize(s.infoAt + s.length, '\0');
        if (s.version >= 3)
            Put(&v, s.infoAt, 0x11, 4); // attributes and creation time valid
        Put(&v, s.infoAt + s.attributesAt, s.attributes, 4);
        Put(&v, s.infoAt + s.createdAt, 0x01DD938B2F645AFBull, 8);
        if (s.version == 2)
            v += std::string("note") + '\0';
        ok = Write(folder / s.name, v) && ok;
    }
    return ok ? 0 : 1;
}
