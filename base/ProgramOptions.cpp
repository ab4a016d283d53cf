#include "base/ProgramOptions.h"

#include <cstdio>

namespace {

// What is left of the command line once `app` and its commands took their
// part: a word in a place no command takes one is an unknown command.
bool RefuseLeftOver(const CLI::App& app, int* status) {
    std::vector<std::string> left = app.remaining();
    if (!left.empty()) {
        const std::string& first = left.front();
        bool commands = !app.get_subcommands([](const CLI::App*) { return true; }).empty();
        if (first.rfind('-', 0) == 0 && first.size() > 1)
            *status = UsageError(app, "unknown option '" + first + "'");
        else if (commands && app.get_subcommands().empty())
            *status = UsageError(app, "unknown command '" + first + "'");
        else
            *status = UsageError(app, "unexpected argument '" + first + "'");
        return true;
    }
    for (const CLI::App* command : app.get_subcommands())
        if (RefuseLeftOver(*command, status))
            return true;
    return false;
}

// The name a usage error is told under: the program, or "PROGRAM COMMAND".
std::string FullName(const CLI::App& app) {
    std::string name = app.get_name();
    for (const CLI::App* parent = app.get_parent(); parent; parent = parent->get_parent())
        name = parent->get_name() + " " + name;
    return name;
}

// The help text with its prose lines wrapped at 79 columns; the indented
// lines (the option tables) stay as the parser laid them out.
std::string Wrapped(const std::string& text) {
    constexpr size_t WIDTH = 79;
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        while (line.size() > WIDTH && line[0] != ' ') {
            size_t cut = line.rfind(' ', WIDTH);
            if (cut == std::string::npos || cut == 0)
                break;
            out += line.substr(0, cut) + "\n";
            line.erase(0, cut + 1);
        }
        out += line;
        if (end < text.size())
            out += '\n';
        at = end + 1;
    }
    return out;
}

} // namespace

const char* ProjectVersion() {
    return TENDRAK_VERSION;
}

void AddProgramOptions(CLI::App& app) {
    app.set_help_flag("-h,--help", "print this help and exit");
    std::string version = app.get_name() + " " + TENDRAK_VERSION;
    app.set_version_flag("--version", version, "print the program's version and exit");
    // Every word reaches RefuseLeftOver, which names it in one line.
    app.allow_extras();
}

int UsageError(const CLI::App& app, const std::string& what) {
    std::string program = FullName(app);
    std::string top = program.substr(0, program.find(' '));
    std::fprintf(stderr, "%s: %s; see '%s --help'\n", top.c_str(), what.c_str(), program.c_str());
    return EXIT_USAGE;
}

int ParseProgramOptions(CLI::App& app, int argc, char** argv, std::vector<std::string>* unparsed) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::fputs(Wrapped(app.help()).c_str(), stdout);
        return 0;
    } catch (const CLI::CallForAllHelp&) {
        std::fputs(Wrapped(app.help("", CLI::AppFormatMode::All)).c_str(), stdout);
        return 0;
    } catch (const CLI::CallForVersion& version) {
        std::printf("%s\n", version.what());
        return 0;
    } catch (const CLI::ParseError& error) {
        // An unknown word says more than what it left missing.
        int status = -1;
        if (!unparsed && RefuseLeftOver(app, &status))
            return status;
        // The parser's own words, in one line.
        std::string what = error.what();
        for (char& c : what)
            if (c == '\n')
                c = ' ';
        const CLI::App* command = &app;
        while (!command->get_subcommands().empty())
            command = command->get_subcommands().back();
        return UsageError(*command, what);
    }
    if (unparsed) {
        *unparsed = app.remaining(true);
        return -1;
    }
    int status = -1;
    if (RefuseLeftOver(app, &status))
        return status;
    return -1;
}
