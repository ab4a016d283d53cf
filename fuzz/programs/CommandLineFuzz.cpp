// Feeds arbitrary arguments (the input split at zero bytes) to the tool's
// command line and to the shared parser every program uses, as a program
// with a command and options would declare it.

#include "base/ProgramOptions.h"
#include "control/ToolOptions.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Require(bool holds) {
    if (!holds)
        std::abort();
}

std::vector<std::string> Arguments(const uint8_t* data, size_t size) {
    std::vector<std::string> words{"program"};
    std::string word;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(data[i]);
        }
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

// What a program with commands declares: one with a required argument and
// options, one with none.
int ParseAsAProgram(std::vector<char*>& argv) {
    CLI::App app("A program.", "program");
    AddProgramOptions(app);
    app.require_subcommand(0, 1);
    CLI::App* build = app.add_subcommand("build", "builds");
    std::string input, capacity;
    std::vector<std::string> many;
    build->add_option("INPUT", input, "what to read")->required();
    build->add_option("--diskettes", capacity, "how big");
    build->add_option("--directory", many, "again and again");
    app.add_subcommand("levels", "lists");
    return ParseProgramOptions(app, int(argv.size()), argv.data());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> words = Arguments(data, size);
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    // Either the tool starts (-1) or it ends with 0 (help, version) or 2.
    int tool = HandleToolOptions(int(argv.size()), argv.data());
    Require(tool == -1 || tool == 0 || tool == 2);
    int program = ParseAsAProgram(argv);
    Require(program == -1 || program == 0 || program == EXIT_USAGE);
    return 0;
}
