// Feeds arbitrary bytes to the response file reader. The reader's fatal
// reports are swallowed so that it stops and the next input runs. What a
// file presets is then written as the selection file and read back, as a
// restart reads it.

#include "base/ServiceState.h"
#include "fuzz/support/FuzzMachine.h"
#include "response/ResponseFile.h"
#include "response/SelectionFile.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Require(bool holds) {
    if (!holds)
        std::abort();
}

// What the selection file carries of a response file's presets.
struct Identity {
    std::string logPath;
    std::string name;
    std::string level;
    uint16_t mediaType;
};

bool CarriedInQuotes(char c) {
    return c != '"' && c != '\r' && c != '\n' && c != '\x1A';
}

// The identity as the selection file holds it: the name without the bytes
// a quoted text cannot carry; a level only when all 8 characters can be
// carried, else none. The media type is 3.5 inch unless it is 5.25.
Identity Written() {
    const DiskLabel& label = serviceState.packageLabel;
    Identity identity{serviceState.logPath, "", "",
                      serviceState.mediaType == 1 ? uint16_t(1) : uint16_t(2)};
    for (size_t i = 0; i < sizeof label.name && label.name[i]; ++i)
        if (CarriedInQuotes(label.name[i]))
            identity.name += label.name[i];
    std::string level(label.level, strnlen(label.level, sizeof label.level));
    bool carried = level.size() == sizeof label.level;
    for (char c : level)
        carried = carried && CarriedInQuotes(c);
    if (carried)
        identity.level = level;
    return identity;
}

Identity Read() {
    const DiskLabel& label = serviceState.packageLabel;
    return {serviceState.logPath, std::string(label.name, strnlen(label.name, sizeof label.name)),
            std::string(label.level, strnlen(label.level, sizeof label.level)),
            serviceState.mediaType};
}

void CheckFields() {
    // What the reader stored must be sound texts of their fields.
    Require(strnlen(serviceState.logPath, sizeof serviceState.logPath) <
                sizeof serviceState.logPath &&
            strnlen(serviceState.sourcePath, sizeof serviceState.sourcePath) <
                sizeof serviceState.sourcePath &&
            strnlen(serviceState.packageLabel.name, sizeof serviceState.packageLabel.name) <
                sizeof serviceState.packageLabel.name);
}

// The selection file written from what a response file preset reads back
// the same at the next start.
void CheckSelectionFile() {
    Identity written = Written();
    Require(WriteSelectionFile(nullptr, nullptr) == 0);
    ResetServiceState();
    std::strcpy(serviceState.bootDrive, "C:");
    std::strcpy(serviceState.responsePath, "C:\\KVT$_SEL.000");
    Require(ReadResponseFile() == 0);
    Identity read = Read();
    Require(read.logPath == written.logPath && read.name == written.name &&
            read.level == written.level && read.mediaType == written.mediaType);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    UseFuzzMachine();
    ResetServiceState();
    std::strcpy(serviceState.bootDrive, "C:");
    std::strcpy(serviceState.responsePath, "C:\\FUZZ.RSP");
    // Start-up has set the log path before it reads the response file.
    std::strcpy(serviceState.logPath, "C:\\TENDRAK.LOG");
    ResponseInput input;
    OpenResponseMemory(&input, data, static_cast<uint32_t>(size));
    uint16_t rc = ReadResponseInput(&input);
    CheckFields();
    if (rc == 0)
        CheckSelectionFile();
    ReleasePoolAfterInput();
    return 0;
}
