/*
 * Turns the run's record and the service state into one JSON text and writes it to a host file
 * when the process ends. StartRunReport stores the path and, when there is one, installs the hooks
 * for exit, restart and script failure, which lead to WriteReport. RunReportText takes a copy of
 * the record, derives the outcome and the changed flag from it, and then fills one section per
 * helper. A restart writes a provisional report that the end of the process may replace, while
 * FinishRunReport lets a single final one through. The path and the written flag are shared by the
 * hooks, so StartRunReport has to come before anything that may end the run.
 */
#include "control/Report.h"

#include "base/RunRecord.h"
#include "base/ServiceState.h"
#include "platform/kernel/Country.h"
#include "platform/kernel/HostFile.h"
#include "platform/kernel/Process.h"
#include "platform/shell/Shell.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

namespace {

using nlohmann::json;

// Allocated once and never freed, so the exit routine can still read it while static objects are
// being destroyed. An empty path means no report is wanted.
std::string& ReportPath() {
    static std::string* path = new std::string;
    return *path;
}

// Set by the first FinishRunReport and never cleared, so one process gets one final report.
std::atomic<bool> written{false};

// The machine's texts are code-page bytes; the report is UTF-8. A byte
// without a counterpart is kept as the replacement character.
json Text(const std::string& text) {
    std::string utf8;
    if (qrx::CodePageToUtf8(text.c_str(), &utf8))
        return utf8;
    return text; // the dump below replaces what is not UTF-8
}

// The label's fields have a fixed width and may fill it without a closing zero; strnlen stops at
// whichever comes first.
json Text(const char* text, size_t width) {
    return Text(std::string(text, strnlen(text, width)));
}

std::string IsoTime(std::time_t when) {
    std::tm tm{};
    gmtime_r(&when, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

// The two Ask decisions count as writes, so a plan with an open question about a file reports that
// the run would change something.
bool Writes(FileDecision decision) {
    return decision == FileDecision::Replace || decision == FileDecision::Add ||
           decision == FileDecision::AskNewer || decision == FileDecision::AskProtected;
}

// A plan changes nothing; its "changed" says whether the run would.
bool PlanWouldChange(const RunRecord& r) {
    for (const FileRecord& file : r.files)
        if (Writes(file.decision))
            return true;
    // A level file rewritten with the level it already has is not a change.
    for (const ProductReport& product : r.products)
        if (product.selected && product.levelFileResult == LevelFileResult::WouldRewrite &&
            product.levelAfter != product.levelBefore)
            return true;
    return false;
}

// The order decides: a recorded fatal report wins over an outcome already set, and a plan never
// reaches the status tests. In a service run without an outcome, status 112 gives "fatal", while 0
// or 130 gives "cancelled".
const char* OutcomeOf(const RunRecord& r, int status, bool changed) {
    if (r.fatal)
        return "fatal";
    if (r.planning) {
        if (r.outcome == RunOutcome::Restart || r.outcome == RunOutcome::NothingToDo)
            return OutcomeName(r.outcome);
        return changed ? "complete" : "nothing-to-do";
    }
    if (r.outcome != RunOutcome::None)
        return OutcomeName(r.outcome);
    if (status != 0 && status < 128)
        return "fatal";
    return "cancelled";
}

json FatalOf(const RunRecord& r, int status, const char* outcome) {
    if (r.fatal)
        return {{"code", r.fatalCode}, {"message", Text(r.fatalText)}};
    // No fatal report was recorded, but the status alone made the outcome fatal. Status 3 gives
    // code 3 and a general sentence, so a fatal outcome still has its details.
    if (std::strcmp(outcome, "fatal") == 0)
        return {{"code", status},
                {"message", "The run ended with status " + std::to_string(status) + "."}};
    return nullptr;
}

json Flags() {
    // Starts as an explicit array, as in the other lists, because a default json value would be
    // printed as null instead of [] when nothing is added.
    json flags = json::array();
    if (serviceState.flags & REPLACE_NEWER)
        flags.push_back("REPLACE_NEWER");
    if (serviceState.flags & REPLACE_PROTECTED)
        flags.push_back("REPLACE_PROTECTED");
    if (serviceState.flags & EXIT_WHEN_DONE)
        flags.push_back("EXIT_WHEN_DONE");
    return flags;
}

json Machine(const RunRecord& r) {
    const char* description = std::getenv("QRX_MACHINE");
    return {{"description", description ? description : ""},
            {"bootDrive", Text(serviceState.bootDrive)},
            {"logFile", Text(serviceState.logPath)},
            {"responseFile", r.responseFile.empty() ? json(nullptr) : Text(r.responseFile)}};
}

json Package() {
    const DiskLabel& label = serviceState.packageLabel;
    std::string level(label.level, strnlen(label.level, sizeof label.level));
    return {{"name", Text(label.name, sizeof label.name)},
            {"level", Text(level)},
            {"medium", (serviceState.flags & SERVICE_FROM_DIRECTORY) ? "directory" : "diskettes"},
            {"source", Text(serviceState.sourcePath)}};
}

json Products(const RunRecord& r) {
    json products = json::array();
    for (const ProductReport& p : r.products) {
        json directories = json::array();
        for (const std::string& d : p.directories)
            directories.push_back(Text(d));
        products.push_back({{"title", Text(p.title)},
                            {"levelFile", Text(p.levelFile)},
                            {"selected", p.selected},
                            {"levelBefore", Text(p.levelBefore)},
                            {"levelAfter", Text(p.levelAfter)},
                            {"packageLevel", Text(p.packageLevel)},
                            {"directories", directories},
                            {"levelFileResult", LevelFileResultName(p.levelFileResult)}});
    }
    return products;
}

json Files(const RunRecord& r) {
    json files = json::array();
    for (const FileRecord& f : r.files)
        files.push_back({{"product", Text(f.product)},
                         {"entry", Text(f.entry)},
                         {"diskette", f.diskette},
                         {"target", f.target.empty() ? json(nullptr) : Text(f.target)},
                         {"decision", DecisionName(f.decision)},
                         {"reason", f.reason ? f.reason : ""},
                         {"result", ResultName(f.result)},
                         {"error", f.error}});
    return files;
}

json Questions(const RunRecord& r) {
    json questions = json::array();
    // Answer and flag may be null pointers, which json cannot take as strings, so they are tested
    // first and written as null.
    for (const QuestionRecord& q : r.questions)
        questions.push_back({{"kind", QuestionName(q.kind)},
                             {"subject", Text(q.subject)},
                             {"answer", q.answer ? json(q.answer) : json(nullptr)},
                             {"flag", q.flag ? json(q.flag) : json(nullptr)}});
    return questions;
}

json Space(const RunRecord& r) {
    json space = json::array();
    // A need exactly equal to the free space is enough, the same limit the printed plan uses.
    for (const SpaceRecord& s : r.space)
        space.push_back({{"drive", std::string(1, s.drive)},
                         {"needed", s.needed},
                         {"available", s.available},
                         {"enough", s.needed <= s.available}});
    return space;
}

json UserExits(const RunRecord& r) {
    json exits = json::array();
    // A negative result stands for none and becomes null, which keeps 0 as a real result.
    for (const UserExitRecord& e : r.userExits)
        exits.push_back({{"product", Text(e.product)},
                         {"command", Text(e.command)},
                         {"result", e.result < 0 ? json(nullptr) : json(e.result)}});
    return exits;
}

json Phases(const RunRecord& r) {
    json phases = json::array();
    for (const PhaseRecord& p : r.phases)
        phases.push_back({{"name", PhaseName(p.phase)}, {"seconds", p.seconds}});
    return phases;
}

// The worker (a restart) and the exit routine may both write.
void WriteReport(int status) {
    // Also never freed, for use during process end. It covers building the text as well as writing
    // it, so two reports cannot mix in the file.
    static std::mutex* lock = new std::mutex;
    std::lock_guard guard(*lock);
    std::string error;
    if (!qrx::WriteWholeHostFile(ReportPath(), RunReportText(status), &error))
        std::fprintf(stderr, "tendrak: the report was not written: %s\n", error.c_str());
}

// The run has stopped for the restart; the process ends when the machine
// restarts, perhaps with no chance to write. The end writes it again.
void AtRestart() {
    // Only reads the flag; setting it here would keep the final report from being written.
    if (!written.load())
        WriteReport(0);
}

// A script step that cannot be done ends the process at once, with 125.
void AtScriptFailure(const char* line) {
    // Recorded first, because the report is built from a copy of the record.
    RecordFatal(125, line);
    FinishRunReport(125);
}

void AtExit(uint16_t) {
    FinishRunReport(qrx::EndingStatus());
    qrx::ExitRoutineDone();
}

} // namespace

void StartRunReport(const std::string& hostPath) {
    // Done even without a path, since the printed plan reads the same record.
    ResetRunRecord();
    ReportPath() = hostPath;
    KeepFileRecords(!hostPath.empty());
    if (hostPath.empty())
        return;
    (void)qrx::AddExitRoutine(AtExit); // refuses only a null routine
    SetRestartHook(AtRestart);
    qrx::SetScriptFailureHook(AtScriptFailure);
}

std::string RunReportText(int status) {
    RunRecord r = CopyRunRecord();
    bool changed = r.planning ? PlanWouldChange(r) : r.changed;
    const char* outcome = OutcomeOf(r, status, changed);
    // The status keeps its low eight bits, as a host exit status does: 300 is written as 44, while
    // a recorded fatal code stays 300. The json type sorts its keys, so the file does not follow
    // the order given here.
    json report = {
        {"report", 1},
        {"mode", r.planning ? "plan" : "service"},
        {"outcome", outcome},
        {"status", status & 0xFF},
        {"changed", changed},
        {"fatal", FatalOf(r, status, outcome)},
        {"started", IsoTime(static_cast<std::time_t>(r.started))},
        {"ended", IsoTime(std::time(nullptr))},
        {"machine", Machine(r)},
        {"package", Package()},
        {"flags", Flags()},
        {"products", Products(r)},
        {"files", Files(r)},
        {"questions", Questions(r)},
        {"space", Space(r)},
        {"userExits", UserExits(r)},
        {"phases", Phases(r)},
    };
    // With the default error handler, dump would throw on bytes that are not UTF-8, and Text may
    // pass such bytes on.
    return report.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

void FinishRunReport(int status) {
    // The path is tested first, so a call without one leaves the flag alone. The exchange lets one
    // caller through: after a script failure has written 125, the exit routine's call returns
    // without writing.
    if (ReportPath().empty() || written.exchange(true))
        return;
    WriteReport(status);
}
