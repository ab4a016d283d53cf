// The tool as a Linux program before its start-up: its host options, and a
// start nobody could answer (no display, no script) refused at once in one
// line instead of a wait for ever.

#include "tests/run/ToolRun.h"
#include "tests/support/TestTempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <regex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// A status of -1 means no result was stored yet. When timedOut is set, status comes from the kill
// and says nothing about the tool's own exit code.
struct Outcome {
    int status = -1;
    std::string out, errors;
    bool timedOut = false;
};

// Starts the tool with exactly `environment` (NAME=VALUE) and `arguments`;
// a start that waits is killed after 20 s.
Outcome Start(const std::string& folder, const std::vector<std::string>& environment,
              const std::vector<std::string>& arguments) {
    // Output goes to files, not pipes, so the tool can't block on a full pipe while the parent
    // only polls for its end. Opening with "w" empties what an earlier start left in the same
    // folder.
    const std::string outPath = folder + "/out.txt", errorsPath = folder + "/errors.txt";
    pid_t child = fork();
    if (child == 0) {
        // Without this the child would inherit the display and script settings of whoever runs the
        // tests, and the cases would depend on the host. putenv keeps the pointer it is given, so
        // the strings must live until execv, as the caller's vector does.
        clearenv();
        for (const std::string& e : environment)
            putenv(const_cast<char*>(e.c_str()));
        FILE* out = std::fopen(outPath.c_str(), "w");
        FILE* errors = std::fopen(errorsPath.c_str(), "w");
        if (!out || !errors)
            _exit(126);
        dup2(fileno(out), STDOUT_FILENO);
        dup2(fileno(errors), STDERR_FILENO);
        std::vector<char*> argv = {const_cast<char*>(TENDRAK_PROGRAM)};
        for (const std::string& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit leaves out the exit handlers and stdio buffers
        // copied from the test process by fork, which exit would run and flush a second time.
        _exit(127);
    }
    Outcome o;
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // With WNOHANG, waitpid returns 0 while the child still runs, so the loop goes on until the
    // child's own id comes back.
    while (waitpid(child, &status, WNOHANG) != child) {
        if (std::chrono::steady_clock::now() > deadline) {
            o.timedOut = true;
            kill(child, SIGKILL);
            // This wait blocks until the kill has taken effect; it reaps the child and fills in
            // status for the decoding below.
            waitpid(child, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // An exit code is kept as it is and a signal is added to 128, as shells do: exit(2) gives 2,
    // SIGKILL gives 128 + 9 = 137.
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    o.out = ReadHostFile(outPath);
    o.errors = ReadHostFile(errorsPath);
    return o;
}

// Counts line ends, not lines: "a\nb" gives 1. A message without its final newline therefore gives
// 0 and fails the one-line check.
int Lines(const std::string& text) {
    return int(std::count(text.begin(), text.end(), '\n'));
}

} // namespace

TEST(NobodyToAnswer, AStartWithoutDisplayOrScriptEndsAtOnceInOneLine) {
    struct Case {
        const char* name;
        std::vector<std::string> environment; // besides QRX_MACHINE
        const char* line;                     // a regular expression
    };
    // An empty QRX_SCRIPT must count as no script at all. The sdl pattern has no ^, so its text
    // may stand anywhere in the message.
    const Case cases[] = {
        {"nothing chosen, no display", {}, "^tendrak: no display and no script, so nobody"},
        {"headless chosen", {"QRX_DISPLAY=headless"}, "^tendrak: no display and no script"},
        {"headless with an empty script name",
         {"QRX_DISPLAY=headless", "QRX_SCRIPT="},
         "^tendrak: no display and no script"},
        {"sdl chosen without a display",
         {"QRX_DISPLAY=sdl"},
         "presenter sdl: no X or Wayland display"},
    };
    for (const Case& c : cases) {
        // Each case gets a new machine, so a log found below could not come from an earlier case.
        ToolMachine machine;
        LayOut(machine);
        std::vector<std::string> environment = c.environment;
        environment.push_back("QRX_MACHINE=" + machine.fixture.DescriptionPath());
        Outcome o = Start(machine.fixture.Root(), environment, {});
        ASSERT_FALSE(o.timedOut) << c.name << ": the tool waited";
        EXPECT_EQ(o.status, 1) << c.name << ": " << o.errors;
        EXPECT_EQ(Lines(o.errors), 1) << c.name << ": " << o.errors;
        EXPECT_TRUE(std::regex_search(o.errors, std::regex(c.line))) << c.name << ": " << o.errors;
        // Nothing of a run began: no log.
        EXPECT_FALSE(HostFileExists(machine.Host("C:\\QRX\\INSTALL\\TENDRAK.LOG"))) << c.name;
    }
}

TEST(NobodyToAnswer, HelpAndVersionComeFirstAndOtherOptionsAreUsageErrors) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* out;    // a regular expression for standard output
        const char* errors; // and for standard error
    };
    // Help and version win even after another option or a response file name. Usage errors end
    // with 2, unlike the 1 of a refused start, and "^$" demands that the stream stayed empty.
    const Case cases[] = {
        {{"--help"}, 0, "^Usage: tendrak \\[--report FILE\\] \\[RESPONSE_FILE\\]\n", "^$"},
        {{"--plan", "--help"}, 0, "\n  --plan ", "^$"},
        {{"--version"}, 0, "^tendrak [0-9]+\\.[0-9]+\n$", "^$"},
        {{"A:\\RESPONSE.FIL", "--version"}, 0, "^tendrak [0-9]", "^$"},
        {{"--frob"}, 2, "^$", "^tendrak: unknown option '--frob'; see 'tendrak --help'\n$"},
        {{"--"}, 2, "^$", "^tendrak: unknown option '--'"},
        {{"--plan", "--frob"}, 2, "^$", "^tendrak: unknown option '--frob'"},
        {{"--report"}, 2, "^$", "^tendrak: .*--report"},
    };
    for (const Case& c : cases) {
        // No machine at all: the options are looked at before anything else.
        Outcome o = Start(TestTempFolder(), {}, c.arguments);
        // The last argument labels the case in failure messages, so no row may have an empty
        // argument list.
        std::string name = c.arguments.back();
        ASSERT_FALSE(o.timedOut) << name;
        EXPECT_EQ(o.status, c.status) << name << ": " << o.errors;
        EXPECT_TRUE(std::regex_search(o.out, std::regex(c.out))) << name << ": " << o.out;
        EXPECT_TRUE(std::regex_search(o.errors, std::regex(c.errors))) << name << ": " << o.errors;
    }
}
