// tendrak-pictc cpp OUTPUT FUNCTION SOURCE...
// tendrak-pictc png FOLDER SCALE SOURCE...
//
// Turns picture sources (docs/pictures.md) into a C++ file whose FUNCTION
// (ModuleHandle) registers them as bitmap and pointer resources, or into
// PNG files (FOLDER/NAME.png for NAME.pic, each pel SCALE times, clear pels
// in the dialog background) to look at. Exit status 0 on success, 1 with
// one line on standard error otherwise.

#include "platform/shell/Shell.h"
#include "tools/pictc/PictureSource.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <utility>

namespace {

// What a clear pel looks like in a PNG: the dialogs' background.
constexpr uint32_t kPreviewBackground = 0xD6D6D6;

// Parses one picture per path, in the order given, and stops at the first that fails. On true,
// pictures[i] comes from paths[i], which WritePngs relies on when it names its files.
bool ReadPictures(int count, char** paths, std::vector<Picture>* pictures) {
    std::set<std::pair<PictureKind, uint16_t>> seen;
    for (int i = 0; i < count; ++i) {
        std::ifstream in(paths[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "%s: cannot be opened\n", paths[i]);
            return false;
        }
        std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Picture picture;
        std::string error;
        if (!ParsePictureSource(source, &picture, &error)) {
            std::fprintf(stderr, "%s:%s\n", paths[i], error.c_str());
            return false;
        }
        // Kind and id must be unique together: bitmap 5 and pointer 5 may stand side by side, but
        // two bitmaps 5 would give CppText two constants of the same name.
        if (!seen.emplace(picture.kind, picture.id).second) {
            std::fprintf(stderr, "%s: %s %u is given twice\n", paths[i],
                         picture.kind == PictureKind::Bitmap ? "bitmap" : "pointer",
                         unsigned(picture.id));
            return false;
        }
        pictures->push_back(std::move(picture));
    }
    return true;
}

std::string Name(const Picture& picture) {
    return std::string(picture.kind == PictureKind::Bitmap ? "kBitmap" : "kPointer") +
           std::to_string(picture.id);
}

// Builds the whole text in memory: first the constants in an unnamed namespace, then the function
// that registers them. `function` goes into the text unchanged, so it must be a valid C++ function
// name.
std::string CppText(const std::vector<Picture>& pictures, const std::string& function) {
    std::ostringstream out;
    out << "// Written by tendrak-pictc from the picture sources; edit those, not this file.\n\n"
           "#include \"platform/shell/Resources.h\"\n\n"
           "#include <cstdint>\n\n"
           "namespace {\n";
    char hex[16];
    for (const Picture& p : pictures) {
        out << "\nconst uint32_t " << Name(p) << "Pels[] = {";
        for (size_t i = 0; i < p.pixels.size(); ++i) {
            std::snprintf(hex, sizeof hex, "0x%08X", unsigned(p.pixels[i]));
            // Eight pels go on a line. The comma after the last one is legal in an initializer,
            // and a parsed picture has at least one pel, so the array is never empty.
            out << (i % 8 == 0 ? "\n    " : " ") << hex << ",";
        }
        out << "\n};\nconst qrx::BitmapResource " << Name(p) << " = {" << p.width << ", "
            << p.height << ", " << Name(p) << "Pels, nullptr};\n";
    }
    out << "\n} // namespace\n\nbool " << function
        << "(qrx::ModuleHandle module) {\n    bool all = true;\n";
    // The generated call stands before "&& all", so a resource is still registered after an
    // earlier one failed, while the result stays false.
    for (const Picture& p : pictures)
        out << "    all = qrx::Add"
            << (p.kind == PictureKind::Bitmap ? "BitmapResource" : "PointerResource") << "(module, "
            << p.id << ", &" << Name(p) << ") && all;\n";
    out << "    return all;\n}\n";
    return out.str();
}

int WriteCpp(const char* output, const std::string& function,
             const std::vector<Picture>& pictures) {
    std::string text = CppText(pictures, function);
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    // The flush makes errors of buffered bytes show here, while they can still be reported.
    if (!out || !out.write(text.data(), std::streamsize(text.size())) || !out.flush()) {
        std::fprintf(stderr, "%s: cannot be written\n", output);
        return 1;
    }
    return 0;
}

// Writes the pictures one after another; a failure ends the run with the earlier PNGs already on
// disk.
int WritePngs(const std::string& folder, int scale, char** paths,
              const std::vector<Picture>& pictures) {
    for (size_t i = 0; i < pictures.size(); ++i) {
        const Picture& p = pictures[i];
        std::vector<uint32_t> pels(size_t(p.width) * size_t(p.height) * size_t(scale * scale));
        for (int32_t y = 0; y < p.height * scale; ++y)
            for (int32_t x = 0; x < p.width * scale; ++x) {
                // Integer division leads each output pel back to its source. With width 4 and
                // scale 3, output x 7, y 4 takes source x 2, y 1, that is pixels[1 * 4 + 2], and
                // lands at 4 * 12 + 7 = 55.
                uint32_t pel = p.pixels[size_t(y / scale) * size_t(p.width) + size_t(x / scale)];
                pels[size_t(y) * size_t(p.width * scale) + size_t(x)] =
                    pel == PICTURE_CLEAR ? kPreviewBackground : pel;
            }
        std::string path = folder + "/" + std::filesystem::path(paths[i]).stem().string() + ".png";
        std::string error;
        if (!qrx::WritePng(path, p.width * scale, p.height * scale, pels, &error)) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (argc < 5 || (mode != "cpp" && mode != "png")) {
        std::fprintf(stderr, "usage: tendrak-pictc cpp OUTPUT FUNCTION SOURCE...\n"
                             "       tendrak-pictc png FOLDER SCALE SOURCE...\n");
        return 1;
    }
    std::vector<Picture> pictures;
    // Every source is parsed before an output is opened, so a bad source leaves an earlier output
    // as it was.
    if (!ReadPictures(argc - 4, argv + 4, &pictures))
        return 1;
    if (mode == "cpp")
        return WriteCpp(argv[2], argv[3], pictures);
    int scale = std::atoi(argv[3]);
    // atoi gives 0 for a word that does not begin with a number, and the range refuses it. The
    // upper bound keeps a side within 512 * 16 = 8192 pels, so the int products in WritePngs
    // cannot overflow.
    if (scale < 1 || scale > 16) {
        std::fprintf(stderr, "SCALE is a number from 1 to 16\n");
        return 1;
    }
    return WritePngs(argv[2], scale, argv + 4, pictures);
}
