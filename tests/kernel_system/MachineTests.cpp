/*
 * Checks how qrx::LoadMachine turns a TOML description into a MachineDescription or into a single
 * line of complaint, and how a program started with QRX_MACHINE reacts to good and bad
 * descriptions. Loader tests write a file under the fixture's root and load it directly, or let
 * the fixture load one and then look at CurrentMachine(). Start tests go through RunProbe, which
 * runs a separate program, because a refused description ends the whole process with status 1.
 */
#include "platform/kernel/Machine.h"
#include "tests/support/MachineFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

// An output stream creates no folders, so a name such as "sub/machine.toml" needs its folder made
// first. The path returned is the exact text that complaints about the file begin with.
std::string WriteDescription(const MachineFixture& m, const std::string& name,
                             const std::string& text) {
    std::string path = m.Root() + "/" + name;
    // The temporary stream is flushed and closed at the end of this statement, so the text is on
    // disk before a loader or another process opens the path.
    std::ofstream(path) << text;
    return path;
}

struct MalformedCase {
    const char* name;
    const char* toml;
    int line;
    // The dotted path from the top of the file, with media counted from 1, or "(syntax)" where the
    // text does not parse.
    const char* key;
    // An empty text matches any complaint, so such a row checks only the file, line and key.
    const char* what; // a part of the complaint
};

// `path = "."` is the folder bad.toml lies in, which exists, so those rows fail for the key under
// test and not for a missing host folder. The "date format" row starts with an empty line and
// expects 3, which shows that empty lines are counted.
const MalformedCase MALFORMED[] = {
    {"boot letter", "boot = \"CC\"\n", 1, "boot", "drive letter"},
    {"boot not a string", "boot = 3\n", 1, "boot", "string"},
    {"unknown kind", "[drives.C]\nkind = \"floppy\"\npath = \".\"\n", 2, "drives.C.kind",
     "unknown kind"},
    {"missing path", "[drives.C]\nkind = \"fixed\"\n", 1, "drives.C.path", "missing"},
    {"missing kind", "[drives.C]\npath = \".\"\n", 1, "drives.C.kind", "missing"},
    {"drive letter", "[drives.1]\nkind = \"fixed\"\npath = \".\"\n", 1, "drives.1", "drive letter"},
    {"host folder missing", "[drives.C]\nkind = \"fixed\"\npath = \"nowhere\"\n", 3,
     "drives.C.path", "does not exist"},
    {"bad size", "[drives.C]\nkind = \"fixed\"\npath = \".\"\nfree = \"12Q\"\n", 4, "drives.C.free",
     "size"},
    {"needs-check not boolean",
     "[drives.C]\nkind = \"fixed\"\npath = \".\"\nneeds-check = \"yes\"\n", 4,
     "drives.C.needs-check", "true or false"},
    {"unknown drive key", "[drives.C]\nkind = \"fixed\"\npath = \".\"\ncolour = 1\n", 4,
     "drives.C.colour", "unknown key"},
    {"inserted past media",
     "[drives.A]\nkind = \"diskette\"\nmedia = [ { path = \".\" } ]\ninserted = 3\n", 4,
     "drives.A.inserted", "between 0 and 1"},
    {"medium without path", "[drives.A]\nkind = \"diskette\"\nmedia = [ { label = \"X\" } ]\n", 3,
     "drives.A.media[1].path", "missing"},
    {"diskette form", "[drives.A]\nkind = \"diskette\"\nform = \"8\"\n", 3, "drives.A.form",
     "\"3.5\" or \"5.25\""},
    {"label too long", "[drives.C]\nkind = \"fixed\"\npath = \".\"\nlabel = \"TWELVE CHARS\"\n", 4,
     "drives.C.label", "11"},
    {"model out of range", "[machine]\nmodel = 0x1F8\n", 2, "machine.model", "between 0 and 255"},
    {"code page", "[country]\ncode-page = 1252\n", 2, "country.code-page", "850, 437 or 932"},
    {"date format", "\n[country]\ndate-format = 3\n", 3, "country.date-format", "between 0 and 2"},
    {"separator", "[country]\ndate-separator = \"--\"\n", 2, "country.date-separator",
     "one character"},
    {"profile value", "[profile.App]\nKey = \"x\"\n", 2, "profile.App.Key", "whole number"},
    {"share name", "[shares]\n'SERVER' = \"/srv\"\n", 2, "shares.SERVER", "\\\\SERVER\\SHARE"},
    {"program with a path", "[programs]\n'C:\\X.EXE' = \"x\"\n", 2, "programs.C:\\X.EXE",
     "without a path"},
    {"unknown top-level key", "boot = \"C\"\ncolour = 3\n", 2, "colour", "unknown key"},
    {"syntax", "boot = \"C\n", 1, "(syntax)", ""},
    // Line feeds in what the complaint quotes are written as "\n".
    {"syntax quoting a line feed", "[drives.C]\nneeds-check = fals\n", 2, "(syntax)", "fals\\n"},
    {"value with a line feed", "[drives.C]\nkind = \"a\\nb\"\npath = \".\"\n", 2, "drives.C.kind",
     "unknown kind \"a\\nb\""},
    {"key with a line feed", "\"a\\nb\" = 1\n", 1, "a\\nb", "unknown key"},
};

class MalformedDescription : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedDescription, GivesOneLineWithFileLineAndKey) {
    const MalformedCase& c = GetParam();
    MachineFixture m;
    std::string file = WriteDescription(m, "bad.toml", c.toml);
    qrx::MachineDescription machine;
    std::string error;
    ASSERT_FALSE(qrx::LoadMachine(file, &machine, &error));
    // For the first row this gives "<root>/bad.toml:1: boot: ".
    std::string prefix = file + ":" + std::to_string(c.line) + ": " + c.key + ": ";
    // substr stops at the end of a shorter text, so a complaint that is too short fails the
    // comparison instead of throwing.
    EXPECT_EQ(error.substr(0, prefix.size()), prefix) << error;
    // The search starts behind the prefix, so a match within the file's path or the key does not
    // count.
    EXPECT_NE(error.find(c.what, prefix.size()), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Cases, MalformedDescription, testing::ValuesIn(MALFORMED),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             // gtest accepts only letters, digits and underscores in these names,
                             // so "boot letter" becomes "boot_letter". Names must still differ
                             // after that, or the suite cannot be registered.
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

TEST(MachineDescription, MissingFileIsNamed) {
    MachineFixture m;
    qrx::MachineDescription machine;
    std::string error;
    std::string file = m.Root() + "/absent.toml";
    ASSERT_FALSE(qrx::LoadMachine(file, &machine, &error));
    // rfind with position 0 tests only the start of the text.
    EXPECT_EQ(error.rfind(file + ":", 0), 0u) << error;
    EXPECT_NE(error.find("cannot be read"), std::string::npos) << error;
}

TEST(MachineDescription, ReadsEveryKeyWithPathsRelativeToTheFile) {
    MachineFixture m;
    // Loading refuses a drive whose host folder does not exist, so these come first. Nothing
    // creates tools/chkdsk-standin, and the load still succeeds: the target of a [programs] entry
    // need not exist.
    fs::create_directories(m.Root() + "/sub/target/c");
    fs::create_directories(m.Root() + "/sub/pkg/disk1");
    fs::create_directories(m.Root() + "/sub/pkg/disk2");
    fs::create_directories(m.Root() + "/sub/d");
    // Several values are written unlike their stored form: boot in lower case, submodel as a
    // quoted hex number, share and program names in lower case. Names with backslashes stand in
    // single quotes, where TOML knows no escapes.
    std::string file = WriteDescription(m, "sub/machine.toml", R"(boot = "c"
program = 'A:\TENDRAK.EXE'

[country]
date-format = 2
date-separator = "."
time-separator = "."
code-page = 437

[machine]
model = 0xF8
submodel = "0x09"
revision = 2

[screen]
width = 800
height = 600

[profile.WX_ControlPanel]
LogoDisplayTime = 3000

[drives.A]
kind = "diskette"
form = "5.25"
media = [ { path = "pkg/disk1", label = "DISK 0" }, { path = "pkg/disk2", label = "DISK 1" } ]

[drives.C]
kind = "fixed"
path = "target/c"
label = "QUARIX"
free = "300M"
needs-check = true

[drives.D]
kind = "network"
path = "d"
free = 12345

[shares]
'\\server\fixes' = "pkg"

[programs]
"chkdsk.com" = "tools/chkdsk-standin"
)");
    qrx::MachineDescription d;
    std::string error;
    ASSERT_TRUE(qrx::LoadMachine(file, &d, &error)) << error;
    std::string base = fs::path(file).parent_path().string();
    EXPECT_EQ(d.file, file);
    EXPECT_EQ(d.boot, 'C');
    EXPECT_EQ(d.program, "A:\\TENDRAK.EXE");
    EXPECT_EQ(d.country.dateFormat, 2);
    EXPECT_EQ(d.country.dateSeparator, ".");
    EXPECT_EQ(d.country.timeSeparator, ".");
    EXPECT_EQ(d.country.codePage, 437);
    ASSERT_TRUE(d.firmware.has_value());
    EXPECT_EQ(d.firmware->model, 0xF8);
    EXPECT_EQ(d.firmware->submodel, 0x09);
    EXPECT_EQ(d.firmware->revision, 2);
    EXPECT_EQ(d.screenWidth, 800);
    EXPECT_EQ(d.screenHeight, 600);
    EXPECT_EQ(d.profile["WX_ControlPanel"]["LogoDisplayTime"], 3000);

    const qrx::DriveDescription& a = d.drives.at('A');
    EXPECT_EQ(a.kind, qrx::DriveKind::Diskette);
    EXPECT_EQ(a.form, "5.25");
    // The description sets no file system, so this is the default for a diskette.
    EXPECT_EQ(a.fs, "FAT");
    ASSERT_EQ(a.media.size(), 2u);
    // The index here starts at 0, so media[1] is the second diskette; a complaint naming
    // "media[1]" means the first.
    EXPECT_EQ(a.media[1].hostPath, base + "/pkg/disk2");
    EXPECT_EQ(a.media[1].label, "DISK 1");
    EXPECT_EQ(a.inserted, 1) << "media without `inserted`: the first is in the drive";

    const qrx::DriveDescription& c = d.drives.at('C');
    EXPECT_EQ(c.hostPath, base + "/target/c");
    EXPECT_EQ(c.fs, "QVFS");
    EXPECT_EQ(c.label, "QUARIX");
    // M counts in units of 2^20, so "300M" is 314572800 bytes; the bare 12345 of drive D is taken
    // as bytes.
    EXPECT_EQ(c.freeCap, 300ull << 20);
    EXPECT_TRUE(c.needsCheck);
    EXPECT_EQ(d.drives.at('D').kind, qrx::DriveKind::Network);
    EXPECT_EQ(d.drives.at('D').freeCap, 12345u);

    EXPECT_EQ(d.shares.at("\\\\SERVER\\FIXES"), base + "/pkg");
    EXPECT_EQ(d.programs.at("CHKDSK.COM"), base + "/tools/chkdsk-standin");
}

TEST(MachineDescription, SizesAndDefaultFileSystems) {
    struct Case {
        const char* kind;
        // Pasted into the file as it stands, so a size with a suffix carries its own TOML quotes
        // while 4096 is a plain integer.
        const char* free;
        uint64_t bytes;
        const char* fs;
    } cases[] = {
        {"fixed", "\"512K\"", 512ull << 10, "QVFS"},
        {"cdrom", "\"2G\"", 2ull << 30, "CDFS"},
        {"network", "\"300m\"", 300ull << 20, "NETFS"},
        {"fixed", "4096", 4096, "QVFS"},
        {"fixed", "\"0\"", 0, "QVFS"},
    };
    // A fixture for each row keeps drives of earlier rows out of the description.
    for (const Case& c : cases) {
        MachineFixture m;
        m.Drive('C', c.kind, std::string("free = ") + c.free);
        m.Load();
        const qrx::DriveDescription& d = qrx::CurrentMachine().drives.at('C');
        EXPECT_EQ(d.freeCap, c.bytes) << c.free;
        EXPECT_EQ(d.fs, c.fs) << c.kind;
    }
}

// Runs the probe program with QRX_MACHINE as given (null: unset) and answers
// its exit status and standard error.
int RunProbe(const char* machine, std::string* errors) {
    // The order of the redirections matters: standard error is first pointed at the pipe, then
    // standard output alone is dropped. With null, `env -u` removes a value the child would
    // otherwise inherit. The path is put in single quotes for the shell, so it must contain none
    // itself.
    std::string command = std::string("env ") + (machine ? "" : "-u QRX_MACHINE ") +
                          (machine ? std::string("QRX_MACHINE='") + machine + "' " : "") +
                          TEST_START_MACHINE + " 2>&1 >/dev/null";
    FILE* out = popen(command.c_str(), "r");
    char buffer[512];
    errors->clear();
    // Reads to the end before pclose, so the child cannot block on a full pipe; lines longer than
    // the buffer arrive in pieces and are joined again.
    while (out && fgets(buffer, sizeof buffer, out))
        *errors += buffer;
    // A failed popen leaves -1, which does not count as a normal exit, so the answer is -1 and
    // matches no expected status.
    int status = out ? pclose(out) : -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(StartMachine, MalformedDescriptionEndsWithStatusOneAndOneLine) {
    MachineFixture m;
    std::string file =
        WriteDescription(m, "bad.toml", "[drives.C]\nkind = \"tape\"\npath = \".\"\n");
    std::string errors;
    EXPECT_EQ(RunProbe(file.c_str(), &errors), 1);
    EXPECT_EQ(errors, file + ":2: drives.C.kind: unknown kind \"tape\" (diskette, fixed, "
                             "removable, cdrom or network)\n");
}

// Only a regular file of a sane size is read as a description: a folder
// would read as an empty machine, a device or pipe never ends (or blocks).
TEST(StartMachine, ADescriptionThatIsNoSmallFileEndsWithStatusOneAndOneLine) {
    MachineFixture m;
    std::string folder = m.Root() + "/folder.toml";
    fs::create_directories(folder);
    std::string fifo = m.Root() + "/fifo.toml";
    // No one ever writes to this pipe, so a plain open for reading would wait forever; the kind of
    // file has to be checked before that.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string huge = WriteDescription(m, "huge.toml", "boot = \"C\"\n");
    // 1048577 bytes, one more than the limit.
    fs::resize_file(huge, (1 << 20) + 1); // a comment would do as well: the size alone counts
    struct Case {
        std::string file;
        const char* reason;
    } cases[] = {
        {folder, "is a folder"},
        {"/dev/zero", "is a device"},
        {fifo, "is a pipe"},
        {huge, "larger than 1 MiB"},
    };
    for (const Case& c : cases) {
        std::string errors;
        EXPECT_EQ(RunProbe(c.file.c_str(), &errors), 1) << c.file;
        std::string prefix = c.file + ":0: (file): ";
        EXPECT_EQ(errors.rfind(prefix, 0), 0u) << errors;
        EXPECT_NE(errors.find(c.reason), std::string::npos) << errors;
        // The first line feed must be the last character, which means exactly one line. On empty
        // output both sides would be npos and agree; the prefix check above rules that out.
        EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;
    }
}

TEST(StartMachine, MissingVariableEndsWithStatusOne) {
    std::string errors;
    EXPECT_EQ(RunProbe(nullptr, &errors), 1);
    // Also rules out empty output, which the line feed check below would let pass.
    EXPECT_NE(errors.find("QRX_MACHINE"), std::string::npos) << errors;
    EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;
}

TEST(StartMachine, GoodDescriptionStarts) {
    MachineFixture m;
    m.Drive('C').Drive('D');
    m.Load();
    std::string errors;
    EXPECT_EQ(RunProbe(m.DescriptionPath().c_str(), &errors), 0) << errors;
}

} // namespace

namespace {

// Without a `program` key the value is derived from the running executable. If that is
// /build/tests/run and drive T is /build, the result is "T:\tests\run".
TEST(MachineDescription, ProgramDefaultsToWhereTheHostFileLies) {
    // Resolves the link to the real file, whose folders can then be matched with a drive's path.
    std::string self = fs::canonical("/proc/self/exe").string();
    fs::path folder = fs::path(self).parent_path();
    MachineFixture m;
    // T starts one level above the executable's folder, so the expected path has a folder part as
    // well as a file name.
    m.Drive('C').Toml("[drives.T]\nkind = \"fixed\"\npath = '" + folder.parent_path().string() +
                      "'");
    m.Load();
    EXPECT_EQ(qrx::CurrentMachine().program,
              "T:\\" + folder.filename().string() + "\\" + fs::path(self).filename().string());

    // With only drive C described, finding no drive for the executable is no error: the load
    // succeeds and the program stays empty.
    MachineFixture off;
    off.Drive('C');
    off.Load();
    EXPECT_EQ(qrx::CurrentMachine().program, "") << "the test program lies on no drive";
}

} // namespace
