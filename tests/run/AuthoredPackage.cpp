/*
 * Turns a package described in a test into a built one: it writes the files and a TOML manifest to
 * an author folder below the fixture's root, runs the package builder on them as a child process
 * and answers the folders that come out. PutOnDiskettes or PutTree then places these on the test
 * machine. They move the folders and do not copy them, so a build can be placed only once.
 * InstallLevelFile is independent of the build and gives the machine an installed product to be
 * updated.
 */
#include "tests/run/AuthoredPackage.h"

#include "tools/mkpkg/LevelFileWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Written without quotes, so that TOML reads an integer: 255 becomes 0xFF.
std::string Hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// TOML literal strings: the texts here hold no single quote.
std::string Literal(const std::string& text) {
    // Backslashes stand for themselves in a literal string, so paths such as C:\QRX need no
    // escaping.
    return "'" + text + "'";
}

// No texts give [], and two give ['a', 'b'].
std::string ListOf(const std::vector<std::string>& texts) {
    std::string list = "[";
    for (size_t i = 0; i < texts.size(); ++i)
        list += (i ? ", " : "") + Literal(texts[i]);
    return list + "]";
}

// In TOML a key belongs to the table opened last. All keys of the product, exit included, must
// therefore come before its first [[products.files]], which attaches to the latest [[products]].
std::string ProductTable(const PackageProduct& p) {
    std::string t = "\n[[products]]\n";
    t += "folder = " + Literal(p.folder) + "\n";
    t += "title = " + Literal(p.identity.title) + "\n";
    t += "system-id = " + Hex(p.identity.systemId) + "\n";
    t += "version = " + Hex(p.identity.version) + "\n";
    t += "component-id = " + Literal(p.identity.componentId) + "\n";
    t += "level = " + Literal(p.level) + "\n";
    t += "previous-level = " + Literal(p.previousLevel) + "\n";
    t += "directories = " + ListOf(p.directories) + "\n";
    if (!p.exitScript.empty())
        t += "exit = " + Literal(p.folder + "/exit.cmd") + "\n";
    for (const PackageFile& f : p.files) {
        t += "\n[[products.files]]\n";
        t += "name = " + Literal(f.name) + "\n";
        t += "source = " + Literal(p.folder + "/" + f.name) + "\n";
        // The date goes in unquoted, and extra below is copied as it stands, so both must already
        // be valid TOML.
        t += "date = " + f.date + "\n";
        if (f.pack)
            t += "pack = true\n";
        if (f.diskette != 0)
            t += "diskette = " + std::to_string(f.diskette) + "\n";
        if (!f.extra.empty())
            t += f.extra + "\n";
    }
    return t;
}

// With exec the program replaces the shell, so its exit code is the one the caller sees, and "$@"
// hands on arguments with blanks unchanged. The path must hold no single quote.
std::string Starter(const std::string& program) {
    return "#!/bin/sh\nexec '" + program + "' \"$@\"\n";
}

// Runs the builder; its standard output and error go to `log`.
int RunBuilder(const std::vector<std::string>& arguments, const std::string& log) {
    pid_t child = fork();
    if (child == 0) {
        FILE* out = std::fopen(log.c_str(), "w");
        if (out) {
            dup2(fileno(out), STDOUT_FILENO);
            dup2(fileno(out), STDERR_FILENO);
        }
        std::vector<std::string> argv = {TENDRAK_MKPKG_PROGRAM};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        // The pointers refer to the strings in argv, so they are collected only once that list is
        // complete. execv needs the closing null.
        std::vector<char*> pointers;
        for (std::string& a : argv)
            pointers.push_back(a.data());
        pointers.push_back(nullptr);
        execv(pointers[0], pointers.data());
        // Reached only if execv fails. _exit leaves out the exit handlers and buffered output that
        // the child inherited from the test process.
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A builder ended by a signal gives 128 plus its number, such as 137 for signal 9, and so
    // never looks like success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Moves a built folder over an (empty) fixture folder.
void MoveOver(const std::string& from, const std::string& to) {
    std::error_code ec;
    // The target is cleared first because a rename cannot replace a folder that has contents. A
    // rename also needs both paths on one file system.
    fs::remove_all(to, ec);
    fs::create_directories(fs::path(to).parent_path());
    fs::rename(from, to, ec);
    EXPECT_FALSE(ec) << from << " -> " << to << ": " << ec.message();
}

} // namespace

std::string ManifestText(const AuthoredPackageSpec& package) {
    // The name and level must precede the first product table, or they would count as keys of that
    // product.
    std::string text = "name = " + Literal(package.name) + "\n";
    text += "level = " + Literal(package.level) + "\n";
    for (const PackageProduct& p : package.products)
        text += ProductTable(p);
    return text;
}

std::vector<std::string> BuildAuthoredPackage(ToolMachine& machine,
                                              const AuthoredPackageSpec& package,
                                              const std::string& capacity) {
    const std::string author = machine.fixture.Root() + "/author";
    fs::create_directories(author);
    for (const PackageProduct& p : package.products) {
        fs::create_directories(author + "/" + p.folder);
        // The path has to match the source key that ProductTable writes, folder/name, seen from
        // the manifest's folder; the same goes for exit.cmd.
        for (const PackageFile& f : p.files)
            WriteHostFile(author + "/" + p.folder + "/" + f.name, f.content);
        if (!p.exitScript.empty())
            WriteHostFile(author + "/" + p.folder + "/exit.cmd", p.exitScript);
    }
    WriteHostFile(author + "/package.toml", ManifestText(package));
    // The tool runs from its build folder; on the package it only takes
    // room. The unpack tool and the command processor are the real ones,
    // started through small scripts so that the diskettes keep their sizes.
    // The command processor runs in the exits' sandbox, which shows nothing
    // of the build folder: its copy lies on drive C.
    WriteHostFile(author + "/TENDRAK.EXE", "the tool");
    WriteHostFile(author + "/UNPACK.EXE", Starter(TENDRAK_UNPACK_PROGRAM));
    const std::string commandProcessor = machine.Host("C:\\CMDSTAND.EXE");
    // Overwriting allows a second package to be built for the same machine.
    fs::copy_file(TENDRAK_CMD_PROGRAM, commandProcessor, fs::copy_options::overwrite_existing);
    WriteHostFile(author + "/CMD.EXE", Starter(commandProcessor));
    // The two scripts are started as programs and need execute permission for it.
    for (const char* program : {"/UNPACK.EXE", "/CMD.EXE"})
        fs::permissions(author + program, fs::perms::owner_all | fs::perms::group_read |
                                              fs::perms::group_exec | fs::perms::others_read |
                                              fs::perms::others_exec);

    const std::string output = author + "/built";
    std::vector<std::string> arguments = {
        "build",    author + "/package.toml", output,  "--tool",           author + "/TENDRAK.EXE",
        "--unpack", author + "/UNPACK.EXE",   "--cmd", author + "/CMD.EXE"};
    if (!capacity.empty()) {
        arguments.push_back("--diskettes");
        arguments.push_back(capacity);
    }
    const std::string said = author + "/builder.txt";
    int status = RunBuilder(arguments, said);
    // The builder's output is shown only on failure. The test goes on even then, so with diskettes
    // the answer may be an empty list.
    EXPECT_EQ(status, 0) << ReadHostFile(said);

    std::vector<std::string> folders;
    if (capacity.empty()) {
        folders.push_back(output);
        return folders;
    }
    // Counts up from disk1 to the first number missing, so the list is in diskette order.
    for (int d = 1; fs::is_directory(output + "/disk" + std::to_string(d)); ++d)
        folders.push_back(output + "/disk" + std::to_string(d));
    return folders;
}

void PutOnDiskettes(ToolMachine& machine, const std::vector<std::string>& folders) {
    machine.packageOnDiskette = false;
    machine.helpBesideTool = false;
    // Index 0 is disk1 and becomes medium 1 of drive A.
    for (size_t i = 0; i < folders.size(); ++i)
        MoveOver(folders[i], machine.fixture.MediumHostPath('A', static_cast<int>(i + 1)));
}

void PutTree(ToolMachine& machine, const std::string& folder, const std::string& directory) {
    machine.packageOnDiskette = false;
    MoveOver(folder, machine.Host(directory));
}

void InstallLevelFile(ToolMachine& machine, const std::string& path,
                      const ProductIdentity& identity, const std::string& level,
                      const std::vector<std::string>& directories) {
    machine.installedProduct = false; // only the products the test installs
    LevelFileLayout file;
    file.level.systemId = identity.systemId;
    file.level.version = identity.version;
    file.level.title = identity.title;
    file.level.componentId = identity.componentId;
    file.level.currentLevel = level;
    // The previous level is set equal to the current one; a test cannot choose it separately here.
    file.level.previousLevel = level;
    file.directories = directories;
    machine.fixture.File(path, BuildLevelFile(file));
}
