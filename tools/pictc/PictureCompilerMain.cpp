// tendrak-pictc cpp OUTPUT FUNCTION SOURCE...
// tendrak-pictc png FOLDER SCALE SOURCE...
// tendrak-pictc --help | --version
//
// Turns picture sources (docs/pictures.md) into a C++ file whose FUNCTION
// (ModuleHandle) registers them as bitmap and pointer resources, or into
// PNG files (FOLDER/NAME.png for NAME.pic, each pel SCALE times, clear pels
// in the dialog background) to look at. Exit status 0 on success, 1 with
// one line on standard error otherwise, 2 for a bad command line.

#include "base/ProgramOptions.h"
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

// Keeps the pictures in the order of their paths, which WritePngs needs to pair pictures[i] with
// paths[i]. The first source that fails ends the reading with one line on standard error; main
// then writes nothing.
bool ReadPictures(const std::vector<std::string>& paths, std::vector<Picture>* pictures) {
    std::set<std::pair<PictureKind, uint16_t>> seen;
    for (const std::string& path : paths) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "%s: cannot be opened\n", path.c_str());
            return false;
        }
        std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Picture picture;
        std::string error;
        if (!ParsePictureSource(source, &picture, &error)) {
            // The parser's text begins with the line number, so the message reads PATH:LINE: what.
            std::fprintf(stderr, "%s:%s\n", path.c_str(), error.c_str());
            return false;
        }
        // The kind is part of the key: bitmap 5 and pointer 5 may stand side by side, but a second
        // bitmap 5 is refused. It would also define the same constants twice in the generated C++.
        if (!seen.emplace(picture.kind, picture.id).second) {
            std::fprintf(stderr, "%s: %s %u is given twice\n", path.c_str(),
                         picture.kind == PictureKind::Bitmap ? "bitmap" : "pointer",
                         unsigned(picture.id));
            return false;
        }
        pictures->push_back(std::move(picture));
    }
    return true;
}

// The constant's name in the generated file, such as kBitmap12 for bitmap 12. It is unique because
// ReadPictures refuses a repeated kind and id.
std::string Name(const Picture& picture) {
    return std::string(picture.kind == PictureKind::Bitmap ? "kBitmap" : "kPointer") +
           std::to_string(picture.id);
}

// Writes the pel array of each picture, then the resource that points to it, and last the function
// that registers them, so that every name is declared before its use. The data lies at namespace
// scope and so outlives the call that registers it.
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
            // Eight pels go on a line: indexes 0, 8, 16 and so on start a new one. The comma after
            // the last pel is allowed in an initializer.
            out << (i % 8 == 0 ? "\n    " : " ") << hex << ",";
        }
        out << "\n};\nconst qrx::BitmapResource " << Name(p) << " = {" << p.width << ", "
            << p.height << ", " << Name(p) << "Pels, nullptr};\n";
    }
    out << "\n} // namespace\n\nbool " << function
        << "(qrx::ModuleHandle module) {\n    bool all = true;\n";
    // In the generated lines the call stands before "&& all", so one failed registration does not
    // keep the later ones from being tried.
    for (const Picture& p : pictures)
        out << "    all = qrx::Add"
            << (p.kind == PictureKind::Bitmap ? "BitmapResource" : "PointerResource") << "(module, "
            << p.id << ", &" << Name(p) << ") && all;\n";
    out << "    return all;\n}\n";
    return out.str();
}

int WriteCpp(const std::string& output, const std::string& function,
             const std::vector<Picture>& pictures) {
    std::string text = CppText(pictures, function);
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    // The flush brings out errors of buffered bytes while they can still be reported; the
    // destructor would drop them.
    if (!out || !out.write(text.data(), std::streamsize(text.size())) || !out.flush()) {
        std::fprintf(stderr, "%s: cannot be written\n", output.c_str());
        return 1;
    }
    return 0;
}

// Enlarges by repeating pels. The scale must be at least 1, since it divides below; main admits 1
// to 16.
int WritePngs(const std::string& folder, int scale, const std::vector<std::string>& paths,
              const std::vector<Picture>& pictures) {
    for (size_t i = 0; i < pictures.size(); ++i) {
        const Picture& p = pictures[i];
        std::vector<uint32_t> pels(size_t(p.width) * size_t(p.height) * size_t(scale * scale));
        for (int32_t y = 0; y < p.height * scale; ++y)
            for (int32_t x = 0; x < p.width * scale; ++x) {
                // Whole division maps a block of output pels to one source pel: at scale 3,
                // columns 3 to 5 all read column 1.
                uint32_t pel = p.pixels[size_t(y / scale) * size_t(p.width) + size_t(x / scale)];
                pels[size_t(y) * size_t(p.width * scale) + size_t(x)] =
                    pel == PICTURE_CLEAR ? kPreviewBackground : pel;
            }
        // Only the stem of the source path is kept: folder "out" and source "art/ok.pic" give
        // "out/ok.png".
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
    CLI::App app("Turns picture sources into a C++ file that registers them as resources, or "
                 "into PNG files to look at.\n",
                 "tendrak-pictc");
    AddProgramOptions(app);
    // No command is let through here so that the check after parsing can answer it with a usage
    // error. At most one is allowed, which lets both commands share the sources vector.
    app.require_subcommand(0, 1);
    std::string output, function, folder;
    int scale = 0;
    std::vector<std::string> sources;
    CLI::App* cpp = app.add_subcommand("cpp", "write OUTPUT, a C++ file whose FUNCTION "
                                              "(ModuleHandle) registers the pictures");
    cpp->add_option("OUTPUT", output, "the C++ file to write")->required();
    cpp->add_option("FUNCTION", function, "the name of its function")->required();
    cpp->add_option("SOURCE", sources, "the picture sources")->required();
    CLI::App* png = app.add_subcommand("png", "write FOLDER/NAME.png for each NAME.pic");
    png->add_option("FOLDER", folder, "the folder to write into")->required();
    png->add_option("SCALE", scale, "pels per picture pel, 1 to 16")
        ->required()
        ->check(CLI::Range(1, 16));
    png->add_option("SOURCE", sources, "the picture sources")->required();
    app.footer("\nExit status: 0 done, 1 a source that does not read or a file that cannot be "
               "written (one line on standard error), 2 a bad command line.");
    // A negative status means go on; anything else is the exit status.
    if (int status = ParseProgramOptions(app, argc, argv); status >= 0)
        return status;
    if (!cpp->parsed() && !png->parsed())
        return UsageError(app, "no command given (cpp or png)");
    std::vector<Picture> pictures;
    // Every source is read before any output is opened, so a bad one leaves earlier output
    // untouched.
    if (!ReadPictures(sources, &pictures))
        return 1;
    if (cpp->parsed())
        return WriteCpp(output, function, pictures);
    return WritePngs(folder, scale, sources, pictures);
}
