// tendrak-helpc SOURCE LIBRARY
// tendrak-helpc --help | --version
//
// Compiles a help source (UTF-8 text, syntax in docs/help-library.md) into
// a help library whose texts are in code page 437. Exit status 0 on
// success, 1 with one line on standard error otherwise, 2 for a bad
// command line.

#include "base/ProgramOptions.h"
#include "platform/shell/CodePage.h"
#include "platform/shell/HelpLibrary.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    CLI::App app("Compiles a help source (UTF-8 text) into a help library such as TENDRAK.HLP, "
                 "its texts in code page 437.\n",
                 "tendrak-helpc");
    AddProgramOptions(app);
    app.footer("\nExit status: 0 done, 1 a source that does not compile or a file that cannot be "
               "read or written (one line on standard error), 2 a bad command line.");
    std::string sourcePath, libraryPath;
    app.add_option("SOURCE", sourcePath, "the help source")->required();
    app.add_option("LIBRARY", libraryPath, "the help library to write")->required();
    if (int status = ParseProgramOptions(app, argc, argv); status >= 0)
        return status;
    std::ifstream in(sourcePath, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot be opened\n", sourcePath.c_str());
        return 1;
    }
    std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    qrx::shell::LoadCodePage(437);
    qrx::HelpLibrary library;
    std::string error;
    if (!qrx::CompileHelpSource(qrx::shell::Utf8ToCodePage(source), &library, &error)) {
        std::fprintf(stderr, "%s:%s\n", sourcePath.c_str(), error.c_str());
        return 1;
    }
    if (!qrx::WriteHelpLibrary(libraryPath, library, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}
