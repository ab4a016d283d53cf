// The whole programs: the command processor stand-in runs a REXX command
// file and answers its result code; the builder's command line, its
// printed drive lines and its `levels` listing.

#include "tests/mkpkg/MkpkgTestSupport.h"
#include "tests/support/MachineFixture.h"
#include "tools/mkpkg/LevelFileWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct ProgramRun {
    // The exit code, or 128 plus the signal number when a signal ended the program. It stays -1
    // until the program has been waited for.
    int status = -1;
    std::string out;
    std::string errors;
};

std::string ReadAll(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    // Ends when read answers 0, which happens only after every write end of the pipe is closed, or
    // when it fails with -1.
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    return text;
}

// Runs `program` with `arguments` in the environment of this process
// (QRX_MACHINE as the fixture set it).
ProgramRun RunProgram(const char* program, std::vector<std::string> arguments) {
    int out[2], err[2];
    // The single bar makes both calls run, so both pipes are tried even if the first one fails.
    EXPECT_EQ(pipe(out) | pipe(err), 0);
    pid_t child = fork();
    if (child == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        // Descriptors 1 and 2 now refer to the pipes, so the originals can go. Left open, they
        // would pass through execv into the program.
        for (int fd : {out[0], out[1], err[0], err[1]})
            close(fd);
        // execv wants pointers to writable characters and a null at the end. The arguments were
        // taken by value, so these strings belong to this call and live until the program replaces
        // the child.
        std::vector<char*> argv{const_cast<char*>(program)};
        for (std::string& a : arguments)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program, argv.data());
        // Reached only when execv fails; 127 is the shell's code for a command that was not found.
        // _exit leaves without running the exit handlers and buffered output that the child copied
        // from the test process.
        _exit(127);
    }
    // The parent must give up its own write ends before it reads. With them open the pipe never
    // reports its end and ReadAll would wait for good.
    close(out[1]);
    close(err[1]);
    ProgramRun run;
    run.out = ReadAll(out[0]);
    run.errors = ReadAll(err[0]);
    close(out[0]);
    close(err[0]);
    int status = 0;
    // Waits only after the output is read. A child that fills a pipe blocks until somebody empties
    // it, and would not exit while the parent waited here.
    waitpid(child, &status, 0);
    // An exit with 3 gives 3; an end by signal 9 gives 137.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

TEST(CommandProcessor, RunsARexxFileAndAnswersItsResultCode) {
    MachineFixture m;
    m.Drive('C').Drive('D');
    // The script prints its arguments and one environment variable and ends with its own code, so
    // a single run shows that words, environment and result all pass through.
    m.File("D:\\FIX\\BASE\\PRODUCT.CMD", "/* a user exit */\n"
                                         "parse arg words\n"
                                         "say 'exit' words value('KVTFLAGS', , 'ENVIRONMENT')\n"
                                         "exit 3\n");
    m.Load();
    // Set before the fork so that the child inherits it, and removed after the run so that later
    // tests do not see it.
    setenv("KVTFLAGS", "260", 1);
    // Found case-insensitively, as the host layer finds every target path.
    ProgramRun run =
        RunProgram(TENDRAK_CMD_PROGRAM, {"/c", "d:\\fix\\base\\product.cmd", "one", "two"});
    unsetenv("KVTFLAGS");
    EXPECT_EQ(run.status, 3) << run.errors;
    EXPECT_EQ(run.out, "exit one two 260\n");
}

TEST(CommandProcessor, RefusesAnythingElseWithResultOne) {
    MachineFixture m;
    m.Drive('C');
    m.File("C:\\GOOD.CMD", "exit 0\n");
    m.Load();
    // In order: nothing at all, a wrong switch, a file without the switch, the switch without a
    // file, an empty name, a file that is not there, and a folder.
    const std::vector<std::vector<std::string>> lines = {
        {},         {"/k", "C:\\GOOD.CMD"},    {"C:\\GOOD.CMD"}, {"/c"},
        {"/c", ""}, {"/c", "C:\\MISSING.CMD"}, {"/c", "C:\\"},
    };
    for (const std::vector<std::string>& line : lines) {
        std::string shown;
        for (const std::string& word : line)
            shown += "[" + word + "]";
        ProgramRun run = RunProgram(TENDRAK_CMD_PROGRAM, line);
        EXPECT_EQ(run.status, 1) << shown;
        // rfind with position 0 can match only at the start, so this tests for a prefix. Together
        // with the count below, each refusal must be one line that opens with the program's name.
        EXPECT_EQ(run.errors.rfind("CMD.EXE: ", 0), 0u) << shown << ": " << run.errors;
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << shown;
    }
    // The switch is taken in either case. This run also shows that GOOD.CMD itself works, so the
    // refusals above come from their command lines.
    EXPECT_EQ(RunProgram(TENDRAK_CMD_PROGRAM, {"/C", "C:\\GOOD.CMD"}).status, 0);
}

TEST(PackageBuilderProgram, HelpAndBadCommandLines) {
    ProgramRun help = RunProgram(TENDRAK_MKPKG_PROGRAM, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("tendrak-mkpkg build MANIFEST OUTPUT"), std::string::npos);
    // A command line that cannot be understood ends with 2, while a well-formed one whose work
    // fails ends with 1, as the missing manifest below does. The rows cover missing words, unknown
    // commands and options, a bad number, surplus words and an option without its value.
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"pack"},
        {"build", "only-a-manifest"},
        {"build", "m.toml", "out", "--diskettes", "lots"},
        {"build", "m.toml", "out", "--colour", "red"},
        {"levels", "extra"},
        {"level"},
        {"level", "a.toml", "SYSLEVEL.A", "SYSLEVEL.B"},
        {"level", "SYSLEVEL.A", "--colour", "red"},
        {"level", "SYSLEVEL.A", "--title"},
    };
    for (const std::vector<std::string>& line : bad)
        EXPECT_EQ(RunProgram(TENDRAK_MKPKG_PROGRAM, line).status, 2)
            << (line.empty() ? "" : line[0]);
    ProgramRun missing =
        RunProgram(TENDRAK_MKPKG_PROGRAM, {"build", "/no/such/manifest.toml", "/tmp/x"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.errors.rfind("/no/such/manifest.toml:0: ", 0), 0u) << missing.errors;
}

TEST(PackageBuilderProgram, PrintsDriveLinesAMachineLoads) {
    MachineFixture m;
    fs::path root = m.Root();
    // Two files of 3000 bytes make 6000, more than the 5K given below, so the package needs at
    // least two diskettes.
    WriteText(root / "src/a", NoiseText(3000, 1));
    WriteText(root / "src/b", NoiseText(3000, 2));
    WriteText(root / "src/p", "p");
    WriteText(root / "src/pkg.toml", "level = \"XR000001\"\n[[products]]\nfolder = \"P\"\n"
                                     "title = \"T\"\nsystem-id = 1\nversion = 1\n"
                                     "component-id = \"C\"\nlevel = \"XR000002\"\n"
                                     "[[products.files]]\nname = \"A\"\nsource = \"a\"\n"
                                     "[[products.files]]\nname = \"B\"\nsource = \"b\"\n");
    // One small file stands for all four programs, since they are only copied here and never run.
    std::string p = (root / "src/p").string();
    ProgramRun run =
        RunProgram(TENDRAK_MKPKG_PROGRAM, {"build", (root / "src/pkg.toml").string(),
                                           (root / "out").string(), "--diskettes", "5K", "--unpack",
                                           p, "--tool", p, "--help-library", p, "--cmd", p});
    ASSERT_EQ(run.status, 0) << run.errors;
    size_t at = run.out.find("[drives.A]");
    ASSERT_NE(at, std::string::npos) << run.out;
    // Everything before the drive table is cut off and the rest goes into the machine description
    // unchanged, so what the builder prints must be valid there as it stands.
    m.Drive('C').Toml(run.out.substr(at));
    m.Load();
    const qrx::DriveDescription& a = qrx::CurrentMachine().drives.at('A');
    ASSERT_GE(a.media.size(), 2u);
    for (size_t i = 0; i < a.media.size(); ++i) {
        // The labels count from 0 but the inserted medium from 1, so a drive with inserted = 1
        // holds DISK 0.
        EXPECT_EQ(a.media[i].label, "DISK " + std::to_string(i));
        EXPECT_TRUE(fs::exists(fs::path(a.media[i].hostPath) / "KVT$DISK"));
    }
    EXPECT_EQ(a.inserted, 1);
}

TEST(PackageBuilderProgram, LevelsListsEveryLevelFile) {
    MachineFixture m;
    LevelFileLayout os;
    os.level = {.systemId = 0x1000,
                .version = 0x13,
                .currentLevel = "QRU02040",
                .previousLevel = "QR002010",
                .title = "Quarix Base Operating System",
                .componentId = "560100001"};
    LevelFileLayout app;
    // No system id is given here, yet the listing below shows 0x2000, which is the layout's
    // default.
    app.level = {.version = 0x20,
                 .revision = 1,
                 .currentLevel = "NT000500",
                 .previousLevel = "NT000400",
                 .title = "Quarix Network Tools",
                 .componentId = "560200003"};
    m.Drive('C').Drive('D').Drive('N', "network");
    m.File("C:\\QRX\\INSTALL\\SYSLEVEL.QRX", BuildLevelFile(os));
    m.File("D:\\APPS\\NET\\SYSLEVEL.NTL", BuildLevelFile(app));
    m.File("N:\\SYSLEVEL.NET", BuildLevelFile(app)); // not eligible: not listed
    m.Load();
    ProgramRun run = RunProgram(TENDRAK_MKPKG_PROGRAM, {"levels"});
    ASSERT_EQ(run.status, 0) << run.errors;
    // The whole output is compared, so drive order and the absence of drive N are checked too. The
    // version joins the two hex digits and the revision: 0x13 with revision 0 is 1.30, 0x20 with
    // revision 1 is 2.01.
    EXPECT_EQ(run.out, "C:\\QRX\\INSTALL\\SYSLEVEL.QRX\n"
                       "    title:          Quarix Base Operating System\n"
                       "    version:        1.30 (system 0x1000, edition 0)\n"
                       "    component id:   560100001\n"
                       "    current level:  QRU02040\n"
                       "    previous level: QR002010\n"
                       "    directories:    none\n"
                       "D:\\APPS\\NET\\SYSLEVEL.NTL\n"
                       "    title:          Quarix Network Tools\n"
                       "    version:        2.01 (system 0x2000, edition 0)\n"
                       "    component id:   560200003\n"
                       "    current level:  NT000500\n"
                       "    previous level: NT000400\n"
                       "    directories:    none\n");
}

// A person describes an installed product the tool then finds: `level`
// writes its file from options, and `levels` lists it with its
// directories as the tool expands them.
TEST(PackageBuilderProgram, LevelWritesAFileThatLevelsLists) {
    MachineFixture m;
    m.Drive('C').Folder("C:\\APPS\\EDIT");
    m.Load();
    // The level command is given a host path, while the listing later shows the same file by its
    // path on drive C.
    std::string output = m.HostPath("C:\\APPS\\EDIT\\SYSLEVEL.EDT");
    std::vector<std::string> line = {"level",
                                     output,
                                     "--title",
                                     "Quarix Editor",
                                     "--component-id",
                                     "560300001",
                                     "--system-id",
                                     "0x2000",
                                     "--version",
                                     "0x12",
                                     "--level",
                                     "ED000300",
                                     "--previous-level",
                                     "ED000200",
                                     "--directory",
                                     "\\APPS\\EDIT",
                                     "--directory",
                                     "%BOOTDRIVE%:\\APPS\\EDIT\\DLL"};
    ProgramRun run = RunProgram(TENDRAK_MKPKG_PROGRAM, line);
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    // The same line again must fail, because the file now exists and an existing level file is
    // left as it is.
    ProgramRun again = RunProgram(TENDRAK_MKPKG_PROGRAM, line);
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.errors.find("never replaced"), std::string::npos) << again.errors;

    ProgramRun levels = RunProgram(TENDRAK_MKPKG_PROGRAM, {"levels"});
    ASSERT_EQ(levels.status, 0) << levels.errors;
    // The drive variable is written into the file as given and shown as C in the listing. A second
    // directory continues under the first without repeating the heading.
    EXPECT_EQ(levels.out, "C:\\APPS\\EDIT\\SYSLEVEL.EDT\n"
                          "    title:          Quarix Editor\n"
                          "    version:        1.20 (system 0x2000, edition 0)\n"
                          "    component id:   560300001\n"
                          "    current level:  ED000300\n"
                          "    previous level: ED000200\n"
                          "    directories:    \\APPS\\EDIT\n"
                          "                    C:\\APPS\\EDIT\\DLL\n");

    // SHORT has five characters where a level needs eight. The message names the option at fault,
    // and the status is 1 because the command line itself was understood.
    ProgramRun bad =
        RunProgram(TENDRAK_MKPKG_PROGRAM,
                   {"level", m.HostPath("C:\\APPS\\SYSLEVEL.X"), "--title", "T", "--component-id",
                    "C", "--system-id", "1", "--version", "1", "--level", "SHORT"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.errors, "tendrak-mkpkg: --level: must be eight characters\n");
}

} // namespace
