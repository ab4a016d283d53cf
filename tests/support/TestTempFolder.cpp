#include "tests/support/TestTempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// "<pid of the maker> <folder>", inherited by the children it starts.
constexpr const char* FOLDER_VARIABLE = "TENDRAK_TEST_TEMP";

pid_t maker = 0;
// Plain storage: the handler below may run after the static strings are gone.
char made[4096];

void RemoveFolder() {
    // A child forked without exec runs these handlers too: only the maker removes.
    if (getpid() != maker)
        return;
    std::error_code ec;
    fs::remove_all(made, ec);
}

// The folder of the program that started this one, when this is its child.
std::string InheritedFolder() {
    const char* value = std::getenv(FOLDER_VARIABLE);
    if (!value)
        return "";
    char* rest = nullptr;
    long pid = std::strtol(value, &rest, 10);
    if (pid != getppid() || *rest != ' ' || !fs::is_directory(rest + 1))
        return "";
    return rest + 1;
}

std::string MakeFolder() {
    std::string folder = InheritedFolder();
    if (!folder.empty())
        return folder;
    std::string tmpl = (fs::temp_directory_path() / "tendrak-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    maker = getpid();
    tmpl.copy(made, sizeof made - 1);
    setenv(FOLDER_VARIABLE, (std::to_string(maker) + " " + tmpl).c_str(), 1);
    std::atexit(RemoveFolder);
    return tmpl;
}

} // namespace

const std::string& TestTempFolder() {
    static const std::string folder = MakeFolder();
    return folder;
}

std::string TestTempPath(const std::string& name) {
    return TestTempFolder() + "/" + name;
}
