// Writes the seed inputs of the packed-file target into <folder>/packed,
// built by the packed format's writer, so that no opaque blob is kept.

#include "tools/unpack/PackedWriter.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The stream carries any failure forward: if the open fails, the write does nothing and the result
// is false. An existing seed is replaced, not appended to.
bool Write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::vector<uint8_t> Text(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    std::filesystem::path root = std::filesystem::path(argv[1]) / "packed";
    // The shifts pack year offset 14, month 11 and day 2 into one word, and 9:30 into the other.
    PackedFileFields deflated{.storedPath = "\\QRX\\DLL\\DISPLAY.DLL",
                              .date = (14 << 9) | (11 << 5) | 2,
                              .time = (9 << 11) | (30 << 5),
                              .attributes = 0x21};
    PackedFileFields stored = deflated;
    stored.method = PACKED_METHOD_STORED;
    stored.variant = PACKED_VARIANT_FFFE;
    stored.storedPath = "KERNEL.SYS";
    // 600 equal bytes followed by 14 varied ones give the input both a long repeat and a tail
    // without one.
    std::vector<uint8_t> content = Text(std::string(600, 'q') + "display driver");
    bool ok = Write(root / "deflated", BuildPackedFile(deflated, content));
    // Write stands before `&& ok` so that an earlier failure does not skip the remaining seeds.
    ok = Write(root / "stored", BuildPackedFile(stored, Text("kernel"))) && ok;
    ok = Write(root / "empty", BuildPackedFile(stored, {})) && ok;
    ok = Write(root / "plain", Text("MZ not packed")) && ok;
    PackedFileFields stamped = stored;
    // The length 9 keeps the zero after the eight characters; without it the string would end
    // before that zero.
    stamped.extendedAttributes = {{".VERSION", std::string("COMP:3.0\0", 9)},
                                  {"KVT.FILENAME", "KERNEL", 0}};
    ok = Write(root / "stamped", BuildPackedFile(stamped, Text("kernel"))) && ok;
    // Set only now, since `stored` and the first deflated seed were made from these fields without
    // attributes.
    deflated.extendedAttributes = {{".VERSION", std::string("COMP:2.0\0", 9)}};
    ok = Write(root / "stamped-deflated", BuildPackedFile(deflated, content)) && ok;
    return ok ? 0 : 1;
}
