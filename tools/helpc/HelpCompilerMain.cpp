// tendrak-helpc SOURCE LIBRARY
//
// Compiles a help source (UTF-8 text, syntax in docs/help-library.md) into
// a help library whose texts are in code page 437. Exit status 0 on
// success, 1 with one line on standard error otherwise.

#include "platform/shell/CodePage.h"
#include "platform/shell/HelpLibrary.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tendrak-helpc SOURCE LIBRARY\n");
        return 1;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot be opened\n", argv[1]);
        return 1;
    }
    std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    qrx::shell::LoadCodePage(437);
    qrx::HelpLibrary library;
    std::string error;
    if (!qrx::CompileHelpSource(qrx::shell::Utf8ToCodePage(source), &library, &error)) {
        std::fprintf(stderr, "%s:%s\n", argv[1], error.c_str());
        return 1;
    }
    if (!qrx::WriteHelpLibrary(argv[2], library, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}
