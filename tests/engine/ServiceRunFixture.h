#pragma once
// The service phase and run as the worker runs them: the test's thread is
// the interface (a headless shell, a frame and a client that carries out
// the worker's requests), and the work runs on a worker thread. Stand-in
// dialogs note what they are shown and answer as the test planned: the
// diskette prompts accept the diskette asked for, the questions answer
// from their plan, the Wait and progress dialogs stay until UM_CLOSE and
// note what they are sent. Reports are noted and answered as planned.
// The log is open on C, and the real unpack tool stands for UNPACK.EXE.

#include "base/ErrorReport.h"
#include "platform/shell/Types.h"
#include "tests/support/MachineFixture.h"
#include "tests/support/ShellFixture.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

struct RunReport {
    uint16_t code;
    uint16_t textId;
    uint16_t secondTextId;
    uint16_t flags;
    std::string text; // the first text as its dialog shows it
};

// A dialog shown, or a notice one of them or the client received.
struct RunEvent {
    enum Kind { Dialog, Progress, Step, Text, Close, Request } kind;
    uint16_t id;        // the dialog's id; for Request the sub-code
    uint16_t number;    // Dialog: the diskette asked for; Progress: the diskette
    uint16_t steps;     // Progress: the step count
    std::string text;   // Text: the line; Dialog: the file-in-use dialog's file
    std::string detail; // Dialog: the file-in-use dialog's product
};

class ServiceRunTest : public ShellTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Loads the machine, opens the log on C and points UNPACK.EXE at the
    // real tool.
    void Load();
    // Runs `work` on a worker thread while this thread handles messages.
    void RunWorker(const std::function<void()>& work);

    // The dialogs asked for, in order (diskette prompts by their number).
    std::vector<uint16_t> DialogIds() const;
    std::vector<uint16_t> DiskettesAskedFor() const;
    std::vector<RunEvent> EventsOf(RunEvent::Kind kind) const;
    std::string Read(const std::string& targetPath) const;

    MachineFixture machine;

  public:
    static inline std::vector<RunReport> reports; // written by the worker
    static inline std::vector<RunEvent> events;   // written by this thread
    static inline std::deque<uint16_t> reportAnswers;
    static inline std::map<uint16_t, std::deque<uint16_t>> dialogAnswers;
    // Called on this thread while a question or prompt is up, and on the
    // worker while a report is.
    static inline std::function<void(const RunEvent&)> onDialog;
    static inline std::function<void(const RunReport&)> onReport;

  private:
    std::thread worker_;
    std::atomic<bool> finished_{false};
    int savedOutput_ = -1;
    int savedError_ = -1;
};
