#pragma once
// What the tests of the per-file update and the replacement share: a
// machine with a log, the unpack tool (the real one, or a stand-in script
// that answers each request as the test planned it), the error reports
// noted and answered as told, and the engine's questions noted and
// answered by the fake person (only for the tests that ask for it; the
// others have nobody there to ask).

#include "base/MemoryPool.h"
#include "base/PersonPort.h"
#include "base/ServiceState.h"
#include "engine/UnpackTool.h"
#include "log/Log.h"
#include "platform/kernel/FileInfo.h"
#include "products/PackageProduct.h"
#include "tests/support/FakePerson.h"
#include "tests/support/MachineFixture.h"
#include "tests/support/PoolReleaseAtEnd.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

// One report that reached ReportError.
struct NotedReport {
    uint16_t code;
    uint16_t textId;
    uint16_t secondTextId;
    uint16_t flags;
    std::string text; // the first text as the dialog would show it
};

// One question the engine asked.
struct NotedQuestion {
    uint16_t dialogId;
    std::string file;    // the file line
    std::string product; // the file-in-use dialog's product
    DisketteRequest diskette;
};

// The stand-in tool's plan: one step for each request, in order.
struct ToolStep {
    std::string hostPath; // writes `content` there and answers success
    std::string content;
    std::string failure; // else answers this message line
    bool quit = false;   // else ends without a reply
};

class ReplaceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetServiceState();
        ResetLogState();
        reports.clear();
        questions.clear();
        reportAnswers.clear();
        dialogAnswers.clear();
        onReport = nullptr;
        onQuestion = nullptr;
        ConnectPersonPort(&kReportsOnly);
        machine.Drive('C').Drive('Z').Folder("Z:\\FIX\\P");
        std::memset(&product, 0, sizeof product);
        std::snprintf(product.levelData.title, sizeof product.levelData.title, "Sample Product");
    }
    void TearDown() override {
        StopUnpackTool();
        ConnectPersonPort(nullptr);
        ResetLogState();
        ResetServiceState();
    }

    // The fake person answers every question the engine asks, as planned
    // in dialogAnswers.
    void AnswerQuestions() {
        ConnectFakePerson(NoteReport);
        OnPersonAsked([](const PersonEvent& e) {
            if (e.kind != PersonEvent::Dialog)
                return;
            NotedQuestion q{};
            q.dialogId = e.id;
            q.file = e.text;
            q.product = e.detail;
            if (e.id == ASK_DISKETTE)
                q.diskette = DisketteRequest{e.messageId, e.steps, e.number, {}};
            questions.push_back(q);
            if (onQuestion)
                onQuestion(q);
            auto planned = dialogAnswers.find(e.id);
            if (planned != dialogAnswers.end() && !planned->second.empty()) {
                PlanAnswers(e.id, {planned->second.front()});
                planned->second.pop_front();
            }
        });
    }

    // Loads the machine with the log open on C; the tool is the real one
    // unless a plan was given.
    void Load(bool realTool) {
        std::string program = realTool ? TENDRAK_UNPACK_PROGRAM : StandInPath();
        machine.Toml("[programs]\n'UNPACK.EXE' = '" + program + "'\n");
        machine.Load();
        std::snprintf(serviceState.logPath, sizeof serviceState.logPath, "C:\\TENDRAK.LOG");
        std::snprintf(serviceState.unpackToolPath, sizeof serviceState.unpackToolPath,
                      "UNPACK.EXE");
        ASSERT_EQ(OpenLog(), 0);
    }
    void StartTool() { ASSERT_EQ(StartUnpackTool(), 0); }

    // The stand-in tool, answering `plan` step by step; every request line
    // it gets is noted (see ToolRequests).
    void PlanTool(const std::vector<ToolStep>& plan) {
        std::ofstream steps(Root() + "/plan", std::ios::binary | std::ios::trunc);
        for (const ToolStep& s : plan) {
            if (s.quit)
                steps << "quit\n";
            else if (s.failure.empty())
                steps << "write\t" << s.hostPath << "\t" << s.content << "\n";
            else
                steps << "fail\t" << s.failure << "\n";
        }
        std::ofstream script(StandInPath(), std::ios::binary | std::ios::trunc);
        script << "#!/bin/sh\n"
                  "n=0\n"
                  "while IFS= read -r request; do\n"
                  "  printf '%s\\n' \"$request\" | tr -d '\\r' >> '"
               << Root()
               << "/requests'\n"
                  "  n=$((n+1))\n"
                  "  step=$(sed -n \"${n}p\" '"
               << Root()
               << "/plan')\n"
                  "  kind=${step%%\t*}; rest=${step#*\t}\n"
                  "  case \"$kind\" in\n"
                  "  write) printf '%s' \"${rest#*\t}\" > \"${rest%%\t*}\"\n"
                  "         printf -- '- expanded\\r\\n\\r\\n' ;;\n"
                  "  fail) printf '%s\\r\\n\\r\\n' \"$rest\" ;;\n"
                  "  quit) exit 0 ;;\n"
                  "  *) printf 'UNP0999: no step planned for request %s\\r\\n\\r\\n' \"$n\" ;;\n"
                  "  esac\n"
                  "done\n";
        script.close();
        chmod(StandInPath().c_str(), 0755);
    }
    std::vector<std::string> ToolRequests() const {
        std::vector<std::string> lines;
        std::ifstream in(Root() + "/requests");
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    std::string Read(const std::string& targetPath) const {
        std::ifstream in(machine.HostPath(targetPath), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool Exists(const std::string& targetPath) const { return qrx::PathExists(targetPath.c_str()); }
    // The names in a folder, as the host holds them.
    std::set<std::string> Names(const std::string& targetFolder) const {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(machine.HostPath(targetFolder)))
            names.insert(e.path().filename().string());
        return names;
    }
    uint16_t Attributes(const std::string& targetPath) const {
        uint16_t attributes = 0xFFFF; // stays for a file that cannot be asked
        (void)qrx::QueryFileAttributes(targetPath.c_str(), &attributes);
        return attributes;
    }
    std::string LogText() const { return Read("C:\\TENDRAK.LOG"); }
    std::string Root() const { return machine.Root(); }
    std::string StandInPath() const { return Root() + "/unpack-standin"; }

    MachineFixture machine;
    PackageProduct product;

  public:
    static inline std::vector<NotedReport> reports;
    static inline std::vector<NotedQuestion> questions;
    // Answers in turn; when they run out a report answers Retry (when it
    // offers it, else 0), the file in use Retry and any other question 1.
    static inline std::deque<uint16_t> reportAnswers;
    static inline std::map<uint16_t, std::deque<uint16_t>> dialogAnswers;
    // Called while the report or the question is up.
    static inline std::function<void(const NotedReport&)> onReport;
    static inline std::function<void(const NotedQuestion&)> onQuestion;

  private:
    static uint16_t NoteReport(uint16_t code, uint16_t textId, uint16_t secondTextId,
                               const MessageArgument* arguments, uint16_t argumentCount,
                               uint16_t flags, uint32_t) {
        char text[260] = "";
        if (textId != 0)
            LoadMessage(textId, sizeof text, text, arguments, argumentCount);
        else if (arguments && arguments[0].text)
            std::snprintf(text, sizeof text, "%s", arguments[0].text);
        reports.push_back({code, textId, secondTextId, flags, text});
        if (onReport)
            onReport(reports.back());
        if (!reportAnswers.empty()) {
            uint16_t answer = reportAnswers.front();
            reportAnswers.pop_front();
            return answer;
        }
        return (flags & ERR_RETRY) ? ANSWER_RETRY : 0;
    }

    static constexpr PersonPort kReportsOnly = {.reportError = NoteReport};
};
