// Two packages in a row: the files of the first are written with their
// ".VERSION" stamps, so that the second's version check (CHECK_VERSION_EA)
// reads them, replaces what it brings newer and keeps what it brings older.

#include "tests/run/AuthoredPackage.h"
#include "tests/run/RunChecks.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/xattr.h>
#include <vector>

namespace {

constexpr ProductIdentity EDITOR = {"Quarix Editor", 0x2000, 0x21, "560300007"};
constexpr const char* EDITOR_LEVEL_FILE = "C:\\EDIT\\SYSLEVEL.EDT";

// The stamp as the host layer keeps ".VERSION": the text and its zero in
// user..VERSION, the needed flag beside it.
void StampInstalled(ToolMachine& machine, const std::string& path, const std::string& version) {
    std::string host = machine.Host(path), value = version + '\0';
    const char needed = static_cast<char>(0x80);
    ASSERT_EQ(setxattr(host.c_str(), "user..VERSION", value.data(), value.size(), 0), 0) << path;
    ASSERT_EQ(setxattr(host.c_str(), "user.QRX.FLAG..VERSION", &needed, 1, 0), 0) << path;
}

std::string StampOf(const ToolMachine& machine, const std::string& path) {
    char value[64];
    ssize_t n = getxattr(machine.Host(path).c_str(), "user..VERSION", value, sizeof value);
    return n < 1 ? "" : std::string(value, static_cast<size_t>(n - 1)); // its zero left out
}

// A file of a package that is checked by its stamp.
PackageFile Stamped(const char* name, const std::string& content, bool pack,
                    const std::string& version, const std::string& date) {
    PackageFile f{name, content, 0, pack, date};
    f.extra = "flags = [\"CHECK_VERSION_EA\"]\nversion = \"" + version + "\"";
    return f;
}

PackageProduct Editor(const char* level, const char* previous, std::vector<PackageFile> files) {
    PackageProduct p{"EDIT", EDITOR, level, previous, {"C:\\EDIT"}};
    p.files = std::move(files);
    return p;
}

ToolRun Service(ToolMachine& machine, const AuthoredPackageSpec& package, const char* name) {
    const std::string tree = std::string("D:\\") + name;
    const std::string response = std::string("C:\\") + name + ".RSP";
    PutTree(machine, BuildAuthoredPackage(machine, package)[0], tree);
    machine.fixture.File(response,
                         ":SERVICE " + tree + "\r\n:LOGFILE C:\\LOGS\\" + name + ".LOG\r\n");
    return RunTool(machine, Steps({StartService(EDITOR.title), ServiceDone()}), {response});
}

} // namespace

TEST(RunVersionStamps, TheSecondPackageChecksTheStampsTheFirstWrote) {
    ToolMachine machine;
    machine.fixture.Drive('D').Folder("C:\\LOGS");
    InstallLevelFile(machine, EDITOR_LEVEL_FILE, EDITOR, "XR06000_", {"C:\\EDIT"});
    for (const char* name : {"EDIT.EXE", "SPELL.DLL", "WORDS.DAT"}) {
        std::string path = std::string("C:\\EDIT\\") + name;
        machine.fixture.File(path, "version 1").Modified(path, 2019, 3, 1);
        StampInstalled(machine, path, "COMP:1.0");
    }
    const char* first = "2024-05-01 10:30:00";
    const char* second = "2024-09-01 10:30:00";
    // Packed and plain files alike carry their stamps to the target.
    AuthoredPackageSpec one{"XR06100_",
                            {Editor("XR06100_", "XR06000_",
                                    {Stamped("EDIT.EXE", "editor 2", true, "COMP:2.0", first),
                                     Stamped("SPELL.DLL", "speller 2", false, "COMP:2.0", first),
                                     Stamped("WORDS.DAT", "words 2", true, "COMP:2.0", first)})}};
    ToolRun run = Service(machine, one, "ONE");
    ASSERT_FALSE(run.timedOut) << run.transcript;
    ASSERT_EQ(run.status, 0) << run.errors << run.transcript;
    for (const char* name : {"EDIT.EXE", "SPELL.DLL", "WORDS.DAT"})
        EXPECT_EQ(StampOf(machine, std::string("C:\\EDIT\\") + name), "COMP:2.0") << name;

    AuthoredPackageSpec two{
        "XR06200_",
        {Editor("XR06200_", "XR06100_",
                {Stamped("EDIT.EXE", "editor 3", true, "COMP:3.0", second),
                 Stamped("SPELL.DLL", "speller 3", false, "COMP:3.0", second),
                 Stamped("WORDS.DAT", "words 1.5", true, "COMP:1.5", second)})}};
    run = Service(machine, two, "TWO");
    ASSERT_FALSE(run.timedOut) << run.transcript;
    EXPECT_EQ(run.status, 0) << run.errors << run.transcript;
    EXPECT_EQ(ReadHostFile(machine.Host("C:\\EDIT\\EDIT.EXE")), "editor 3");
    EXPECT_EQ(ReadHostFile(machine.Host("C:\\EDIT\\SPELL.DLL")), "speller 3");
    EXPECT_EQ(StampOf(machine, "C:\\EDIT\\EDIT.EXE"), "COMP:3.0");
    EXPECT_EQ(StampOf(machine, "C:\\EDIT\\SPELL.DLL"), "COMP:3.0");
    // Older by its stamp: kept, stamp and all.
    EXPECT_EQ(ReadHostFile(machine.Host("C:\\EDIT\\WORDS.DAT")), "words 2");
    EXPECT_EQ(StampOf(machine, "C:\\EDIT\\WORDS.DAT"), "COMP:2.0");
    EXPECT_EQ(LevelsOf(machine, EDITOR_LEVEL_FILE).current, "XR06200_");

    std::string log = ReadHostFile(machine.Host("C:\\LOGS\\TWO.LOG"));
    EXPECT_TRUE(InOrder(log, {"Updating C:\\EDIT\\EDIT.EXE", "Updating C:\\EDIT\\SPELL.DLL",
                              "completed successfully."}))
        << log;
    EXPECT_FALSE(Contains(log, "WORDS.DAT")) << log;
}
