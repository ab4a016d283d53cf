#include "products/UserExits.h"

#include "base/MemoryPool.h"
#include "base/MessageIds.h"
#include "base/MessageTable.h"
#include "base/PersonPort.h"
#include "base/PoolBlock.h"
#include "base/RunRecord.h"
#include "base/ServiceState.h"
#include "log/Log.h"
#include "platform/kernel/FileInfo.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/PathText.h"
#include "platform/kernel/Programs.h"
#include "platform/kernel/Sandbox.h"
#include "products/FieldText.h"
#include "products/PackageProduct.h"
#include "products/ProductRecord.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr uint16_t MESSAGE_TEXT_SIZE = 1024;
constexpr const char* COMMAND_SWITCH = "/c ";

enum class ExitKind { None, CommandFile, Program };

// The environment block being built. Every text is checked against the
// room left, keeping one byte for the empty text that ends the block; a
// text that does not fit marks the block unusable instead of being cut.
struct ExitEnvironment {
    char* block;
    uint16_t used;
    bool fits;
};

void Put(ExitEnvironment& environment, const char* text, size_t length) {
    // Room for the text, its terminating zero and the block's end.
    if (!environment.fits || environment.used + length + 2 > EXIT_ENVIRONMENT_SIZE) {
        environment.fits = false;
        return;
    }
    std::memcpy(environment.block + environment.used, text, length);
    environment.used = static_cast<uint16_t>(environment.used + length);
}

void Put(ExitEnvironment& environment, const char* text) {
    Put(environment, text, std::strlen(text));
}

void EndText(ExitEnvironment& environment) {
    if (environment.fits)
        environment.block[environment.used++] = '\0';
}

void PutVariable(ExitEnvironment& environment, const char* name, const char* value) {
    Put(environment, name);
    Put(environment, "=");
    Put(environment, value);
    EndText(environment);
}

// The tool's own variables, KVTLOGFILE and KVTFLAGS: the part every exit
// shares.
void PutCommonVariables(ExitEnvironment& environment) {
    for (const char* text = qrx::EnvironmentBlock(); *text; text += std::strlen(text) + 1) {
        Put(environment, text);
        EndText(environment);
    }
    PutVariable(environment, "KVTLOGFILE", serviceState.logPath);
    char flags[8];
    std::snprintf(flags, sizeof flags, "%u", static_cast<unsigned>(serviceState.flags));
    PutVariable(environment, "KVTFLAGS", flags);
}

// KVTSRCDIR and KVTSYSLEVELS of one exit, then the block's end, after the
// shared part.
void PutExitVariables(ExitEnvironment& environment, const PackageProduct& package,
                      const ProductRecord* products) {
    Put(environment, "KVTSRCDIR=");
    Put(environment, package.path, qrx::FolderLength(package.path));
    EndText(environment);
    Put(environment, "KVTSYSLEVELS=");
    bool first = true;
    for (const ProductRecord* product = products; product; product = product->next) {
        if (product->packageProduct != &package || !product->path)
            continue;
        if (!first)
            Put(environment, ",");
        Put(environment, product->path);
        first = false;
    }
    EndText(environment);
    EndText(environment); // the empty text that ends the block
}

// The product file's path with its name replaced by `name`, in a pool block
// of its size; the caller checks that the platform can hold it.
char* ExitPath(const PackageProduct& package, const char* name) {
    size_t directory = qrx::FolderLength(package.path);
    size_t length = directory + 1 + std::strlen(name);
    auto* path = static_cast<char*>(PoolAlloc(static_cast<uint16_t>(length + 1)));
    std::memcpy(path, package.path, directory);
    path[directory] = '\\';
    std::strcpy(path + directory + 1, name);
    return path;
}

char* CommandProcessorPath() {
    size_t length = std::strlen(serviceState.sourcePath);
    bool separator = length == 0 || serviceState.sourcePath[length - 1] != '\\';
    auto* path = static_cast<char*>(PoolAlloc(
        static_cast<uint16_t>(length + separator + std::strlen(COMMAND_PROCESSOR_NAME) + 1)));
    std::strcpy(path, serviceState.sourcePath);
    if (separator)
        std::strcat(path, "\\");
    std::strcat(path, COMMAND_PROCESSOR_NAME);
    return path;
}

// Which exit the product has; `path` holds its path. The command file
// counts only when the command processor that runs it exists.
ExitKind FindExit(const PackageProduct& package, bool hasCommandProcessor, char** path) {
    *path = ExitPath(package, EXIT_COMMAND_FILE_NAME);
    if (hasCommandProcessor && qrx::PathExists(*path))
        return ExitKind::CommandFile;
    PoolFree(*path);
    *path = ExitPath(package, EXIT_PROGRAM_NAME);
    return qrx::PathExists(*path) ? ExitKind::Program : ExitKind::None;
}

// The two-string form: program name, zero, argument text, zero, zero.
char* ArgumentStrings(const char* program, const char* prefix, const char* argument) {
    size_t name = std::strlen(program) + 1;
    size_t text = std::strlen(prefix) + std::strlen(argument);
    auto* strings = static_cast<char*>(PoolAlloc(static_cast<uint16_t>(name + text + 2)));
    std::memcpy(strings, program, name);
    std::strcpy(strings + name, prefix);
    std::strcat(strings + name, argument);
    strings[name + text + 1] = '\0';
    return strings;
}

// Starts the exit in its sandbox, in the product's media directory, and
// waits for it: the start error, else its result code (how it ended is not
// examined).
qrx::Result StartExit(ExitKind kind, const char* exitPath, const char* commandProcessor,
                      const char* environment, const char* mediaDirectory) {
    const char* program = kind == ExitKind::CommandFile ? commandProcessor : exitPath;
    char* arguments = kind == ExitKind::CommandFile
                          ? ArgumentStrings(commandProcessor, COMMAND_SWITCH, exitPath)
                          : ArgumentStrings(exitPath, "", "");
    char failName[qrx::MAX_PATH_LENGTH] = "";
    qrx::ResultCodes codes{};
    qrx::SandboxView view;
    view.workingDirectory = mediaDirectory;
    view.hiddenFile = serviceState.logPath;
    uint16_t rc = qrx::ExecuteConfinedProgram(failName, sizeof failName, arguments, environment,
                                              &codes, program, view);
    PoolFree(arguments);
    return rc != 0 ? rc : codes.resultCode;
}

// Message 158 for the exit; with `notRun`, the log says too that the exit
// was not started and why.
void ReportExitFailure(const char* exitPath, const char* notRun = nullptr) {
    PoolBlock<char> text(MESSAGE_TEXT_SIZE);
    MessageArgument argument(exitPath);
    LoadMessage(MSG_USER_EXIT_FAILED, MESSAGE_TEXT_SIZE, text.Get(), &argument, 1);
    if (notRun) {
        (void)WriteLogText(text.Get());
        std::string why = std::string("The user exit was not run: ") + notRun;
        (void)WriteLogText(why.c_str());
    }
    ShowInformation(text.Get(), serviceState.caption, serviceState.frameWindow, HELP_ID_USER_EXIT);
}

// Whether exits can run at all: only inside a sandbox, never outside one.
// Found out when the first exit is found, once per run.
struct SandboxCheck {
    bool tried = false;
    bool usable = false;
    std::string problem; // why not, for the log
};

bool ExitsCanRun(SandboxCheck& check) {
    if (!check.tried) {
        check.tried = true;
        std::string why;
        check.usable = qrx::SandboxUsable(&why);
        if (!check.usable)
            check.problem = "no sandbox can be made for it: " + why;
    }
    return check.usable;
}

void RecordExit(const PackageProduct& package, const char* exitPath, int32_t result) {
    char title[TITLE_WIDTH + 1];
    CopyFieldText(title, sizeof title, package.levelData.title, TITLE_WIDTH);
    RecordUserExit(title, exitPath, result);
}

// Runs one product's exit, if it has one; answers its failure code.
uint16_t RunExit(const PackageProduct& package, const ProductRecord* products,
                 const char* commandProcessor, bool hasCommandProcessor,
                 ExitEnvironment& environment, uint16_t commonLength, SandboxCheck& sandbox) {
    char* exitPath = nullptr;
    ExitKind kind = ExitKind::None;
    uint16_t failure = 0;
    if (!package.path) {
        return 0;
    } else if (qrx::FolderLength(package.path) + 1 + std::strlen(EXIT_PROGRAM_NAME) + 1 >
               qrx::MAX_PATH_LENGTH) {
        // No path of the platform can name it: whether there is an exit
        // cannot be told, so it is reported as one that could not start.
        exitPath = ExitPath(package, EXIT_PROGRAM_NAME);
        failure = qrx::RC_FILENAME_TOO_LONG;
    } else {
        kind = FindExit(package, hasCommandProcessor, &exitPath);
        if (kind == ExitKind::None) {
            PoolFree(exitPath);
            return 0;
        }
        if (!ExitsCanRun(sandbox)) {
            ReportExitFailure(exitPath, sandbox.problem.c_str());
            RecordExit(package, exitPath, qrx::RC_ACCESS_DENIED);
            PoolFree(exitPath);
            return qrx::RC_ACCESS_DENIED;
        }
        environment.used = commonLength;
        PutExitVariables(environment, package, products);
        std::string mediaDirectory(package.path, qrx::FolderLength(package.path));
        failure = environment.fits ? StartExit(kind, exitPath, commandProcessor, environment.block,
                                               mediaDirectory.c_str())
                                   : qrx::RC_BUFFER_OVERFLOW;
    }
    if (failure != 0)
        ReportExitFailure(exitPath);
    RecordExit(package, exitPath, failure);
    PoolFree(exitPath);
    return failure;
}

} // namespace

qrx::Result RunUserExits(const PackageProduct* packageProducts, const ProductRecord* products) {
    char* commandProcessor = CommandProcessorPath();
    PromptForDiskette(serviceState.packageLabel.lastDiskette, DSK_CHECK_LABEL,
                      serviceState.frameWindow, MSG_INSERT_DISKETTE);
    bool hasCommandProcessor = qrx::PathExists(commandProcessor);
    uint32_t wait = OpenWaitDialog(MSG_COMPLETING_SERVICE, serviceState.frameWindow);
    // The exits write into the log through the standard handles.
    RedirectStandardHandlesToLog();

    uint16_t result = 0;
    {
        PoolBlock<char> block(EXIT_ENVIRONMENT_SIZE);
        ExitEnvironment environment{block.Get(), 0, true};
        PutCommonVariables(environment);
        bool commonFits = environment.fits;
        uint16_t commonLength = environment.used;

        SandboxCheck sandbox;
        for (const PackageProduct* package = packageProducts; package; package = package->next) {
            // A shared part that did not fit leaves every exit without its block.
            environment.fits = commonFits;
            result |= RunExit(*package, products, commandProcessor, hasCommandProcessor,
                              environment, commonLength, sandbox);
        }
    }
    if (wait != 0)
        SendCloseRequest(wait);
    PoolFree(commandProcessor);
    return result;
}

void ListUserExits(const PackageProduct* packageProducts) {
    char* commandProcessor = CommandProcessorPath();
    bool hasCommandProcessor = qrx::PathExists(commandProcessor);
    for (const PackageProduct* package = packageProducts; package; package = package->next) {
        if (!package->path ||
            qrx::FolderLength(package->path) + 1 + std::strlen(EXIT_PROGRAM_NAME) + 1 >
                qrx::MAX_PATH_LENGTH)
            continue;
        char* exitPath = nullptr;
        if (FindExit(*package, hasCommandProcessor, &exitPath) != ExitKind::None)
            RecordExit(*package, exitPath, -1);
        PoolFree(exitPath);
    }
    PoolFree(commandProcessor);
}
