// Feeds arbitrary bytes to the unpack tool's reader of its request lines
// (SplitRequest) on a machine with files and folders whose names hold
// blanks: a line it splits is the two paths and the blank between them,
// cut at the first blank that ends an existing file's path when one does.

#include "fuzz/support/FuzzMachine.h"
#include "platform/kernel/FileInfo.h"
#include "tools/unpack/UnpackRequest.h"

#include <cstdlib>
#include <string>

namespace {

void Require(bool holds) {
    if (!holds)
        std::abort();
}

bool IsFile(const std::string& path) {
    qrx::FileStatus st{};
    return qrx::QueryPathInfo(path.c_str(), &st) == 0 && !(st.attributes & qrx::ATTR_DIRECTORY);
}

void LayOut() {
    static bool done = false;
    if (done)
        return;
    done = true;
    UseFuzzMachine();
    const uint8_t bytes[] = {'x'};
    WriteFuzzFile("FIX/MY FIX/A B.DL_", bytes, 1);
    WriteFuzzFile("FIX/P/KERNEL.SY_", bytes, 1);
    WriteFuzzFile("APPS/MY APP/KEEP.TXT", bytes, 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LayOut();
    if (size > 2 * qrx::MAX_PATH_LENGTH + 2)
        return 0; // the tool refuses a longer line before it is split
    std::string line(reinterpret_cast<const char*>(data), size);
    std::string media = "untouched", directory = "untouched";
    bool split = SplitRequest(line, &media, &directory);
    if (line.find(' ') == std::string::npos) {
        Require(!split);
        return 0;
    }
    if (!split)
        return 0;
    Require(!media.empty() && !directory.empty());
    Require(media + " " + directory == line);
    // No earlier blank ends an existing file's path, unless there is only one.
    if (line.find(' ', line.find(' ') + 1) != std::string::npos) {
        for (size_t at = line.find(' '); at < media.size(); at = line.find(' ', at + 1))
            Require(!IsFile(line.substr(0, at)));
    }
    return 0;
}
