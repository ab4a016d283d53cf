// tendrak-mkpkg: the package builder (docs/tendrak-mkpkg.md).
//
//   tendrak-mkpkg build MANIFEST OUTPUT [--diskettes CAPACITY] [--unpack FILE]
//                 [--tool FILE] [--help-library FILE] [--cmd FILE]
//   tendrak-mkpkg level [DESCRIPTION] OUTPUT [--title TEXT] [--level LEVEL] ...
//   tendrak-mkpkg levels
//   tendrak-mkpkg --help | --version
//
// Each command is one Add...Command function that declares its command
// line and answers what runs it; main runs the one given.

#include "base/ProgramOptions.h"
#include "platform/kernel/Machine.h"
#include "tools/mkpkg/LevelDescription.h"
#include "tools/mkpkg/LevelListing.h"
#include "tools/mkpkg/Manifest.h"
#include "tools/mkpkg/PackageBuilder.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const footer =
    "\n"
    "  tendrak-mkpkg build MANIFEST OUTPUT [options]\n"
    "  tendrak-mkpkg level [DESCRIPTION] OUTPUT [options]\n"
    "  tendrak-mkpkg levels\n"
    "\n"
    "build    writes the service package that the TOML manifest MANIFEST describes\n"
    "         into the folder OUTPUT (which must not exist or be empty): one\n"
    "         directory tree, or with --diskettes a set of diskette folders\n"
    "         OUTPUT/disk1, OUTPUT/disk2, ... and the [drives.A] lines of a\n"
    "         machine description that holds them.\n"
    "level    writes one SYSLEVEL file, the new host file OUTPUT, from the TOML\n"
    "         description DESCRIPTION and/or its options (an option replaces the\n"
    "         description's key; --directory again for each directory).\n"
    "levels   lists the SYSLEVEL files of the machine QRX_MACHINE names: path,\n"
    "         title, version, component id, current and previous level and\n"
    "         directories.\n"
    "\n"
    "Exit status: 0 done, 1 a bad manifest or a file that cannot be read or\n"
    "written, 2 a bad command line. See tendrak-mkpkg(1).\n";

// A command: its part of the command line, and what runs it once parsed.
struct Command {
    // Points to a subcommand that the CLI::App owns, so a Command is of use only while that app
    // lives.
    const CLI::App* line;
    std::function<int()> run;
};

// `name` beside this program, or for the help library (which an installed
// system keeps in share/tendrak) there.
std::string Beside(const char* name) {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    // Without the link the bare name is returned, which is then looked up from the current folder.
    if (ec)
        return name;
    fs::path here = self.parent_path() / name;
    // For a program at /usr/bin/tendrak-mkpkg and the name TENDRAK.HLP this is
    // /usr/share/tendrak/TENDRAK.HLP, tried only when /usr/bin/TENDRAK.HLP does not exist.
    fs::path shared = self.parent_path().parent_path() / "share/tendrak" / name;
    if (!fs::exists(here, ec) && fs::exists(shared, ec))
        return shared.string();
    // With the file in neither place the path beside the program is returned all the same, so that
    // the error on reading it names a full path.
    return here.string();
}

// Loads the manifest, has the package written and then reports on standard output; errors go to
// standard error. The result is the exit status, 1 for either step that fails.
int Build(const std::string& manifestPath, const BuildOptions& options) {
    PackageManifest manifest;
    std::string error;
    if (!LoadManifest(manifestPath, &manifest, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    BuiltPackage built;
    if (!BuildPackage(manifest, options, &built, &error)) {
        std::fprintf(stderr, "tendrak-mkpkg: %s\n", error.c_str());
        return 1;
    }
    // A tree has exactly one folder and no usage figures, so it must leave before the diskette
    // report below, which reads one usage entry for each folder.
    if (!options.capacity) {
        std::printf("# \"%s\" level %s: a directory tree in %s\n", manifest.name.c_str(),
                    manifest.level.c_str(), built.folders[0].c_str());
        return 0;
    }
    // The report lines start with # so that, together with the [drives.A] lines printed last, the
    // whole output is valid TOML and can go into a machine description as it is.
    std::printf("# \"%s\" level %s: %zu diskettes of %llu bytes\n", manifest.name.c_str(),
                manifest.level.c_str(), built.folders.size(),
                static_cast<unsigned long long>(*options.capacity));
    // Diskettes count from 1 but their labels from 0, as in DriveMediaLines: the first line reads
    // "diskette 1 (DISK 0)".
    for (size_t i = 0; i < built.folders.size(); ++i)
        std::printf("#   diskette %zu (DISK %zu): %llu bytes used\n", i + 1, i,
                    static_cast<unsigned long long>(built.usage[i]));
    std::printf("%s", DriveMediaLines(built).c_str());
    return 0;
}

Command AddBuildCommand(CLI::App& app) {
    CLI::App* build = app.add_subcommand("build", "write the service package MANIFEST describes");
    struct Line {
        std::string manifest;
        std::string capacity;
        BuildOptions options;
    };
    // The parser writes into this object long after the function has returned. The returned
    // closure holds a share of it, so the Command must be kept until parsing and running are over.
    auto line = std::make_shared<Line>();
    BuildOptions& options = line->options;
    // The defaults have to be in place before parsing, which overwrites only the paths whose
    // options are given.
    options.unpackTool = Beside("tendrak-unpack");
    options.tool = Beside("tendrak");
    options.helpLibrary = Beside("TENDRAK.HLP");
    options.commandProcessor = Beside("tendrak-cmd");
    build->add_option("MANIFEST", line->manifest, "the package's manifest (TOML)")->required();
    build->add_option("OUTPUT", options.output, "the folder to write (missing or empty)")
        ->required();
    build
        ->add_option("--diskettes", line->capacity,
                     "diskette folders of CAPACITY bytes each: 1440K, 20M or a number")
        ->type_name("CAPACITY");
    build->add_option("--unpack", options.unpackTool, "UNPACK.EXE (tendrak-unpack beside this)")
        ->type_name("FILE");
    build->add_option("--tool", options.tool, "TENDRAK.EXE (tendrak beside this)")
        ->type_name("FILE");
    build->add_option("--help-library", options.helpLibrary, "TENDRAK.HLP (the installed one)")
        ->type_name("FILE");
    build->add_option("--cmd", options.commandProcessor, "CMD.EXE (tendrak-cmd beside this)")
        ->type_name("FILE");
    return {build, [build, line]() {
                // The capacity stays a text until the command runs, so that a bad one is reported
                // as a usage error of this subcommand. Without the option options.capacity remains
                // unset, and that is what selects a directory tree over a set of diskettes.
                if (!line->capacity.empty()) {
                    uint64_t bytes = 0;
                    if (!ParseCapacity(line->capacity, &bytes))
                        return UsageError(*build, "--diskettes " + line->capacity +
                                                      ": not a capacity such as 1440K or 20M");
                    line->options.capacity = bytes;
                }
                return Build(line->manifest, line->options);
            }};
}

// An empty description stands for a command line without a DESCRIPTION, where the options alone
// make up the level file.
int Level(const std::string& description, const std::string& output,
          const std::vector<LevelOption>& options) {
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

Command AddLevelCommand(CLI::App& app) {
    CLI::App* level = app.add_subcommand("level", "write one SYSLEVEL file from a description");
    struct Line {
        std::vector<std::string> files; // [DESCRIPTION] OUTPUT
        std::vector<LevelOption> options;
    };
    // Shared with the option callbacks and the returned closure, since both run after this
    // function has ended.
    auto line = std::make_shared<Line>();
    level
        ->add_option("FILES", line->files,
                     "[DESCRIPTION] OUTPUT: the TOML description, if any, "
                     "and the level file to write")
        ->required()
        ->expected(1, 2);
    // The options in the order given, each naming the key it replaces.
    const char* keys[] = {"title",   "component-id",   "system-id", "version",
                          "edition", "revision",       "refresh",   "update-word",
                          "level",   "previous-level", "directory"};
    for (const char* key : keys) {
        // A copy for the callback to capture by value; the callback runs during parsing, when this
        // loop is long over.
        std::string name = key;
        level
            ->add_option_function<std::vector<std::string>>(
                "--" + name,
                [line, name](const std::vector<std::string>& values) {
                    // One call may bring several values, as with --directory given twice. Each
                    // becomes an entry of its own under the same key, in the order given.
                    for (const std::string& v : values)
                        line->options.emplace_back(name, v);
                },
                name == "directory" ? "a directory text (again for each)"
                                    : "the level file's " + name)
            ->type_name("VALUE")
            ->allow_extra_args(false)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    }
    return {level, [line]() {
                const std::vector<std::string>& f = line->files;
                // One or two texts are certain here because of expected(1, 2). With one, it is
                // OUTPUT and the description is empty; with two, the first is the description and
                // the last is still OUTPUT.
                return Level(f.size() == 2 ? f[0] : "", f.back(), line->options);
            }};
}

Command AddLevelsCommand(CLI::App& app) {
    CLI::App* levels =
        app.add_subcommand("levels", "list the SYSLEVEL files of the machine QRX_MACHINE names");
    return {levels, []() {
                // The listing reads the machine's files, so the machine has to be started first.
                if (!qrx::StartMachine())
                    return 1;
                std::string listing, error;
                int rc = ListLevelFiles(&listing, &error);
                // Printed before the result is looked at, so that whatever was listed before a
                // failure still reaches the user.
                std::printf("%s", listing.c_str());
                if (rc) {
                    std::fprintf(stderr, "tendrak-mkpkg: %s\n", error.c_str());
                    return 1;
                }
                return 0;
            }};
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app("Builds service packages for the tool and lists a machine's level files.",
                 "tendrak-mkpkg");
    AddProgramOptions(app);
    // No subcommand at all is let through the parser, and main answers that case itself at its
    // end; two in one call are refused.
    app.require_subcommand(0, 1);
    // The commands in the order --help lists them.
    const Command commands[] = {AddBuildCommand(app), AddLevelCommand(app), AddLevelsCommand(app)};
    app.footer(footer); // after the commands, which would take it over
    // A status of 0 or more ends the program here with that status; a negative one means that
    // there is a command to run.
    if (int status = ParseProgramOptions(app, argc, argv); status >= 0)
        return status;
    // At most one subcommand can have been parsed, so the first match is the only one.
    for (const Command& command : commands)
        if (command.line->parsed())
            return command.run();
    return UsageError(app, "no command given");
}
