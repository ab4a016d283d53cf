// tendrak-mkpkg: the package builder (docs/tendrak-mkpkg.md).
//
//   tendrak-mkpkg build MANIFEST OUTPUT [--diskettes CAPACITY] [--unpack FILE]
//                 [--tool FILE] [--help-library FILE] [--cmd FILE]
//   tendrak-mkpkg level [DESCRIPTION] OUTPUT [--title TEXT] [--level LEVEL] ...
//   tendrak-mkpkg levels
//   tendrak-mkpkg --help

#include "platform/kernel/Machine.h"
#include "tools/mkpkg/LevelDescription.h"
#include "tools/mkpkg/LevelListing.h"
#include "tools/mkpkg/Manifest.h"
#include "tools/mkpkg/PackageBuilder.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int EXIT_USAGE = 2;

const char* const usage =
    "usage: tendrak-mkpkg build MANIFEST OUTPUT [options]\n"
    "       tendrak-mkpkg level [DESCRIPTION] OUTPUT [options]\n"
    "       tendrak-mkpkg levels\n"
    "\n"
    "build    writes the service package that the TOML manifest MANIFEST describes\n"
    "         into the folder OUTPUT (which must not exist or be empty): one\n"
    "         directory tree, or with --diskettes a set of diskette folders\n"
    "         OUTPUT/disk1, OUTPUT/disk2, ... and the [drives.A] lines of a\n"
    "         machine description that holds them.\n"
    "  --diskettes CAPACITY  the bytes of one diskette: 1440K, 20M or a number\n"
    "  --unpack FILE         UNPACK.EXE    (default: tendrak-unpack beside this program)\n"
    "  --tool FILE           TENDRAK.EXE   (default: tendrak beside this program)\n"
    "  --help-library FILE   TENDRAK.HLP   (default: TENDRAK.HLP beside this program)\n"
    "  --cmd FILE            CMD.EXE       (default: tendrak-cmd beside this program)\n"
    "level    writes one SYSLEVEL file, the new host file OUTPUT, from the TOML\n"
    "         description DESCRIPTION and/or these options (an option replaces\n"
    "         the description's key):\n"
    "  --title TEXT  --component-id ID  --system-id N  --version N  --edition N\n"
    "  --revision N  --refresh N  --update-word N  --level LEVEL\n"
    "  --previous-level LEVEL  --directory TEXT (again for each directory)\n"
    "levels   lists the SYSLEVEL files of the machine QRX_MACHINE names: path,\n"
    "         title, version, component id, current and previous level and\n"
    "         directories.\n"
    "\n"
    "Exit status: 0 done, 1 a bad manifest or a file that cannot be read or\n"
    "written, 2 a bad command line. See docs/tendrak-mkpkg.md.\n";

int Usage(const std::string& complaint) {
    std::fprintf(stderr,
                 "tendrak-mkpkg: %s\nusage: tendrak-mkpkg build MANIFEST OUTPUT [options] | "
                 "level [DESCRIPTION] OUTPUT [options] | levels | --help\n",
                 complaint.c_str());
    return EXIT_USAGE;
}

std::string Beside(const char* name) {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return (ec ? fs::path(name) : self.parent_path() / name).string();
}

int Build(int argc, char** argv) {
    BuildOptions options;
    options.unpackTool = Beside("tendrak-unpack");
    options.tool = Beside("tendrak");
    options.helpLibrary = Beside("TENDRAK.HLP");
    options.commandProcessor = Beside("tendrak-cmd");
    std::string positional[2];
    int count = 0;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        bool valued = arg == "--diskettes" || arg == "--unpack" || arg == "--tool" ||
                      arg == "--help-library" || arg == "--cmd";
        if (valued) {
            if (i + 1 >= argc)
                return Usage(arg + " needs a value");
            std::string value = argv[++i];
            if (arg == "--diskettes") {
                uint64_t bytes = 0;
                if (!ParseCapacity(value, &bytes))
                    return Usage("--diskettes " + value + ": not a capacity such as 1440K or 20M");
                options.capacity = bytes;
            } else if (arg == "--unpack") {
                options.unpackTool = value;
            } else if (arg == "--tool") {
                options.tool = value;
            } else if (arg == "--help-library") {
                options.helpLibrary = value;
            } else {
                options.commandProcessor = value;
            }
        } else if (arg.rfind("--", 0) == 0) {
            return Usage(arg + ": unknown option");
        } else if (count < 2) {
            positional[count++] = arg;
        } else {
            return Usage(arg + ": one manifest and one output folder only");
        }
    }
    if (count != 2)
        return Usage("build needs a MANIFEST and an OUTPUT folder");
    options.output = positional[1];

    PackageManifest manifest;
    std::string error;
    if (!LoadManifest(positional[0], &manifest, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    BuiltPackage built;
    if (!BuildPackage(manifest, options, &built, &error)) {
        std::fprintf(stderr, "tendrak-mkpkg: %s\n", error.c_str());
        return 1;
    }
    if (!options.capacity) {
        std::printf("# \"%s\" level %s: a directory tree in %s\n", manifest.name.c_str(),
                    manifest.level.c_str(), built.folders[0].c_str());
        return 0;
    }
    std::printf("# \"%s\" level %s: %zu diskettes of %llu bytes\n", manifest.name.c_str(),
                manifest.level.c_str(), built.folders.size(),
                static_cast<unsigned long long>(*options.capacity));
    for (size_t i = 0; i < built.folders.size(); ++i)
        std::printf("#   diskette %zu (DISK %zu): %llu bytes used\n", i + 1, i,
                    static_cast<unsigned long long>(built.usage[i]));
    std::printf("%s", DriveMediaLines(built).c_str());
    return 0;
}

int Level(int argc, char** argv) {
    std::vector<LevelOption> options;
    std::string positional[2];
    int count = 0;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.rfind("--", 0) == 0) {
            if (!IsLevelOption(arg.substr(2)))
                return Usage(arg + ": unknown option");
            if (i + 1 >= argc)
                return Usage(arg + " needs a value");
            options.emplace_back(arg.substr(2), argv[++i]);
        } else if (count < 2) {
            positional[count++] = arg;
        } else {
            return Usage(arg + ": one description and one output file only");
        }
    }
    if (count == 0)
        return Usage("level needs an OUTPUT file");
    std::string description = count == 2 ? positional[0] : "";
    std::string output = positional[count - 1];

    LevelDescription level;
    std::string error;
    if (!LoadLevelDescription(description, options, &level, &error)) {
        // A fault of an option names the option; one of the file, the file.
        std::fprintf(stderr, "%s%s\n", error.rfind("--", 0) == 0 ? "tendrak-mkpkg: " : "",
                     error.c_str());
        return 1;
    }
    if (!WriteDescribedLevelFile(level, output, &error)) {
        std::fprintf(stderr, "tendrak-mkpkg: %s\n", error.c_str());
        return 1;
    }
    std::printf("# \"%s\" level %s: %s\n", level.level.title.c_str(),
                level.level.currentLevel.c_str(), output.c_str());
    return 0;
}

int Levels(int argc) {
    if (argc != 2)
        return Usage("levels takes no arguments");
    if (!qrx::StartMachine())
        return 1;
    std::string listing, error;
    int rc = ListLevelFiles(&listing, &error);
    std::printf("%s", listing.c_str());
    if (rc) {
        std::fprintf(stderr, "tendrak-mkpkg: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        std::printf("%s", usage);
        return 0;
    }
    if (argc >= 2 && !std::strcmp(argv[1], "build"))
        return Build(argc, argv);
    if (argc >= 2 && !std::strcmp(argv[1], "level"))
        return Level(argc, argv);
    if (argc >= 2 && !std::strcmp(argv[1], "levels"))
        return Levels(argc);
    return Usage(argc < 2 ? "no command given" : std::string(argv[1]) + ": unknown command");
}
