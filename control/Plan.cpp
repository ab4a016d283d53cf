#include "control/Plan.h"

#include "base/MessageTable.h"
#include "base/PersonPort.h"
#include "base/RunRecord.h"
#include "base/ServiceState.h"
#include "control/Startup.h"
#include "control/Worker.h"
#include "drives/DriveEnumeration.h"
#include "engine/MachineProbe.h"
#include "engine/ServicePhase.h"
#include "log/Log.h"
#include "platform/kernel/Drives.h"
#include "products/LabelFile.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

uint16_t RecordReport(uint16_t code, uint16_t textId, uint16_t secondTextId,
                      const MessageArgument* arguments, uint16_t argumentCount, uint16_t flags,
                      uint32_t) {
    ReportTexts texts;
    LoadReportTexts(textId, secondTextId, arguments, argumentCount, &texts);
    const char* first = texts.first;
    const char* second = texts.second;
    std::string text = first;
    if (second[0] != '\0')
        text += std::string(" ") + second;
    if (flags & (ERR_FATAL | ERR_ALLOW_EXIT))
        RecordFatal(code, text.c_str());
    std::fprintf(stderr, "tendrak: %s\n", text.c_str());
    return 0;
}

// A phase that failed: its fatal report, as the worker makes it.
int PhaseFailed(uint16_t code, uint16_t messageId) {
    ReportError(code, messageId, 0, nullptr, 0, ERR_FATAL | ERR_ALLOW_EXIT, 0);
    return code;
}

// The run would wait for a person to put diskette 1 in.
int NoDiskette(uint16_t code) {
    std::string text = std::string("The label file ") + serviceState.sourcePath + LABEL_FILE_NAME +
                       " of diskette 1 cannot be read (error " + std::to_string(code) + ").";
    MessageArgument argument(text.c_str());
    ReportError(code, 0, 0, &argument, 1, ERR_FATAL | ERR_ALLOW_EXIT, 0);
    return code;
}

// The label of diskette 1: of the diskette in the source drive when it is
// diskette 1, else of the first of the drive's media that is, which the
// plan then reads as if a person had put it in (in read-only mode only this
// process sees the change). None: the drive's diskette as it is.
qrx::Result ReadFirstDisketteLabel(DiskLabel* label) {
    qrx::Result rc = ReadDiskLabel(label);
    if (rc == qrx::RC_OK && label->disketteNumber == 1)
        return qrx::RC_OK;
    const char letter = serviceState.sourcePath[0];
    const uint16_t held = qrx::InsertedMedium(letter);
    for (uint16_t medium = 1; medium <= qrx::MediaCount(letter); ++medium) {
        DiskLabel other{};
        if (medium != held && qrx::InsertMedium(letter, medium) == qrx::RC_OK &&
            ReadDiskLabel(&other) == qrx::RC_OK && other.disketteNumber == 1) {
            *label = other;
            return qrx::RC_OK;
        }
    }
    if (held != 0)
        (void)qrx::InsertMedium(letter, held); // back to what was there
    return rc != qrx::RC_OK ? rc : ReadDiskLabel(label);
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

const char* ResultWord(const RunRecord& r) {
    if (r.fatal)
        return "the run would end with a fatal error";
    if (r.outcome == RunOutcome::Restart)
        return "the service would need a restart from diskette 1";
    if (r.outcome == RunOutcome::NothingToDo)
        return "no installed product matches the package";
    return nullptr;
}

void PrintPlan() {
    RunRecord r = CopyRunRecord();
    const DiskLabel& label = serviceState.packageLabel;
    std::printf("Plan: %.*s at level %.8s from %s\n", static_cast<int>(sizeof label.name),
                label.name, label.level, serviceState.sourcePath);
    std::printf("\nProducts:\n");
    if (r.products.empty())
        std::printf("  none\n");
    for (const ProductReport& p : r.products) {
        std::printf("  %s (%s)\n    level %s -> %s%s\n", p.title.c_str(), p.levelFile.c_str(),
                    p.levelBefore.c_str(), p.levelAfter.c_str(),
                    p.selected ? "" : " (not serviced)");
        for (const std::string& d : p.directories)
            std::printf("    directory %s\n", d.c_str());
    }
    std::printf("\nFiles:\n");
    if (r.files.empty())
        std::printf("  none\n");
    for (const FileRecord& f : r.files)
        std::printf("  %-14s %s: %s\n", DecisionName(f.decision),
                    f.target.empty() ? f.entry.c_str() : f.target.c_str(), f.reason);
    std::printf("\nQuestions a person would be asked:\n");
    if (r.questions.empty())
        std::printf("  none\n");
    for (const QuestionRecord& q : r.questions) {
        std::string answer =
            q.flag ? std::string("answered by \":FLAGS ") + q.flag + "\" in a response file"
                   : std::string("no response-file flag answers it");
        std::printf("  %s %s (%s)\n", QuestionName(q.kind), Quoted(q.subject).c_str(),
                    answer.c_str());
    }
    std::printf("\nSpace needed:\n");
    if (r.space.empty())
        std::printf("  none\n");
    for (const SpaceRecord& s : r.space)
        std::printf("  %c: %lld bytes, %lld free%s\n", s.drive, static_cast<long long>(s.needed),
                    static_cast<long long>(s.available),
                    s.needed > s.available ? " (not enough)" : "");
    if (!r.userExits.empty()) {
        std::printf("\nUser exits:\n");
        for (const UserExitRecord& e : r.userExits)
            std::printf("  %s: %s\n", e.product.c_str(), e.command.c_str());
    }
    std::printf("\n");
    if (r.fatal)
        std::printf("Fatal: %s\n", r.fatalText.c_str());
    if (const char* word = ResultWord(r))
        std::printf("Result: %s.\n", word);
    std::printf("Nothing was changed.\n");
}

int MakePlan(int argumentCount, char** arguments) {
    {
        PhaseTimer timer(RunPhase::Startup);
        LoadMessage(MSG_CAPTION, sizeof serviceState.caption, serviceState.caption, nullptr, 0);
        // No disk check: it starts the drives' check programs, which write.
        if (!PrepareRunSettings(argumentCount, arguments))
            return 1;
        // The run asks for diskette 1 and reads its label; a plan, which
        // asks nobody, looks for it among the drive's media itself.
        if (argumentCount < 2 && (serviceState.flags & SERVICE_FROM_DIRECTORY) == 0) {
            if (uint16_t rc = ReadFirstDisketteLabel(&serviceState.packageLabel); rc != 0)
                return NoDiskette(rc);
        }
        QueryMachineInfo();
    }
    uint16_t result = 0;
    {
        PhaseTimer timer(RunPhase::Inspect);
        result = InspectSystem(&serviceState.drives, &serviceState.directories,
                               &serviceState.products, &serviceState.packageProducts);
    }
    if (result != 0)
        return PhaseFailed(result, MSG_INSPECT_FAILED);
    {
        PhaseTimer timer(RunPhase::Search);
        result = SearchForUpdates(serviceState.drives, &serviceState.directories,
                                  serviceState.products, &serviceState.packageProducts);
    }
    if (result == NOTHING_TO_SERVICE)
        return 0;
    if (result != 0)
        return PhaseFailed(result, MSG_SEARCH_FAILED);
    result = PlanService(&serviceState.packageProducts, &serviceState.directories,
                         &serviceState.products);
    if (result != 0)
        return PhaseFailed(result, MSG_SERVICE_FAILED);
    return 0;
}

} // namespace

const PersonPort* PlanPort() {
    // Only the report is answered: every question of a plan is recorded
    // where it is asked, and nothing is shown.
    static const PersonPort port = [] {
        PersonPort p;
        p.reportError = RecordReport;
        return p;
    }();
    return &port;
}

int PlanMain(int argumentCount, char** arguments) {
    int status = MakePlan(argumentCount, arguments);
    if (status == 1 && !CopyRunRecord().fatal)
        return status;
    PrintPlan();
    // A report that would stop the run ends the plan with its code.
    RunRecord r = CopyRunRecord();
    if (status == 0 && r.fatal)
        status = r.fatalCode;
    return status;
}
