#pragma once
// The service phase and run as the worker runs them: the work runs on a
// worker thread while the test's thread handles its messages, and the fake
// person (tests/support/FakePerson.h) notes what it is asked and shown and
// answers as the test planned: the diskette prompts accept the diskette
// asked for, the questions answer from their plan. Reports are noted and
// answered as planned. The log is open on C, and the real unpack tool
// stands for UNPACK.EXE.

#include "base/PersonPort.h"
#include "tests/support/FakePerson.h"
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

// A question or box shown, a notice to one of them, or an announcement.
using RunEvent = PersonEvent;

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
    static inline std::deque<uint16_t> reportAnswers;
    // Called on the worker while a question, a prompt or a report is up.
    static inline std::function<void(const RunEvent&)> onDialog;
    static inline std::function<void(const RunReport&)> onReport;

  private:
    std::thread worker_;
    std::atomic<bool> finished_{false};
    int savedOutput_ = -1;
    int savedError_ = -1;
};
