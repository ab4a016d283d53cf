// Feeds arbitrary text to the machine description reader as a file beside
// two host folders ("c" and "disk1") that its drives may name.

#include "fuzz/support/FuzzMachine.h"
#include "platform/kernel/Machine.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

void Require(bool holds) {
    if (!holds)
        std::abort();
}

// One line that names the file, the line and the key: "FILE:LINE: KEY: what".
void CheckError(const std::string& file, const std::string& error) {
    Require(error.find('\n') == std::string::npos);
    Require(error.compare(0, file.size() + 1, file + ":") == 0);
    size_t at = file.size() + 1;
    size_t digits = 0;
    while (at + digits < error.size() &&
           std::isdigit(static_cast<unsigned char>(error[at + digits])))
        ++digits;
    Require(digits > 0 && error.compare(at + digits, 2, ": ") == 0);
    size_t key = at + digits + 2;
    size_t colon = error.find(": ", key);
    Require(colon != std::string::npos && colon > key);
}

bool IsUpperLetter(char c) {
    return c >= 'A' && c <= 'Z';
}

// What every program of the system then takes for granted.
void CheckMachine(const qrx::MachineDescription& machine) {
    Require(IsUpperLetter(machine.boot));
    for (const auto& [letter, drive] : machine.drives) {
        Require(IsUpperLetter(letter) && drive.letter == letter);
        Require(drive.inserted <= drive.media.size());
        Require(!drive.fs.empty() && drive.fs.size() <= 15 && drive.label.size() <= 11);
        if (!drive.hostPath.empty())
            Require(std::filesystem::path(drive.hostPath).is_absolute());
        for (const qrx::Medium& medium : drive.media)
            Require(std::filesystem::path(medium.hostPath).is_absolute() &&
                    medium.label.size() <= 11);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    UseFuzzMachine();
    static const bool folders = [] {
        std::filesystem::create_directories(FuzzHostPath("machine/c"));
        std::filesystem::create_directories(FuzzHostPath("machine/disk1"));
        return true;
    }();
    (void)folders;
    WriteFuzzFile("machine/machine.toml", data, size);
    std::string file = FuzzHostPath("machine/machine.toml");

    qrx::MachineDescription machine;
    std::string error;
    if (qrx::LoadMachine(file, &machine, &error))
        CheckMachine(machine);
    else
        CheckError(file, error);
    return 0;
}
