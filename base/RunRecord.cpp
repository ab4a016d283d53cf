/*
 * Collects what a run decides, asks and does in one record for the whole process, and hands it out
 * as a copy. A single mutex guards the record; the planning flag, the switch for file records and
 * the restart hook are atomics that can be read without it. Later results find their entry again
 * by a product's level file or by the index RecordFileDecision answered, so the product or
 * decision must be entered first. The functions at the end turn the enumerations into fixed words.
 */
#include "base/RunRecord.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>

namespace {

std::atomic<bool> planningRun{false};
std::atomic<bool> fileRecordsKept{true};
std::atomic<void (*)()> restartHook{nullptr};

// The record and the mutex that guards it. The mutex is not recursive, so a function holding it
// must not call another one that locks it.
struct Kept {
    std::mutex lock;
    RunRecord record;
};

Kept& Record() {
    // Never destroyed: the exit routine reads it while the process ends.
    static Kept* kept = new Kept;
    return *kept;
}

int64_t Nanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Turns a null text into an empty one, since a std::string must not be built from null.
std::string Text(const char* text) {
    return text ? std::string(text) : std::string();
}

// The caller must hold the lock, and the pointer is good only while it does: a product added later
// may move the entries.
ProductReport* FindProduct(RunRecord& r, const char* levelFile) {
    for (ProductReport& product : r.products)
        if (product.levelFile == Text(levelFile))
            return &product;
    return nullptr;
}

} // namespace

// Sets both the flag that other functions read without the lock and the copy inside the record.
void SetPlanningRun(bool planning) {
    planningRun.store(planning);
    std::lock_guard guard(Record().lock);
    Record().record.planning = planning;
}

void KeepFileRecords(bool keep) {
    fileRecordsKept.store(keep);
}

bool PlanningRun() {
    return planningRun.load();
}

// Empties the record but carries the planning flag over, as SetPlanningRun may have been called
// before. File indexes handed out earlier no longer name their entries.
void ResetRunRecord() {
    Kept& k = Record();
    std::lock_guard guard(k.lock);
    k.record = RunRecord{};
    k.record.planning = planningRun.load();
    k.record.started = static_cast<int64_t>(std::time(nullptr));
}

// The level file identifies a product, so a second call with the same one changes nothing, not
// even the title. The level before is entered twice: it also stands as the level after until
// RecordLevelFile gives another.
void RecordProduct(const char* title, const char* levelFile, const char* levelBefore,
                   const char* packageLevel) {
    Kept& k = Record();
    std::lock_guard guard(k.lock);
    if (FindProduct(k.record, levelFile))
        return;
    k.record.products.push_back({Text(title),
                                 Text(levelFile),
                                 Text(levelBefore),
                                 Text(levelBefore),
                                 Text(packageLevel),
                                 {},
                                 false,
                                 LevelFileResult::Unchanged});
}

// Marks a product already entered as selected and replaces its directories. An unknown level file
// is ignored.
void RecordProductInRun(const char* levelFile, const std::vector<std::string>& directories) {
    Kept& k = Record();
    std::lock_guard guard(k.lock);
    if (ProductReport* product = FindProduct(k.record, levelFile)) {
        product->selected = true;
        product->directories = directories;
    }
}

void RecordLevelFile(const char* levelFile, LevelFileResult result, const char* levelAfter) {
    Kept& k = Record();
    std::lock_guard guard(k.lock);
    if (ProductReport* product = FindProduct(k.record, levelFile)) {
        product->levelFileResult = result;
        // Null keeps the level after as it stands, for a result that brings no new level.
        if (levelAfter)
            product->levelAfter = levelAfter;
    }
}

uint32_t RecordFileDecision(const char* product, const char* entry, uint16_t diskette,
                            const char* target, FileDecision decision, const char* reason) {
    Kept& k = Record();
    std::lock_guard guard(k.lock);
    // A planning run keeps its file records even when KeepFileRecords switched them off.
    if (!fileRecordsKept.load() && !planningRun.load())
        return static_cast<uint32_t>(-1); // no record: the later calls find none
    // The result to start with: it stays unless RecordFileResult replaces it, so a file never
    // reached still reads as NotRun.
    FileResult result = planningRun.load() ? FileResult::Planned : FileResult::NotRun;
    k.record.files.push_back(
        {Text(product), Text(entry), Text(target), reason, diskette, 0, decision, result});
    return static_cast<uint32_t>(k.record.files.size() - 1);
}

// The bounds test also takes in the index answered when no record was kept: -1 as uint32_t is
// 4294967295, beyond the size of the list.
void RecordFileResult(uint32_t index, FileResult result, uint16_t error) {
    Kept& k = Record();
    std::lock_guard guard(k.lock);
    if (index >= k.record.files.size())
        return;
    k.record.files[index].result = result;
    k.record.files[index].error = error;
}

// Replaces the decision and its reason together and leaves the result and error alone.
void RecordFileDecisionChange(uint32_t index, FileDecision decision, const char* reason) {
    Kept& k = Record();
    std::lock_guard guard(k.lock);
    if (index >= k.record.files.size())
        return;
    k.record.files[index].decision = decision;
    k.record.files[index].reason = reason;
}

void RecordQuestion(QuestionKind kind, const char* subject, const char* answer, const char* flag) {
    Kept& k = Record();
    std::lock_guard guard(k.lock);
    k.record.questions.push_back({kind, Text(subject), answer, flag});
}

void RecordSpace(char drive, int64_t needed, int64_t available) {
    Kept& k = Record();
    std::lock_guard guard(k.lock);
    // One entry per drive: a new measurement overwrites the earlier figures instead of adding a
    // second line.
    for (SpaceRecord& space : k.record.space)
        if (space.drive == drive) {
            space.needed = needed;
            space.available = available;
            return;
        }
    k.record.space.push_back({drive, needed, available});
}

void RecordUserExit(const char* product, const char* command, int32_t result) {
    Kept& k = Record();
    std::lock_guard guard(k.lock);
    k.record.userExits.push_back({Text(product), Text(command), result});
}

void RecordResponseFile(const char* path) {
    Kept& k = Record();
    std::lock_guard guard(k.lock);
    k.record.responseFile = Text(path);
}

void RecordFatal(uint16_t code, const char* text) {
    Kept& k = Record();
    std::lock_guard guard(k.lock);
    // The first fatal error stays; later ones, which may only follow from it, do not replace its
    // code and text.
    if (k.record.fatal)
        return;
    k.record.fatal = true;
    k.record.fatalCode = code;
    k.record.fatalText = Text(text);
}

// The first outcome other than None wins. After a Restart, a later Complete is dropped, and a
// repeated Restart does not run the hook again.
void RecordOutcome(RunOutcome outcome) {
    Kept& k = Record();
    {
        std::lock_guard guard(k.lock);
        if (k.record.outcome != RunOutcome::None)
            return;
        k.record.outcome = outcome;
    }
    // Called after the inner block has released the lock, so the hook may itself use the record,
    // CopyRunRecord for instance, without blocking on the mutex. A planning run never calls it.
    void (*hook)() = restartHook.load();
    if (outcome == RunOutcome::Restart && !planningRun.load() && hook)
        hook();
}

void SetRestartHook(void (*hook)()) {
    restartHook.store(hook);
}

void RecordChanged() {
    Kept& k = Record();
    std::lock_guard guard(k.lock);
    k.record.changed = true;
}

void RecordPhase(RunPhase phase, double seconds) {
    Kept& k = Record();
    std::lock_guard guard(k.lock);
    k.record.phases.push_back({phase, seconds});
}

PhaseTimer::PhaseTimer(RunPhase phase) : phase_(phase), startNanoseconds_(Nanoseconds()) {}

// Enters the phase when the timer's scope ends, on an early return as well. The steady clock is
// not moved by changes of the system time; 1500000000 nanoseconds are recorded as 1.5 seconds.
PhaseTimer::~PhaseTimer() {
    RecordPhase(phase_, static_cast<double>(Nanoseconds() - startNanoseconds_) / 1e9);
}

// The copy is made before the guard lets go, so the caller can read it at leisure while other
// threads go on recording.
RunRecord CopyRunRecord() {
    Kept& k = Record();
    std::lock_guard guard(k.lock);
    return k.record;
}

// The switch has no default, so a compiler can warn of an enumerator without a case. The return
// after it serves values outside the enumeration, and the other name functions are built the same
// way.
const char* DecisionName(FileDecision decision) {
    switch (decision) {
    case FileDecision::Replace:
        return "replace";
    case FileDecision::Add:
        return "add";
    case FileDecision::UpToDate:
        return "up-to-date";
    case FileDecision::NotNeeded:
        return "not-needed";
    case FileDecision::Refused:
        return "refused";
    case FileDecision::KeepNewer:
        return "keep-newer";
    case FileDecision::KeepProtected:
        return "keep-protected";
    case FileDecision::AskNewer:
        return "ask-newer";
    case FileDecision::AskProtected:
        return "ask-protected";
    case FileDecision::InUse:
        return "in-use";
    }
    return "replace";
}

const char* ResultName(FileResult result) {
    switch (result) {
    case FileResult::Done:
        return "done";
    case FileResult::Skipped:
        return "skipped";
    case FileResult::Failed:
        return "failed";
    case FileResult::Planned:
        return "planned";
    case FileResult::NotRun:
        return "not-run";
    }
    return "not-run";
}

const char* QuestionName(QuestionKind kind) {
    switch (kind) {
    case QuestionKind::NewerFile:
        return "newer-file";
    case QuestionKind::ProtectedFile:
        return "protected-file";
    case QuestionKind::KeepOldFile:
        return "keep-old-file";
    case QuestionKind::FileInUse:
        return "file-in-use";
    case QuestionKind::DiskSpace:
        return "disk-space";
    }
    return "file-in-use";
}

const char* OutcomeName(RunOutcome outcome) {
    switch (outcome) {
    case RunOutcome::Complete:
        return "complete";
    case RunOutcome::Fatal:
        return "fatal";
    case RunOutcome::Restart:
        return "restart";
    case RunOutcome::NothingToDo:
        return "nothing-to-do";
    // A run that ended without any outcome being recorded reads as cancelled.
    case RunOutcome::None:
    case RunOutcome::Cancelled:
        return "cancelled";
    }
    return "cancelled";
}

const char* PhaseName(RunPhase phase) {
    switch (phase) {
    case RunPhase::Startup:
        return "start-up";
    case RunPhase::Inspect:
        return "inspect";
    case RunPhase::Search:
        return "search";
    case RunPhase::Checks:
        return "checks";
    case RunPhase::Service:
        return "service";
    case RunPhase::LevelFiles:
        return "level-files";
    case RunPhase::UserExits:
        return "user-exits";
    }
    return "service";
}

const char* LevelFileResultName(LevelFileResult result) {
    switch (result) {
    case LevelFileResult::Unchanged:
        return "unchanged";
    case LevelFileResult::Rewritten:
        return "rewritten";
    case LevelFileResult::WouldRewrite:
        return "would-rewrite";
    case LevelFileResult::Failed:
        return "failed";
    }
    return "unchanged";
}
