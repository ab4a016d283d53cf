// Every program named tendrak* behaves as a Linux program on its command
// line: --help and --version on standard output with status 0, a command
// line it does not understand in one line on standard error with a hint to
// --help and status 2, and one wording for a machine that is not set.

#include "platform/kernel/Machine.h"
#include "tests/support/TestTempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Outcome {
    int status = -1;
    std::string out, errors;
};

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs the program `name` of this build with `arguments`, without
// QRX_MACHINE and with standard input empty.
Outcome RunProgram(const std::string& name, const std::vector<std::string>& arguments) {
    const std::string program = std::string(TENDRAK_BIN_FOLDER) + "/" + name;
    const std::string outPath = TestTempPath("out.txt"), errorsPath = TestTempPath("errors.txt");
    pid_t child = fork();
    if (child == 0) {
        unsetenv("QRX_MACHINE");
        int in = open("/dev/null", O_RDONLY);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int errors = open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || errors < 0)
            _exit(126);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(errors, STDERR_FILENO);
        std::vector<char*> argv = {const_cast<char*>(program.c_str())};
        for (const std::string& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    Outcome o;
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    o.out = ReadText(outPath);
    o.errors = ReadText(errorsPath);
    return o;
}

int Lines(const std::string& text) {
    return int(std::count(text.begin(), text.end(), '\n'));
}

std::string Shown(const std::string& name, const std::vector<std::string>& arguments) {
    std::string shown = name;
    for (const std::string& a : arguments)
        shown += " [" + a + "]";
    return shown;
}

const char* const PROGRAMS[] = {
    "tendrak",       "tendrak-cmd",   "tendrak-demo-sample", "tendrak-helpc",  "tendrak-machine",
    "tendrak-mkpkg", "tendrak-pictc", "tendrak-survey",      "tendrak-unpack",
};

} // namespace

TEST(ProgramOptions, HelpAndVersionGoToStandardOutputWithStatusZero) {
    for (const char* name : PROGRAMS) {
        Outcome help = RunProgram(name, {"--help"});
        EXPECT_EQ(help.status, 0) << name << ": " << help.errors;
        EXPECT_EQ(help.errors, "") << name;
        // A usage: the program's name and more than a line of text.
        EXPECT_NE(help.out.find(name), std::string::npos) << name << ": " << help.out;
        EXPECT_GT(Lines(help.out), 3) << name << ": " << help.out;

        Outcome version = RunProgram(name, {"--version"});
        EXPECT_EQ(version.status, 0) << name << ": " << version.errors;
        EXPECT_EQ(version.out, std::string(name) + " " + TENDRAK_PROJECT_VERSION + "\n") << name;
        EXPECT_EQ(version.errors, "") << name;
    }
}

TEST(ProgramOptions, ACommandLineNotUnderstoodIsOneLineWithAHintAndStatusTwo) {
    struct Case {
        const char* program;
        std::vector<std::string> arguments;
        const char* says; // a regular expression for the line, after "PROGRAM: "
    };
    std::vector<Case> cases;
    for (const char* name : PROGRAMS) {
        cases.push_back({name, {"--frob"}, "unknown option '--frob'"});
        cases.push_back({name, {"--frob=1"}, "unknown option '--frob=1'"});
    }
    const Case others[] = {
        // Missing arguments and words in a place that takes none.
        {"tendrak-demo-sample", {}, "SAMPLE_FOLDER is required"},
        {"tendrak-helpc", {"only-a-source"}, "LIBRARY is required"},
        {"tendrak-helpc", {"a", "b", "c"}, "unexpected argument 'c'"},
        {"tendrak-machine", {"extra"}, "unexpected argument 'extra'"},
        {"tendrak-survey", {"extra"}, "unexpected argument 'extra'"},
        {"tendrak-mkpkg", {}, "no command given"},
        {"tendrak-mkpkg", {"pack"}, "unknown command 'pack'"},
        {"tendrak-mkpkg", {"build", "m.toml"}, "OUTPUT is required"},
        {"tendrak-mkpkg", {"build", "m.toml", "out", "--diskettes"}, "--diskettes"},
        {"tendrak-mkpkg", {"build", "m.toml", "out", "--diskettes", "lots"}, "not a capacity"},
        {"tendrak-pictc", {"png", "out", "17", "a.pic"}, "SCALE"},
        {"tendrak-pictc", {"draw"}, "unknown command 'draw'"},
        {"tendrak-unpack", {}, "/stdin is missing"},
        {"tendrak-unpack", {"/stdout"}, "only /stdin is understood"},
        // Host options come before the command processor's words.
        {"tendrak-cmd", {"--frob", "/c", "C:\\X.CMD"}, "unknown option '--frob'"},
        // The tool takes no option of its own, and "--" ends none.
        {"tendrak", {"A:\\RESPONSE.FIL", "--frob"}, "unknown option '--frob'"},
        {"tendrak", {"--"}, "unknown option '--'"},
    };
    cases.insert(cases.end(), std::begin(others), std::end(others));
    for (const Case& c : cases) {
        std::string shown = Shown(c.program, c.arguments);
        Outcome o = RunProgram(c.program, c.arguments);
        EXPECT_EQ(o.status, 2) << shown << ": " << o.errors;
        EXPECT_EQ(o.out, "") << shown;
        EXPECT_EQ(Lines(o.errors), 1) << shown << ": " << o.errors;
        std::string start = std::string(c.program) + ": ";
        EXPECT_EQ(o.errors.rfind(start, 0), 0u) << shown << ": " << o.errors;
        EXPECT_TRUE(std::regex_search(o.errors, std::regex(c.says))) << shown << ": " << o.errors;
        std::regex hint("; see '" + std::string(c.program) + "( [a-z]+)? --help'\n$");
        EXPECT_TRUE(std::regex_search(o.errors, hint)) << shown << ": " << o.errors;
    }
}

// Arguments after the command file belong to it, options or not; a bad
// command file is the command processor's refusal (result 1), not a usage
// error.
TEST(ProgramOptions, TheCommandProcessorsWordsAreNotHostOptions) {
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"/c", "C:\\X.CMD", "--help"}, {"/c", "C:\\X.CMD", "--frob"}}) {
        Outcome o = RunProgram("tendrak-cmd", arguments);
        // No machine: it got as far as loading one.
        EXPECT_EQ(o.status, 1) << Shown("tendrak-cmd", arguments);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.errors, std::string("tendrak-cmd: ") + qrx::MACHINE_NOT_SET + "\n");
    }
    Outcome refused = RunProgram("tendrak-cmd", {"/k", "C:\\X.CMD"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.errors.rfind("CMD.EXE: ", 0), 0u) << refused.errors;
}

// The tool takes its response file as it is, backslashes and all, and
// gets as far as the machine; so does every program that loads one, and
// all of them say the same when it is not set.
TEST(ProgramOptions, EveryProgramSaysTheSameWhenNoMachineIsSet) {
    struct Case {
        const char* program;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"tendrak", {}},
        {"tendrak", {"A:\\RESPONSE.FIL"}},
        {"tendrak", {"-h"}}, // no host option: a name like any other
        {"tendrak-machine", {}},
        {"tendrak-survey", {}},
        {"tendrak-mkpkg", {"levels"}},
        {"tendrak-unpack", {"/STDIN"}},
        {"tendrak-cmd", {"/c", "C:\\X.CMD"}},
    };
    for (const Case& c : cases) {
        Outcome o = RunProgram(c.program, c.arguments);
        std::string shown = Shown(c.program, c.arguments);
        EXPECT_EQ(o.status, 1) << shown;
        EXPECT_EQ(o.errors, std::string(c.program) + ": " + qrx::MACHINE_NOT_SET + "\n") << shown;
    }
}
