// Lays out one folder whose entries are named by the input (the first line
// is the file pattern, then one name a line: "/" first makes a folder, then
// "!" makes it hidden) and walks it with
// the kernel's tree walk, with and without reading ahead: each pass must
// answer what a search of the folder answers, entry for entry, and a
// pattern the search refuses the walk must refuse as well.

#include "fuzz/support/FuzzMachine.h"
#include "platform/kernel/FileInfo.h"
#include "platform/kernel/Find.h"
#include "platform/kernel/TreeWalk.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint16_t FILE_MASK = qrx::ATTR_READONLY | qrx::ATTR_HIDDEN | qrx::ATTR_SYSTEM;

void Require(bool holds) {
    if (!holds)
        std::abort();
}

std::string Describe(qrx::Result rc, const qrx::FindEntry& e) {
    return (rc == qrx::RC_OK ? std::string(e.name) : "<206>") + "/" + std::to_string(e.attributes);
}

// What a search answers, entry for entry; `first` is FindFirst's answer. A
// search answers 0 for each entry and 18 at its end: names the target cannot
// hold are left out, never answered.
std::vector<std::string> Searched(const char* pattern, uint16_t mask, bool foldersOnly,
                                  qrx::Result* first = nullptr) {
    std::vector<std::string> answers;
    qrx::FindHandle h = qrx::FIND_NEW;
    qrx::FindEntry e;
    qrx::Result rc = qrx::FindFirst(pattern, &h, mask, &e);
    if (first)
        *first = rc;
    for (; rc == qrx::RC_OK; rc = qrx::FindNext(h, &e)) {
        bool dot = !std::strcmp(e.name, ".") || !std::strcmp(e.name, "..");
        if (!foldersOnly || (!dot && (e.attributes & qrx::ATTR_DIRECTORY)))
            answers.push_back(Describe(rc, e));
    }
    Require(rc == qrx::RC_NO_MORE_FILES || (first && rc == *first && rc != qrx::RC_OK));
    (void)qrx::FindClose(h);
    return answers;
}

void Walked(unsigned readers, const char* filePattern, std::vector<std::string>* folders,
            std::vector<std::string>* files) {
    qrx::TreeWalk* walk = nullptr;
    Require(qrx::StartTreeWalk("C:\\W", {qrx::ATTR_DIRECTORY, filePattern, FILE_MASK, readers},
                               &walk) == qrx::RC_OK);
    Require(qrx::ReadTreeFolder(walk, "C:\\W") == qrx::RC_OK);
    qrx::FindEntry e;
    for (qrx::Result rc = qrx::NextTreeFolder(walk, &e); rc != qrx::RC_NO_MORE_FILES;
         rc = qrx::NextTreeFolder(walk, &e))
        folders->push_back(Describe(rc, e));
    for (qrx::Result rc = qrx::NextTreeFile(walk, &e); rc != qrx::RC_NO_MORE_FILES;
         rc = qrx::NextTreeFile(walk, &e))
        files->push_back(Describe(rc, e));
    qrx::EndTreeWalk(walk);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    UseFuzzMachine();
    std::string folder = FuzzHostPath("W");
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder);
    // The first line is the file pass's pattern, the rest are names.
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string pattern;
    size_t at = 0;
    for (size_t line = 0; at <= text.size(); ++line) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string name = text.substr(at, end - at);
        at = end + 1;
        if (line == 0) {
            pattern = name.substr(0, 200);
            continue;
        }
        bool isFolder = !name.empty() && name[0] == '/';
        if (isFolder)
            name.erase(0, 1);
        bool hidden = !name.empty() && name[0] == '!';
        if (hidden)
            name.erase(0, 1);
        name.erase(std::remove(name.begin(), name.end(), '/'), name.end());
        name.erase(std::remove(name.begin(), name.end(), '\0'), name.end());
        if (name.empty() || name == "." || name == ".." || name.size() > 255)
            continue;
        std::string host = folder + "/" + name;
        if (isFolder)
            mkdir(host.c_str(), 0755);
        else
            close(open(host.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        if (hidden)
            setxattr(host.c_str(), "user.DOSATTRIB", "0x2", 3, 0);
    }
    // A separator would make the search one of another folder. Any other
    // pattern is taken: one the search refuses the walk must refuse too.
    if (pattern.empty() || pattern.find_first_of("\\/") != std::string::npos ||
        pattern.find('\0') != std::string::npos)
        pattern = "*";

    std::vector<std::string> folders = Searched("C:\\W\\*", qrx::ATTR_DIRECTORY, true);
    qrx::Result searched = qrx::RC_OK;
    std::vector<std::string> files =
        Searched(("C:\\W\\" + pattern).c_str(), FILE_MASK, false, &searched);
    // (The harness's patterns are too short for the search to refuse them
    // as too long.)
    if (searched == qrx::RC_INVALID_NAME) {
        qrx::TreeWalk* walk = nullptr;
        Require(qrx::StartTreeWalk("C:\\W", {qrx::ATTR_DIRECTORY, pattern.c_str(), FILE_MASK, 0},
                                   &walk) == searched);
        return 0;
    }
    for (unsigned readers : {0u, 2u}) {
        std::vector<std::string> walkedFolders, walkedFiles;
        Walked(readers, pattern.c_str(), &walkedFolders, &walkedFiles);
        Require(walkedFolders == folders);
        Require(walkedFiles == files);
    }
    return 0;
}
