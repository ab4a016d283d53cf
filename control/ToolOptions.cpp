#include "control/ToolOptions.h"

#include "base/ProgramOptions.h"

#include <cstring>

namespace {

constexpr const char USAGE[] =
    "Usage: tendrak [--report FILE] [RESPONSE_FILE]\n"
    "       tendrak --plan [--report FILE] [RESPONSE_FILE]\n"
    "       tendrak --help | --version\n"
    "\n"
    "Applies a service package to the Quarix machine that QRX_MACHINE describes.\n"
    "RESPONSE_FILE is a target path such as A:\\RESPONSE.FIL; without it the tool\n"
    "takes up the selection file a restart left, or starts from diskette 1.\n"
    "\n"
    "Options:\n"
    "  --plan           print what the service would do, change nothing, ask nothing\n"
    "  --report FILE    write a JSON report of the run to FILE when it ends\n"
    "\n"
    "Environment:\n"
    "  QRX_MACHINE      the machine description (a TOML file); required\n"
    "  QRX_DISPLAY      sdl (a window) or headless; unset: sdl when a display exists\n"
    "  QRX_SCRIPT       a script of user steps; required headless\n"
    "  QRX_TRANSCRIPT   a file (or -) that receives what the windows showed\n"
    "  QRX_REPORT       the report file when --report is not given\n"
    "\n"
    "Exit status: 0 service done or ended by the user, 1 failed start-up or\n"
    "response file, 2 usage error, 8 out of memory, 112 disk full, otherwise the\n"
    "code of the step that failed.\n"
    "\n"
    "See tendrak(1) and tendrak-machine(5).\n";

} // namespace

int HandleToolOptions(int argc, char** argv) {
    ToolCommandLine line;
    return HandleToolOptions(argc, argv, &line);
}

int HandleToolOptions(int argc, char** argv, ToolCommandLine* line) {
    CLI::App app("", "tendrak");
    AddProgramOptions(app);
    app.add_flag("--plan", line->plan);
    app.add_option("--report", line->report)->type_name("FILE");
    // Only the long forms: "-h" is a response file name like any other.
    app.set_help_flag("--help");
    app.formatter_fn([](const CLI::App*, std::string, CLI::AppFormatMode) { return USAGE; });
    // The parser takes "--" as the end of the options, and the tool has no
    // options to end: it is refused like any other.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--") == 0)
            return UsageError(app, "unknown option '--'");
    std::vector<std::string> arguments;
    if (int status = ParseProgramOptions(app, argc, argv, &arguments); status >= 0)
        return status;
    // What is left is the tool's own command line, which has no options.
    for (const std::string& argument : arguments)
        if (argument.rfind("--", 0) == 0)
            return UsageError(app, "unknown option '" + argument + "'");
    if (app.count("--report") > 0 && line->report.empty())
        return UsageError(app, "--report needs a file");
    line->words = arguments;
    return -1;
}
