// How the report names the end of a run from what the run recorded and the
// status it ends with, and what it says changed: the words the fleet and
// any other reader act on.

#include "base/RunRecord.h"
#include "control/Report.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <functional>

namespace {

using nlohmann::json;

json Report(int status) {
    return json::parse(RunReportText(status));
}

// A serviced product whose level moved from A to B.
void ProductServiced() {
    // RecordProductInRun names the product by its level file's path alone, so the path in both
    // calls must be the same string.
    RecordProduct("Editor", "C:\\EDIT\\SYSLEVEL.EDT", "ED000100", "ED000200");
    RecordProductInRun("C:\\EDIT\\SYSLEVEL.EDT", {"C:\\EDIT"});
}

// The planning flag and the run record are process-wide and outlive a test, so both are put back
// before and after. A test that switches to planning sets the flag first and resets the record
// after it, in the same order as here.
class RunReport : public ::testing::Test {
  protected:
    void SetUp() override {
        SetPlanningRun(false);
        ResetRunRecord();
    }
    void TearDown() override {
        SetPlanningRun(false);
        // The last test leaves file records switched off; without this, a service-mode test run
        // after it would find an empty "files" list.
        KeepFileRecords(true);
        ResetRunRecord();
    }
};

} // namespace

// With nothing recorded, the status decides: 0 and 143 (128 plus signal 15) give "cancelled",
// while 1 gives "fatal". A recorded outcome wins over a status of 0, and a recorded fatal error
// wins over an outcome recorded before it.
TEST_F(RunReport, TheOutcomeComesFromTheRecordThenTheStatus) {
    struct Case {
        const char* name;
        std::function<void()> run;
        int status;
        const char* outcome;
        bool fatal;
    } cases[] = {
        {"completed", [] { RecordOutcome(RunOutcome::Complete); }, 0, "complete", false},
        {"Exit before service", [] {}, 0, "cancelled", false},
        {"a termination signal", [] {}, 143, "cancelled", false},
        {"a fatal report", [] { RecordFatal(23, "Updating C:\\A failed with error 23."); }, 23,
         "fatal", true},
        {"a fatal report after completion is still fatal",
         [] {
             RecordOutcome(RunOutcome::Complete);
             RecordFatal(5, "x");
         },
         5, "fatal", true},
        {"a failed start-up without text", [] {}, 1, "fatal", true},
        {"restart", [] { RecordOutcome(RunOutcome::Restart); }, 0, "restart", false},
        {"the first outcome stands",
         [] {
             RecordOutcome(RunOutcome::NothingToDo);
             RecordOutcome(RunOutcome::Complete);
         },
         0, "nothing-to-do", false},
    };
    for (const Case& c : cases) {
        // The first outcome recorded stands, so without a reset the "complete" of the first case
        // would name the cases after it.
        ResetRunRecord();
        c.run();
        json report = Report(c.status);
        EXPECT_EQ(report["outcome"], c.outcome) << c.name;
        EXPECT_EQ(report["status"], c.status) << c.name;
        // Indexing a non-const json object with a missing key gives null, so a null "fatal" and an
        // absent one both pass as not fatal.
        EXPECT_EQ(report["fatal"].is_object(), c.fatal) << c.name;
        if (c.fatal) {
            // This also covers status 1 with no RecordFatal call, where the report has to supply a
            // message of its own.
            EXPECT_FALSE(report["fatal"]["message"].get<std::string>().empty()) << c.name;
        }
    }
}

// A run says changed only for what it wrote; a plan for what the run
// would write (asking counts: the person may say yes).
TEST_F(RunReport, ChangedIsWhatWasOrWouldBeWritten) {
    // A null outcome means the case doesn't check it; the two service cases leave it out.
    struct Case {
        const char* name;
        bool planning;
        std::function<void()> run;
        bool changed;
        const char* outcome; // of a plan
    } cases[] = {
        {"run: a file replaced", false, [] { RecordChanged(); }, true, nullptr},
        {"run: nothing written", false,
         [] {
             // A product in the run and a decision to replace a file are still intentions. In
             // service mode "changed" stays false until RecordChanged is called.
             ProductServiced();
             RecordFileDecision("Editor", "EDIT.EXE", 1, "C:\\EDIT\\EDIT.EXE",
                                FileDecision::Replace, "older");
         },
         false, nullptr},
        {"plan: a file to replace", true,
         [] {
             RecordFileDecision("Editor", "EDIT.EXE", 1, "C:\\EDIT\\EDIT.EXE",
                                FileDecision::Replace, "older");
         },
         true, "complete"},
        {"plan: a question", true,
         [] {
             RecordFileDecision("Editor", "EDIT.EXE", 1, "C:\\EDIT\\EDIT.EXE",
                                FileDecision::AskNewer, "newer");
         },
         true, "complete"},
        {"plan: up to date, level to move", true,
         [] {
             // The one file is up to date, so "changed" can come only from the level file, which
             // would go from ED000100 to ED000200.
             ProductServiced();
             RecordLevelFile("C:\\EDIT\\SYSLEVEL.EDT", LevelFileResult::WouldRewrite, "ED000200");
             RecordFileDecision("Editor", "EDIT.EXE", 1, "C:\\EDIT\\EDIT.EXE",
                                FileDecision::UpToDate, "same");
         },
         true, "complete"},
        {"plan: everything at its level", true,
         [] {
             // The level is ED000200 on both sides. The level file is still recorded as
             // WouldRewrite, so that record by itself must not count as a change when the level
             // stays where it is.
             RecordProduct("Editor", "C:\\EDIT\\SYSLEVEL.EDT", "ED000200", "ED000200");
             RecordProductInRun("C:\\EDIT\\SYSLEVEL.EDT", {"C:\\EDIT"});
             RecordLevelFile("C:\\EDIT\\SYSLEVEL.EDT", LevelFileResult::WouldRewrite, "ED000200");
             RecordFileDecision("Editor", "EDIT.EXE", 1, nullptr, FileDecision::NotNeeded, "none");
         },
         false, "nothing-to-do"},
        {"plan: a file in use", true,
         [] {
             // A file in use is not one the plan would write, so "changed" is false, and the
             // outcome is the recorded Restart rather than "nothing-to-do".
             RecordFileDecision("Base", "CORE.DLL", 0, "C:\\QRX\\CORE.DLL", FileDecision::InUse,
                                "held");
             RecordOutcome(RunOutcome::Restart);
         },
         false, "restart"},
    };
    for (const Case& c : cases) {
        SetPlanningRun(c.planning);
        ResetRunRecord();
        c.run();
        json report = Report(0);
        EXPECT_EQ(report["mode"], c.planning ? "plan" : "service") << c.name;
        EXPECT_EQ(report["changed"], c.changed) << c.name;
        if (c.outcome) {
            EXPECT_EQ(report["outcome"], c.outcome) << c.name;
        }
    }
}

// A file's record made before its replacement stays "not-run" when the
// process ends inside it; a plan's are "planned"; a target's absence is null.
TEST_F(RunReport, FileRecordsKeepTheirDecisionAndResult) {
    // The returned index is the handle by which the result is attached later. The second record's
    // index is dropped on purpose, which leaves that record without a result.
    uint32_t done = RecordFileDecision("Editor", "EDIT.EXE", 2, "C:\\EDIT\\EDIT.EXE",
                                       FileDecision::Replace, "older");
    RecordFileResult(done, FileResult::Failed, 112);
    RecordFileDecision("Editor", "EDIT.HLP", 2, "C:\\EDIT\\EDIT.HLP", FileDecision::Replace,
                       "older");
    RecordFileDecision("Editor", "EDIT.INI", 2, nullptr, FileDecision::NotNeeded, "none");
    json files = Report(112)["files"];
    // An assertion rather than an expectation, because the lines below index the array and a
    // shorter one would make their failures misleading.
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0]["result"], "failed");
    EXPECT_EQ(files[0]["error"], 112);
    EXPECT_EQ(files[0]["diskette"], 2);
    EXPECT_EQ(files[1]["result"], "not-run");
    EXPECT_TRUE(files[2]["target"].is_null());

    SetPlanningRun(true);
    ResetRunRecord();
    // Even a decision that would first ask the person reads "planned", since a plan carries
    // nothing out.
    RecordFileDecision("Editor", "EDIT.EXE", 2, "C:\\EDIT\\EDIT.EXE", FileDecision::AskProtected,
                       "read-only");
    EXPECT_EQ(Report(0)["files"][0]["result"], "planned");
}

// A service nobody reports on keeps no file records, which at 100,000 files
// would be some twenty megabytes; a plan keeps them, for it prints them.
TEST_F(RunReport, FileRecordsAreKeptOnlyWhereSomethingReadsThem) {
    // Records are kept when either flag is set: keep alone gives 1, planning alone gives 1,
    // neither gives 0.
    struct Case {
        bool keep, planning;
        size_t files;
    } cases[] = {{true, false, 1}, {false, false, 0}, {false, true, 1}};
    for (const Case& c : cases) {
        KeepFileRecords(c.keep);
        SetPlanningRun(c.planning);
        ResetRunRecord();
        // An index comes back even when no record is kept, and the next two calls are made with it
        // regardless. They have to accept it without adding a record, or the count of 0 in the
        // second case fails.
        uint32_t index = RecordFileDecision("Editor", "EDIT.EXE", 2, "C:\\EDIT\\EDIT.EXE",
                                            FileDecision::Replace, "older");
        RecordFileResult(index, FileResult::Done, 0);
        RecordFileDecisionChange(index, FileDecision::KeepNewer, "newer");
        EXPECT_EQ(CopyRunRecord().files.size(), c.files) << c.keep << c.planning;
    }
}
