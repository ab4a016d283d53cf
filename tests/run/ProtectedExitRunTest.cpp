// A run that ends from a report while a protected file is being replaced:
// the file's attributes are what they were before the run, read-only or
// hidden and system, whichever report ended it.

#include "platform/kernel/FileInfo.h"
#include "tests/run/AuthoredPackage.h"
#include "tests/run/RunChecks.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// The installed level file and the package are both built from this identity, and its title is the
// one StartService waits for in the main window.
constexpr ProductIdentity EDITOR = {"Quarix Editor", 0x2000, 0x21, "560300007"};
constexpr const char* EDITOR_LEVEL_FILE = "C:\\EDIT\\SYSLEVEL.EDT";
constexpr const char* OLD_LEVEL = "XR06000_";
constexpr const char* NEW_LEVEL = "XR06100_";

// An unpack tool that answers every request with `line`.
std::string FailingTool(const std::string& line) {
    // `line` lands inside single quotes in the script, so it must not contain one itself; a
    // percent sign is printed as it stands, since printf takes the line as an argument. Each
    // answer closes with an empty line, and the loop ends when the request input does.
    return "#!/bin/sh\n"
           "while IFS= read -r request; do\n"
           "  printf '%s\\r\\n\\r\\n' '" +
           line +
           "'\n"
           "done\n";
}

struct Ending {
    const char* name;
    const char* toolLine;
    const char* dialog;
    int status;
};

// Each status repeats the number in the tool's message: UNP0023 must end the run with 23, UNP0112
// with 112.
constexpr Ending ENDINGS[] = {
    {"FatalReport", "UNP0023: The packed file is damaged.", "#217", 23},
    {"DiskFullReport", "UNP0112: The disk is full.", "#218", 112},
};

struct Protection {
    const char* name;
    uint16_t attributes;
};

constexpr Protection PROTECTIONS[] = {
    {"ReadOnly", qrx::ATTR_READONLY},
    {"HiddenSystem", qrx::ATTR_HIDDEN | qrx::ATTR_SYSTEM},
};

// GoogleTest finds PrintTo by argument-dependent lookup and then shows the case's name, not the
// struct's bytes, when it prints a parameter.
void PrintTo(const Ending& ending, std::ostream* out) {
    *out << ending.name;
}
void PrintTo(const Protection& protection, std::ostream* out) {
    *out << protection.name;
}

class ProtectedExit : public ::testing::TestWithParam<std::tuple<Ending, Protection>> {};

// The protected file is the package's only one, replaced without a question
// (REPLACE_PROTECTED); the tool fails its call and Exit in the report ends
// the run.
TEST_P(ProtectedExit, ExitFromTheReportLeavesTheTargetsAttributesAsTheyWere) {
    const auto& [ending, protection] = GetParam();
    ToolMachine machine;
    machine.fixture.Drive('D');
    InstallLevelFile(machine, EDITOR_LEVEL_FILE, EDITOR, OLD_LEVEL, {"C:\\EDIT"});
    machine.fixture.File("C:\\EDIT\\SPELL.DLL", "old speller")
        .Modified("C:\\EDIT\\SPELL.DLL", 2019, 3, 1);
    machine.fixture.Attributes("C:\\EDIT\\SPELL.DLL", protection.attributes);
    machine.fixture.File("C:\\SERVICE.RSP",
                         ":SERVICE D:\\PKG\r\n:FLAGS REPLACE_NEWER REPLACE_PROTECTED\r\n");
    PackageProduct editor{"EDIT", EDITOR, NEW_LEVEL, OLD_LEVEL, {"C:\\EDIT"}};
    editor.files = {{"SPELL.DLL", "new speller"}};
    std::string tree = BuildAuthoredPackage(machine, {NEW_LEVEL, {editor}})[0];
    // Written before the tree goes to D, so the package the run reads carries the failing tool.
    WriteHostFile(tree + "/UNPACK.EXE", FailingTool(ending.toolLine));
    PutTree(machine, tree, "D:\\PKG");

    const std::string dialog = ending.dialog;
    ToolRun run = RunTool(
        machine,
        Steps({StartService(EDITOR.title), {"wait " + dialog, "press " + dialog + " \"Exit\""}}),
        {"C:\\SERVICE.RSP"});
    ASSERT_FALSE(run.timedOut) << run.transcript;
    EXPECT_EQ(run.status, ending.status) << run.errors << run.transcript;
    // The space after the number keeps "#217" from matching a longer one such as "#2170".
    EXPECT_TRUE(Contains(run.transcript, "window " + dialog + " ")) << run.transcript;
    EXPECT_EQ(ReadHostFile(machine.Host("C:\\EDIT\\SPELL.DLL")), "old speller");
    // The mask leaves the read-only, hidden and system bits. Equality also catches a bit the run
    // added, such as read-only left on the hidden and system file.
    EXPECT_EQ(AttributesOf("C:\\EDIT\\SPELL.DLL") & 0x07, protection.attributes);
    EXPECT_EQ(LevelsOf(machine, EDITOR_LEVEL_FILE).current, OLD_LEVEL);
}

INSTANTIATE_TEST_SUITE_P(Endings, ProtectedExit,
                         ::testing::Combine(::testing::ValuesIn(ENDINGS),
                                            ::testing::ValuesIn(PROTECTIONS)),
                         [](const ::testing::TestParamInfo<std::tuple<Ending, Protection>>& info) {
                             // The std::string makes + join the two names, as in
                             // FatalReportReadOnly. GoogleTest needs each joined name to be unique
                             // and free of spaces and punctuation.
                             return std::string(std::get<0>(info.param).name) +
                                    std::get<1>(info.param).name;
                         });

} // namespace
