#include "drives/DiskCheck.h"
#include "base/PersonPort.h"
#include "tests/support/FakePerson.h"
#include "tests/support/MachineFixture.h"
#include "tests/support/PoolReleaseAtEnd.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Keeps the parts of a report that the tests compare. The argument is a copy, so it does not
// depend on the caller's array after the hook returns.
struct Report {
    uint16_t code;
    uint16_t textId;
    uint16_t flags;
    std::string argument;
};

// At file scope because the hook is a plain function and cannot reach the fixture object.
std::vector<Report> reports;

uint16_t CaptureReport(uint16_t code, uint16_t textId, uint16_t, const MessageArgument* arguments,
                       uint16_t argumentCount, uint16_t flags, uint32_t) {
    // A report without arguments, or with a null text, is recorded with an empty string.
    std::string argument = argumentCount > 0 && arguments[0].text ? arguments[0].text : "";
    reports.push_back({code, textId, flags, argument});
    return 0;
}

class DiskCheck : public ::testing::Test {
  protected:
    void SetUp() override {
        reports.clear();
        ConnectFakePerson(CaptureReport);
    }
    void TearDown() override { ConnectPersonPort(nullptr); }

    // A stand-in check program that records its arguments and ends with `code`.
    void InstallCheckProgram(int code) {
        std::string script = m.Root() + "/chkdsk-standin";
        std::ofstream out(script);
        // The script appends, so several runs leave one line each, in the order in which they were
        // started.
        out << "#!/bin/sh\necho \"$@\" >> '" << m.Root() << "/chkdsk.args'\nexit " << code << "\n";
        // Closed here so that the script is complete on disk before anything runs it.
        out.close();
        chmod(script.c_str(), 0755);
        // Single quotes make the path a TOML literal string, in which backslashes are not escapes.
        m.Toml("[programs]\n\"CHKDSK.COM\" = '" + script + "'\n");
    }

    // Gives an empty string when the script never ran, because the arguments file does not exist
    // then.
    std::string CheckedArguments() const {
        std::ifstream in(m.Root() + "/chkdsk.args");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    MachineFixture m;
};

} // namespace

TEST_F(DiskCheck, RunsNothingOnADriveWhoseAllocationQuerySucceeds) {
    m.Drive('C');
    InstallCheckProgram(0);
    m.Load();
    RunDiskCheck('C');
    EXPECT_EQ(CheckedArguments(), "");
    EXPECT_TRUE(reports.empty());
}

TEST_F(DiskCheck, ChecksADriveThatAsksForItWithLetterColonAndSlashF) {
    m.Drive('C').Drive('E', "fixed", "needs-check = true");
    InstallCheckProgram(0);
    m.Load();
    RunDiskCheck('E');
    EXPECT_EQ(CheckedArguments(), "E: /f\n");
    EXPECT_TRUE(reports.empty());
}

TEST_F(DiskCheck, AFailedOrMissingCheckIsFatalWithExitCodeOne) {
    struct Case {
        const char* what;
        bool install;
        int code;
    } cases[] = {{"non-zero result", true, 3}, {"cannot be started", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reports.clear();
        // Each case needs its own configuration, so it loads a machine of its own and leaves the
        // fixture's one unused.
        MachineFixture machine;
        machine.Drive('C', "fixed", "needs-check = true");
        // Without the entry under [programs] there is no CHKDSK.COM to start, which must end in
        // the same report as a non-zero result.
        if (c.install) {
            std::string script = machine.Root() + "/chkdsk-standin";
            // The stream is a temporary, so the file is written and closed at the end of this
            // statement.
            std::ofstream(script) << "#!/bin/sh\nexit " << c.code << "\n";
            chmod(script.c_str(), 0755);
            machine.Toml("[programs]\n\"CHKDSK.COM\" = '" + script + "'\n");
        }
        machine.Load();
        RunDiskCheck('C');
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].code, 1);
        EXPECT_EQ(reports[0].textId, 135);
        EXPECT_EQ(reports[0].flags, ERR_FATAL + ERR_ALLOW_EXIT);
        EXPECT_EQ(reports[0].argument, "CHKDSK.COM");
    }
}

TEST_F(DiskCheck, BeforeStartChecksOnlyEligibleDrivesThatAskInLetterOrder) {
    m.Drive('C', "fixed", "needs-check = true")
        .Drive('D', "network", "needs-check = true")
        .Drive('E')
        .Drive('F', "fixed", "needs-check = true");
    m.Diskette('A', {"DISK 0"}, 1);
    InstallCheckProgram(0);
    m.Load();
    CheckDrivesBeforeStart();
    // A is a diskette drive, D is remote and E does not ask for a check, which leaves C and F. The
    // script's appended lines also prove the order.
    EXPECT_EQ(CheckedArguments(), "C: /f\nF: /f\n");
    EXPECT_TRUE(reports.empty());
}
