// Whole services of packages built by the package builder, as a person
// runs them: from diskettes with one to insert, from a directory tree with
// a response file, with the permission questions answered both ways, with
// a user exit that fails, with the last diskette asked for before the
// exits, and with nothing to service. Afterwards the files, their
// attributes, the level files, the selection file, the log and the exit
// status are read.

#include "platform/kernel/FileInfo.h"
#include "platform/kernel/Sandbox.h"
#include "tests/run/AuthoredPackage.h"
#include "tests/run/RunChecks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr ProductIdentity EDITOR = {"Quarix Editor", 0x2000, 0x21, "560300007"};
constexpr const char* EDITOR_LEVEL_FILE = "C:\\EDIT\\SYSLEVEL.EDT";
constexpr const char* OLD_LEVEL = "XR06000_";
constexpr const char* NEW_LEVEL = "XR06100_";
constexpr const char* LOG = "C:\\QRX\\INSTALL\\TENDRAK.LOG";
constexpr const char* SELECTION_FILE = "C:\\KVT$_SEL.000";

PackageProduct Editor(std::vector<PackageFile> files) {
    PackageProduct p{"EDIT", EDITOR, NEW_LEVEL, OLD_LEVEL, {"C:\\EDIT"}};
    p.files = std::move(files);
    return p;
}

void InstallEditor(ToolMachine& machine) {
    InstallLevelFile(machine, EDITOR_LEVEL_FILE, EDITOR, OLD_LEVEL, {"C:\\EDIT"});
}

// An installed file older than the package's.
void InstallOld(ToolMachine& machine, const std::string& path, const std::string& content) {
    machine.fixture.File(path, content).Modified(path, 2019, 3, 1);
}

void ExpectLevelRaised(const ToolMachine& machine, const std::string& path) {
    Levels levels = LevelsOf(machine, path);
    EXPECT_EQ(levels.current, NEW_LEVEL) << path;
    EXPECT_EQ(levels.previous, OLD_LEVEL) << path;
}

// Three diskettes; the file of diskette 2 is installed already, so only
// diskette 3 is asked for. A wrong diskette at the prompt only beeps.
TEST(RunPackage, FromDiskettesOnlyTheDisketteWithFilesToUpdateIsAskedFor) {
    ToolMachine machine("", {"DISK 0", "DISK 1", "DISK 2"});
    InstallEditor(machine);
    InstallOld(machine, "C:\\EDIT\\EDIT.EXE", "old editor");
    InstallOld(machine, "C:\\EDIT\\SPELL.DLL", "old speller");
    machine.fixture.File("C:\\EDIT\\README.TXT", "current readme")
        .Modified("C:\\EDIT\\README.TXT", 2024, 5, 1, 10, 30, 0);
    AuthoredPackageSpec package{NEW_LEVEL,
                                {Editor({{"EDIT.EXE", "new editor, packed", 1, true},
                                         {"README.TXT", "current readme", 2},
                                         {"SPELL.DLL", "new speller", 3}})}};
    std::vector<std::string> disks = BuildAuthoredPackage(machine, package, "1440K");
    ASSERT_EQ(disks.size(), 3u);
    PutOnDiskettes(machine, disks);

    ToolRun run = RunTool(machine, Steps({StartService(EDITOR.title),
                                          {"wait #204", "expect #204 \"Diskette 3\"", "insert A 2",
                                           "press #204 \"OK\"",
                                           // Taken only once the OK's command is handled.
                                           "key #204 Tab", "insert A 3", "press #204 \"OK\""},
                                          ServiceDone()}));
    ASSERT_FALSE(run.timedOut) << run.transcript;
    EXPECT_EQ(run.status, 0) << run.errors << run.transcript;
    EXPECT_EQ(ReadHostFile(machine.Host("C:\\EDIT\\EDIT.EXE")), "new editor, packed");
    EXPECT_EQ(ReadHostFile(machine.Host("C:\\EDIT\\SPELL.DLL")), "new speller");
    EXPECT_EQ(NamesIn(machine.Host("C:\\EDIT")),
              (std::vector<std::string>{"EDIT.EXE", "README.TXT", "SPELL.DLL", "SYSLEVEL.EDT"}));
    ExpectLevelRaised(machine, EDITOR_LEVEL_FILE);
    EXPECT_FALSE(HostFileExists(machine.Host(SELECTION_FILE)));

    EXPECT_FALSE(Contains(run.transcript, "Diskette 2")) << run.transcript;
    EXPECT_EQ(CountOf(run.transcript, "window #204 "), 1u) << run.transcript;
    // The wrong diskette: a beep, and the prompt stays for the right one.
    EXPECT_TRUE(InOrder(run.transcript, {"insert A 2", "press #204", "alarm warning", "insert A 3",
                                         "press #204", "message-box #302"}))
        << run.transcript;
    std::string log = ReadHostFile(machine.Host(LOG));
    EXPECT_TRUE(
        InOrder(log, {"Initiating service on ", "Updating C:\\EDIT\\EDIT.EXE",
                      "Updating C:\\EDIT\\SPELL.DLL", "Restavo service completed successfully."}))
        << log;
    EXPECT_FALSE(Contains(log, "README.TXT")) << log;
    EXPECT_EQ(AttributesOf(LOG) & qrx::ATTR_READONLY, qrx::ATTR_READONLY);
}

// The permission questions' window lines, in order: "#ID PATH" with the
// path as the line quotes it, or "#ID" alone when the line names none.
std::vector<std::string> QuestionsAsked(const std::string& transcript) {
    std::vector<std::string> asked;
    std::istringstream lines(transcript);
    for (std::string line; std::getline(lines, line);) {
        bool question = false;
        for (const char* id : {"window #206 ", "window #208 ", "window #209 "})
            question = question || line.rfind(id, 0) == 0;
        if (!question)
            continue;
        std::string entry = line.substr(7, 4);
        size_t path = line.find("\"C:\\");
        if (path != std::string::npos)
            entry += " " + line.substr(path + 1, line.find('"', path + 1) - path - 1);
        asked.push_back(entry);
    }
    return asked;
}

// Without the replace flags every newer and every protected file is asked
// about. Newer: OK replaces, Cancel keeps it without a log line.
// Protected: OK replaces and keeps the attributes; Cancel asks again
// whether to keep the old file, where OK keeps it ("Skipping") and Cancel
// goes back to the first question.
TEST(RunPackage, TheNewerAndProtectedFileQuestionsAreAnsweredBothWays) {
    ToolMachine machine;
    InstallEditor(machine);
    for (const char* newer : {"C:\\EDIT\\A.DLL", "C:\\EDIT\\B.DLL"})
        machine.fixture.File(newer, "newer").Modified(newer, 2025, 1, 2);
    const std::pair<const char*, uint16_t> protectedFiles[] = {
        {"C:\\EDIT\\C.DLL", qrx::ATTR_READONLY},
        {"C:\\EDIT\\D.DLL", qrx::ATTR_HIDDEN},
        {"C:\\EDIT\\E.DLL", qrx::ATTR_SYSTEM}};
    for (const auto& [path, attributes] : protectedFiles) {
        InstallOld(machine, path, "old");
        machine.fixture.Attributes(path, attributes);
    }
    std::vector<PackageFile> files;
    for (const char* name : {"A.DLL", "B.DLL", "C.DLL", "D.DLL", "E.DLL"})
        files.push_back({name, std::string("new ") + name});
    PutOnDiskettes(machine, BuildAuthoredPackage(machine, {NEW_LEVEL, {Editor(files)}}, "1440K"));

    ToolRun run = RunTool(
        machine, Steps({StartService(EDITOR.title),
                        {"wait #209", "expect #209 \"C:\\EDIT\\A.DLL\"", "press #209 \"OK\"",
                         "expect #209 \"C:\\EDIT\\B.DLL\"", "press #209 \"Cancel\"", "wait #206",
                         "expect #206 \"C:\\EDIT\\C.DLL\"", "press #206 \"OK\"",
                         "expect #206 \"C:\\EDIT\\D.DLL\"", "press #206 \"Cancel\"",
                         "expect #208 \"C:\\EDIT\\D.DLL\"", "press #208 \"OK\"",
                         "expect #206 \"C:\\EDIT\\E.DLL\"", "press #206 \"Cancel\"",
                         "expect #208 \"C:\\EDIT\\E.DLL\"", "press #208 \"Cancel\"",
                         "expect #206 \"C:\\EDIT\\E.DLL\"", "press #206 \"OK\""},
                        ServiceDone()}));
    ASSERT_FALSE(run.timedOut) << run.transcript;
    EXPECT_EQ(run.status, 0) << run.errors << run.transcript;
    EXPECT_EQ(CountOf(run.transcript, "window #209 "), 2u) << run.transcript;
    EXPECT_EQ(CountOf(run.transcript, "window #206 "), 4u) << run.transcript;
    EXPECT_EQ(CountOf(run.transcript, "window #208 "), 2u) << run.transcript;
    // Each question's own line names the file it asks about.
    EXPECT_EQ(QuestionsAsked(run.transcript),
              (std::vector<std::string>{"#209 C:\\EDIT\\A.DLL", "#209 C:\\EDIT\\B.DLL",
                                        "#206 C:\\EDIT\\C.DLL", "#206 C:\\EDIT\\D.DLL",
                                        "#208 C:\\EDIT\\D.DLL", "#206 C:\\EDIT\\E.DLL",
                                        "#208 C:\\EDIT\\E.DLL", "#206 C:\\EDIT\\E.DLL"}))
        << run.transcript;

    struct Outcome {
        const char* path;
        const char* content;
        uint16_t attributes;
    };
    const Outcome outcomes[] = {{"C:\\EDIT\\A.DLL", "new A.DLL", 0},
                                {"C:\\EDIT\\B.DLL", "newer", 0},
                                {"C:\\EDIT\\C.DLL", "new C.DLL", qrx::ATTR_READONLY},
                                {"C:\\EDIT\\D.DLL", "old", qrx::ATTR_HIDDEN},
                                {"C:\\EDIT\\E.DLL", "new E.DLL", qrx::ATTR_SYSTEM}};
    for (const Outcome& o : outcomes) {
        EXPECT_EQ(ReadHostFile(machine.Host(o.path)), o.content) << o.path;
        EXPECT_EQ(AttributesOf(o.path) & 0x07, o.attributes) << o.path;
    }
    // A service with files left as they were is complete all the same.
    ExpectLevelRaised(machine, EDITOR_LEVEL_FILE);
    EXPECT_FALSE(HostFileExists(machine.Host(SELECTION_FILE)));
    std::string log = ReadHostFile(machine.Host(LOG));
    EXPECT_TRUE(InOrder(log, {"Updating C:\\EDIT\\A.DLL", "Updating C:\\EDIT\\C.DLL",
                              "Skipping C:\\EDIT\\D.DLL", "Updating C:\\EDIT\\E.DLL",
                              "Restavo service completed successfully."}))
        << log;
    EXPECT_FALSE(Contains(log, "B.DLL")) << log;
    EXPECT_FALSE(Contains(log, "Updating C:\\EDIT\\D.DLL")) << log;
}

constexpr ProductIdentity CALCULATOR = {"Quarix Calculator", 0x2000, 0x10, "560300009"};

// Two products with user exits on the package: the editor's tells what it
// was given, the calculator's fails. The failure is shown (message 158);
// the service stays complete, and what the exits print is in the log.
TEST(RunPackage, AUserExitThatFailsIsShownAndTheServiceIsStillComplete) {
    ToolMachine machine;
    InstallEditor(machine);
    InstallOld(machine, "C:\\EDIT\\EDIT.EXE", "old editor");
    InstallLevelFile(machine, "C:\\CALC\\SYSLEVEL.CLC", CALCULATOR, OLD_LEVEL, {"C:\\CALC"});
    InstallOld(machine, "C:\\CALC\\CALC.EXE", "old calculator");
    PackageProduct editor = Editor({{"EDIT.EXE", "new editor"}});
    editor.exitScript = "/* tells what it was given */\n"
                        "say 'flags' value('KVTFLAGS', , 'ENVIRONMENT')\n"
                        "say 'source' value('KVTSRCDIR', , 'ENVIRONMENT')\n"
                        "say 'serviced' value('KVTSYSLEVELS', , 'ENVIRONMENT')\n"
                        "say 'read' linein('c:\\edit\\edit.exe')\n"
                        "call lineout 'C:\\EXITFILE.TXT', 'written by the editor exit'\n"
                        "call lineout 'C:\\EXITFILE.TXT'\n"
                        "exit 0\n";
    PackageProduct calculator{"CALC", CALCULATOR, NEW_LEVEL, OLD_LEVEL, {"C:\\CALC"}};
    calculator.files = {{"CALC.EXE", "new calculator"}};
    calculator.exitScript = "/* fails */\nsay 'calculator exit fails'\nexit 3\n";
    PutOnDiskettes(machine,
                   BuildAuthoredPackage(machine, {NEW_LEVEL, {editor, calculator}}, "1440K"));

    // Exits run only in a sandbox; where this host cannot make one, both
    // are refused, and that is what is checked.
    std::string why;
    const bool confined = qrx::SandboxUsable(&why);
    std::printf(
        "[ sandbox  ] %s\n",
        confined
            ? "the exits ran confined"
            : ("no sandbox can be made here (" + why + "): their refusal was checked").c_str());
    const char* failed = "An error occurred while completing user exit A:\\FIX\\CALC\\PRODUCT.CMD.";
    const char* refused =
        "An error occurred while completing user exit A:\\FIX\\EDIT\\PRODUCT.CMD.";
    std::vector<std::string> answers = {"wait #305", "expect #305 \"" + std::string(failed) + "\"",
                                        "press #305 \"OK\""};
    if (!confined)
        answers.insert(answers.end(), {"wait #305", "expect #305 \"" + std::string(refused) + "\"",
                                       "press #305 \"OK\""});
    ToolRun run = RunTool(machine, Steps({StartService(EDITOR.title), answers, ServiceDone()}));
    ASSERT_FALSE(run.timedOut) << run.transcript;
    EXPECT_EQ(run.status, 0) << run.errors << run.transcript;
    EXPECT_EQ(CountOf(run.transcript, "message-box #305 "), confined ? 1u : 2u) << run.transcript;
    EXPECT_EQ(Contains(run.transcript, "EDIT\\PRODUCT.CMD"), !confined) << run.transcript;

    EXPECT_EQ(ReadHostFile(machine.Host("C:\\EDIT\\EDIT.EXE")), "new editor");
    EXPECT_EQ(ReadHostFile(machine.Host("C:\\CALC\\CALC.EXE")), "new calculator");
    ExpectLevelRaised(machine, EDITOR_LEVEL_FILE);
    ExpectLevelRaised(machine, "C:\\CALC\\SYSLEVEL.CLC");
    EXPECT_FALSE(HostFileExists(machine.Host(SELECTION_FILE)));
    std::string log = ReadHostFile(machine.Host(LOG));
    if (confined) {
        EXPECT_TRUE(InOrder(log, {"Updating C:\\CALC\\CALC.EXE", "Updating C:\\EDIT\\EDIT.EXE",
                                  "calculator exit fails", "flags 0", "source A:\\FIX\\EDIT",
                                  "serviced C:\\EDIT\\SYSLEVEL.EDT", "read new editor",
                                  "Restavo service completed successfully."}))
            << log;
        // The command file names files as the machine's programs do: they
        // are the drive's, never a host file of that odd name.
        EXPECT_EQ(ReadHostFile(machine.Host("C:\\EXITFILE.TXT")), "written by the editor exit\n");
        for (const auto& entry : fs::directory_iterator(fs::current_path()))
            EXPECT_EQ(entry.path().filename().string().find(':'), std::string::npos)
                << entry.path();
        for (const auto& entry : fs::recursive_directory_iterator(machine.fixture.Root()))
            EXPECT_EQ(entry.path().filename().string().find(':'), std::string::npos)
                << entry.path();
    } else {
        EXPECT_TRUE(InOrder(log, {"Updating C:\\CALC\\CALC.EXE", "Updating C:\\EDIT\\EDIT.EXE",
                                  failed, "The user exit was not run: no sandbox can be made",
                                  refused, "Restavo service completed successfully."}))
            << log;
        EXPECT_FALSE(Contains(log, "calculator exit fails")) << log;
    }
    // Closed for good at the end, though the exits wrote through it.
    EXPECT_EQ(AttributesOf(LOG) & qrx::ATTR_READONLY, qrx::ATTR_READONLY);
}

// The exits and the command processor lie on the last diskette. Here the
// run needs only diskette 1, so the last one is asked for after the level
// files and before the exit runs; OK with it in the drive runs the exit.
TEST(RunPackage, TheLastDisketteIsAskedForBeforeTheUserExitsRun) {
    ToolMachine machine("", {"DISK 0", "DISK 1"});
    InstallEditor(machine);
    InstallOld(machine, "C:\\EDIT\\EDIT.EXE", "old editor");
    machine.fixture.File("C:\\EDIT\\README.TXT", "current readme")
        .Modified("C:\\EDIT\\README.TXT", 2024, 5, 1, 10, 30, 0);
    PackageProduct editor =
        Editor({{"EDIT.EXE", "new editor", 1}, {"README.TXT", "current readme", 2}});
    editor.exitScript = "/* completes */\nsay 'editor exit ran'\nexit 0\n";
    std::vector<std::string> disks = BuildAuthoredPackage(machine, {NEW_LEVEL, {editor}}, "1440K");
    ASSERT_EQ(disks.size(), 2u);
    PutOnDiskettes(machine, disks);

    ToolRun run = RunTool(machine, Steps({StartService(EDITOR.title),
                                          {"wait #204", "expect #204 \"Diskette 2\"", "insert A 2",
                                           "press #204 \"OK\""},
                                          ServiceDone()}));
    ASSERT_FALSE(run.timedOut) << run.transcript;
    EXPECT_EQ(run.status, 0) << run.errors << run.transcript;
    EXPECT_EQ(CountOf(run.transcript, "window #204 "), 1u) << run.transcript;
    EXPECT_EQ(CountOf(run.transcript, "message-box #305 "), 0u) << run.transcript;
    EXPECT_EQ(ReadHostFile(machine.Host("C:\\EDIT\\EDIT.EXE")), "new editor");
    ExpectLevelRaised(machine, EDITOR_LEVEL_FILE);
    std::string log = ReadHostFile(machine.Host(LOG));
    EXPECT_TRUE(InOrder(log, {"Updating C:\\EDIT\\EDIT.EXE", "editor exit ran",
                              "Restavo service completed successfully."}))
        << log;
}

struct UnpairedCase {
    const char* name;
    ProductIdentity installed;
    const char* level;
};

class NothingToService : public ::testing::TestWithParam<UnpairedCase> {};

// The package's product is installed, but not one the package services:
// message 48 says so, and Exit leaves the machine as it was.
TEST_P(NothingToService, SaysSoAndLeavesTheMachineAsItWas) {
    const UnpairedCase& c = GetParam();
    ToolMachine machine;
    InstallLevelFile(machine, EDITOR_LEVEL_FILE, c.installed, c.level, {"C:\\EDIT"});
    InstallOld(machine, "C:\\EDIT\\EDIT.EXE", "old editor");
    PutOnDiskettes(
        machine, BuildAuthoredPackage(machine, {NEW_LEVEL, {Editor({{"EDIT.EXE", "new editor"}})}},
                                      "1440K"));
    LayOut(machine);
    const std::string levelFile = ReadHostFile(machine.Host(EDITOR_LEVEL_FILE));

    ToolRun run = RunTool(
        machine, Steps({{"wait #303",
                         "expect #303 \"No products were found on the target system to service.\"",
                         "press #303 \"OK\"", "gone #303"},
                        ExitThroughQuestion()}));
    ASSERT_FALSE(run.timedOut) << run.transcript;
    EXPECT_EQ(run.status, 0) << run.errors << run.transcript;
    EXPECT_FALSE(Contains(run.transcript, "window #207 ")) << run.transcript;
    EXPECT_EQ(ReadHostFile(machine.Host(EDITOR_LEVEL_FILE)), levelFile);
    EXPECT_EQ(ReadHostFile(machine.Host("C:\\EDIT\\EDIT.EXE")), "old editor");
    EXPECT_FALSE(HostFileExists(machine.Host(SELECTION_FILE)));
    std::string log = ReadHostFile(machine.Host(LOG));
    EXPECT_FALSE(Contains(log, "Initiating service")) << log;
    EXPECT_FALSE(Contains(log, "Updating")) << log;
}

INSTANTIATE_TEST_SUITE_P(
    RunPackage, NothingToService,
    ::testing::Values(
        // Serviced already by a later package.
        UnpairedCase{"InstalledAtAHigherLevel", EDITOR, "XR06200_"},
        UnpairedCase{"AnotherComponent", {"Quarix Editor", 0x2000, 0x21, "560300008"}, OLD_LEVEL}),
    [](const ::testing::TestParamInfo<UnpairedCase>& info) { return info.param.name; });

// The same tree served from a folder of a fixed drive and from a share.
struct TreeSource {
    const char* name;
    const char* directory; // the response file's :SERVICE
    bool onShare;
};

class RunFromTree : public ::testing::TestWithParam<TreeSource> {};

// Both replace flags: a newer installed file and protected ones are
// replaced without a question, and keep their attributes; the log goes
// where the response file says.
TEST_P(RunFromTree, WithBothReplaceFlagsNothingIsAskedAndEveryFileIsReplaced) {
    const TreeSource& source = GetParam();
    ToolMachine machine;
    machine.fixture.Drive('D');
    if (source.onShare)
        machine.fixture.Toml("[shares]\n'\\\\SERVER\\FIXES' = '" + machine.Host("D:\\SHARED") +
                             "'\n");
    InstallEditor(machine);
    machine.fixture.File("C:\\EDIT\\EDIT.EXE", "newer editor")
        .Modified("C:\\EDIT\\EDIT.EXE", 2025, 1, 2);
    InstallOld(machine, "C:\\EDIT\\SPELL.DLL", "old speller");
    machine.fixture.Attributes("C:\\EDIT\\SPELL.DLL", qrx::ATTR_READONLY);
    InstallOld(machine, "C:\\EDIT\\WORDS.DAT", "old words");
    machine.fixture.Attributes("C:\\EDIT\\WORDS.DAT", qrx::ATTR_HIDDEN | qrx::ATTR_SYSTEM);
    machine.fixture.Folder("C:\\LOGS");
    machine.fixture.File("C:\\SERVICE.RSP", std::string(":SERVICE ") + source.directory +
                                                "\r\n:LOGFILE C:\\LOGS\\EDIT.LOG\r\n"
                                                ":FLAGS REPLACE_NEWER REPLACE_PROTECTED\r\n");
    AuthoredPackageSpec package{NEW_LEVEL,
                                {Editor({{"EDIT.EXE", "new editor", 0, true},
                                         {"SPELL.DLL", "new speller"},
                                         {"WORDS.DAT", "new words", 0, true}})}};
    PutTree(machine, BuildAuthoredPackage(machine, package)[0],
            source.onShare ? "D:\\SHARED\\PKG" : "D:\\PKG");

    ToolRun run =
        RunTool(machine, Steps({StartService(EDITOR.title), ServiceDone()}), {"C:\\SERVICE.RSP"});
    ASSERT_FALSE(run.timedOut) << run.transcript;
    EXPECT_EQ(run.status, 0) << run.errors << run.transcript;
    for (const char* question : {"window #204 ", "window #206 ", "window #208 ", "window #209 "})
        EXPECT_FALSE(Contains(run.transcript, question)) << question << run.transcript;

    EXPECT_EQ(ReadHostFile(machine.Host("C:\\EDIT\\EDIT.EXE")), "new editor");
    EXPECT_EQ(ReadHostFile(machine.Host("C:\\EDIT\\SPELL.DLL")), "new speller");
    EXPECT_EQ(ReadHostFile(machine.Host("C:\\EDIT\\WORDS.DAT")), "new words");
    EXPECT_EQ(AttributesOf("C:\\EDIT\\EDIT.EXE") & 0x07, 0);
    EXPECT_EQ(AttributesOf("C:\\EDIT\\SPELL.DLL") & 0x07, qrx::ATTR_READONLY);
    EXPECT_EQ(AttributesOf("C:\\EDIT\\WORDS.DAT") & 0x07, qrx::ATTR_HIDDEN | qrx::ATTR_SYSTEM);
    // The newer file now carries the package's date.
    qrx::FileStatus status{};
    ASSERT_EQ(qrx::QueryPathInfo("C:\\EDIT\\EDIT.EXE", &status), 0);
    EXPECT_EQ(status.lastWriteDate, (2024 - 1980) << 9 | 5 << 5 | 1);
    EXPECT_EQ(NamesIn(machine.Host("C:\\EDIT")),
              (std::vector<std::string>{"EDIT.EXE", "SPELL.DLL", "SYSLEVEL.EDT", "WORDS.DAT"}));
    ExpectLevelRaised(machine, EDITOR_LEVEL_FILE);
    EXPECT_FALSE(HostFileExists(machine.Host(SELECTION_FILE)));

    std::string log = ReadHostFile(machine.Host("C:\\LOGS\\EDIT.LOG"));
    EXPECT_TRUE(InOrder(log, {"Initiating service on ", "Updating C:\\EDIT\\EDIT.EXE",
                              "Updating C:\\EDIT\\SPELL.DLL", "Updating C:\\EDIT\\WORDS.DAT",
                              "Restavo service completed successfully."}))
        << log;
    EXPECT_FALSE(HostFileExists(machine.Host(LOG)));
}

INSTANTIATE_TEST_SUITE_P(RunPackage, RunFromTree,
                         ::testing::Values(TreeSource{"FixedDrive", "D:\\PKG", false},
                                           TreeSource{"Share", "\\\\SERVER\\FIXES\\PKG", true}),
                         [](const ::testing::TestParamInfo<TreeSource>& info) {
                             return info.param.name;
                         });

} // namespace
