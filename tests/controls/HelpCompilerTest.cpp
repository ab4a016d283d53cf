// tendrak-helpc as a program: UTF-8 in, code page 437 out, errors with the
// source line and exit status 1, nothing written then.

#include "platform/shell/HelpLibrary.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Outcome {
    int status;
    std::string errors;
};

// Runs the compiler through the shell, which also sends its error output to a file. The process id
// in the names keeps test processes running side by side apart. Source and error files are removed
// here, but a library that was written is left to the caller. An empty `library` adds no argument
// to the command, which is how the usage error is provoked.
Outcome Compile(const std::string& source, const std::string& library) {
    std::string base = ::testing::TempDir() + "/helpc" + std::to_string(getpid());
    std::ofstream(base + ".src", std::ios::binary) << source;
    std::string command =
        std::string(HELPC_PATH) + " " + base + ".src " + library + " 2>" + base + ".err";
    int raw = std::system(command.c_str());
    std::ifstream err(base + ".err");
    std::stringstream text;
    text << err.rdbuf();
    std::remove((base + ".src").c_str());
    std::remove((base + ".err").c_str());
    // The raw value is a wait status, so the exit code must be extracted; -1 stands for anything
    // but a normal exit.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text.str()};
}

} // namespace

TEST(HelpCompiler, WritesTheLibraryInCodePage437) {
    std::string library = ::testing::TempDir() + "/out" + std::to_string(getpid()) + ".hlp";
    Outcome run =
        Compile(":title Caf\xC3\xA9 help\n:panel 7 R\xC3\xA9sum\xC3\xA9\nLine\n", library);
    EXPECT_EQ(run.status, 0) << run.errors;
    qrx::HelpLibrary back;
    std::string error;
    ASSERT_TRUE(qrx::ReadHelpLibrary(library, &back, &error)) << error;
    // The two UTF-8 bytes C3 A9 become the single byte 82.
    EXPECT_EQ(back.title, "Caf\x82 help");
    ASSERT_EQ(back.panels.size(), 1u);
    EXPECT_EQ(back.panels[0].title, "R\x82sum\x82");
    std::remove(library.c_str());
}

TEST(HelpCompiler, ErrorsNameTheLineAndWriteNothing) {
    std::string library = ::testing::TempDir() + "/bad" + std::to_string(getpid()) + ".hlp";
    // A leftover library would make the last check fail even if this run wrote nothing.
    std::remove(library.c_str());
    Outcome run = Compile(":panel 1 A\n:panel 1 B\n", library);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.errors.find(".src:2: panel 1 is defined twice"), std::string::npos) << run.errors;
    EXPECT_FALSE(std::ifstream(library).good());
    // No library named: a usage error.
    Outcome usage = Compile("", "");
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.errors.find("LIBRARY is required"), std::string::npos) << usage.errors;
}
