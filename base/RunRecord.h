#pragma once
// The record of one run, kept as it goes, for the report written when the
// run ends (control/Report.h): the products and their levels, each target
// file's decision and result, the questions and their answers, the room
// each drive needs, the user exits, the phases' times and how the run
// ended. A plan (`--plan`) keeps the same record with decisions only.
//
// Threading: every call may be made from either thread; each takes the
// record's own lock for a few copies and never calls out while holding it.
// The records are compact and appended to vectors, so a run of many
// thousands of files pays a few allocations per file.

#include <cstdint>
#include <string>
#include <vector>

// What the run does, or would do, with one target file.
enum class FileDecision : uint8_t {
    Replace,       // an installed file replaced by the package's
    Add,           // a file added beside its companion
    UpToDate,      // the installed file is the package's (same size, same minute)
    NotNeeded,     // no file of the run's directories needs the entry
    Refused,       // a version check refuses the update
    KeepNewer,     // the installed file is newer and the person kept it
    KeepProtected, // a read-only, hidden or system file the person kept
    AskNewer,      // a plan: a person would be asked about a newer file
    AskProtected,  // a plan: a person would be asked about a protected file
    InUse,         // held by a running program: the service needs a restart
};

enum class FileResult : uint8_t {
    Done,    // written
    Skipped, // nothing to write
    Failed,  // the write failed with the error kept
    Planned, // a plan's decision
    NotRun,  // the run ended before it
};

enum class QuestionKind : uint8_t { NewerFile, ProtectedFile, KeepOldFile, FileInUse, DiskSpace };

enum class RunOutcome : uint8_t { None, Complete, Cancelled, Fatal, Restart, NothingToDo };

enum class RunPhase : uint8_t { Startup, Inspect, Search, Checks, Service, LevelFiles, UserExits };

enum class LevelFileResult : uint8_t { Unchanged, Rewritten, WouldRewrite, Failed };

struct FileRecord {
    std::string product;
    std::string entry;
    std::string target; // empty: no target (NotNeeded)
    const char* reason; // a literal
    uint16_t diskette;
    uint16_t error;
    FileDecision decision;
    FileResult result;
};

struct QuestionRecord {
    QuestionKind kind;
    std::string subject;
    const char* answer; // a literal; null in a plan
    const char* flag;   // the response-file flag that answers it; null when none does
};

struct ProductReport {
    std::string title;
    std::string levelFile;
    std::string levelBefore;
    std::string levelAfter;
    std::string packageLevel;
    std::vector<std::string> directories;
    bool selected;
    LevelFileResult levelFileResult;
};

struct SpaceRecord {
    char drive;
    int64_t needed;
    int64_t available;
};

struct UserExitRecord {
    std::string product;
    std::string command;
    int32_t result; // -1: not run (a plan)
};

struct PhaseRecord {
    RunPhase phase;
    double seconds;
};

struct RunRecord {
    bool planning = false;
    RunOutcome outcome = RunOutcome::None;
    bool changed = false;
    bool fatal = false;
    uint16_t fatalCode = 0;
    std::string fatalText;
    int64_t started = 0;      // seconds since the epoch, UTC
    std::string responseFile; // the response or selection file start-up read
    std::vector<ProductReport> products;
    std::vector<FileRecord> files;
    std::vector<QuestionRecord> questions;
    std::vector<SpaceRecord> space;
    std::vector<UserExitRecord> userExits;
    std::vector<PhaseRecord> phases;
};

// A plan: the engine decides but changes nothing and asks nobody. Set once
// before anything runs.
void SetPlanningRun(bool planning);
bool PlanningRun();

// Empties the record and notes the start time (start-up; tests between
// cases).
void ResetRunRecord();

// Whether each target file's record is kept (by default it is): a run
// whose record nobody reads, neither a report nor a plan, keeps the rest
// but not the files, some two hundred bytes each. A plan keeps them always.
void KeepFileRecords(bool keep);

// A product the package pairs with, keyed by its level file; a second call
// for the same file changes nothing.
void RecordProduct(const char* title, const char* levelFile, const char* levelBefore,
                   const char* packageLevel);
// The product of the run: selected, with its directories of the run.
void RecordProductInRun(const char* levelFile, const std::vector<std::string>& directories);
void RecordLevelFile(const char* levelFile, LevelFileResult result, const char* levelAfter);

// Answers the record's index, for RecordFileResult.
uint32_t RecordFileDecision(const char* product, const char* entry, uint16_t diskette,
                            const char* target, FileDecision decision, const char* reason);
void RecordFileResult(uint32_t index, FileResult result, uint16_t error);
// The decision of a record already made (a question answered).
void RecordFileDecisionChange(uint32_t index, FileDecision decision, const char* reason);

void RecordQuestion(QuestionKind kind, const char* subject, const char* answer, const char* flag);
void RecordSpace(char drive, int64_t needed, int64_t available);
void RecordUserExit(const char* product, const char* command, int32_t result);
void RecordFatal(uint16_t code, const char* text);
void RecordResponseFile(const char* path);
// The first outcome recorded stands. A restart also calls the hook below.
void RecordOutcome(RunOutcome outcome);
// Called (outside the record's lock) when a run that is no plan records
// that it needs a restart: the run stops there, and the process may be
// ended from outside while the restart dialog is up. Null: nothing.
void SetRestartHook(void (*hook)());
// A file or level file of the machine was written.
void RecordChanged();
void RecordPhase(RunPhase phase, double seconds);

// Times a phase from its making to its end.
class PhaseTimer {
  public:
    explicit PhaseTimer(RunPhase phase);
    ~PhaseTimer();
    PhaseTimer(const PhaseTimer&) = delete;
    PhaseTimer& operator=(const PhaseTimer&) = delete;

  private:
    RunPhase phase_;
    int64_t startNanoseconds_;
};

// A copy of the record as it stands.
RunRecord CopyRunRecord();

// The record's words for the report.
const char* DecisionName(FileDecision decision);
const char* ResultName(FileResult result);
const char* QuestionName(QuestionKind kind);
const char* OutcomeName(RunOutcome outcome);
const char* PhaseName(RunPhase phase);
const char* LevelFileResultName(LevelFileResult result);
