// Feeds arbitrary bytes as the file that `logPath` names, then as the
// outside texts of a log line.

#include "base/ServiceState.h"
#include "fuzz/support/FuzzMachine.h"
#include "log/Log.h"
#include "log/LogTarget.h"
#include "platform/kernel/FileInfo.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

void Require(bool condition) {
    if (!condition)
        std::abort();
}

std::string HostBytes(const std::string& relative) {
    std::ifstream in(FuzzHostPath(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    UseFuzzMachine();
    ResetServiceState();
    ResetLogState();
    std::strcpy(serviceState.logPath, "C:\\FUZZ.LOG");
    (void)qrx::SetFileAttributes(serviceState.logPath, qrx::ATTR_NORMAL); // none before the first
    WriteFuzzFile("FUZZ.LOG", data, size);
    const std::string before(reinterpret_cast<const char*>(data), size);

    // The path's check and the head's agree; a refused file is opened not
    // at all and is left byte for byte, attributes included.
    bool text = IsTextLogHead(data, static_cast<uint32_t>(size));
    Require(CheckLogTarget(serviceState.logPath) == (text ? 0 : LOG_NOT_TEXT));
    uint16_t opened = OpenLog();
    if (!text) {
        Require(opened == LOG_NOT_TEXT && !LogIsOpen());
        CloseLog();
        uint16_t attributes = 0xFFFF;
        Require(qrx::QueryFileAttributes(serviceState.logPath, &attributes) == 0);
        Require((attributes & qrx::ATTR_READONLY) == 0);
        Require(HostBytes("FUZZ.LOG") == before);
        return 0;
    }
    Require(opened == 0);

    // The same bytes, halved, as a title and a path: the line is one line,
    // ended by the log's own CR LF and by nothing before it.
    std::string title = before.substr(0, before.size() / 2);
    std::string path = before.substr(before.size() / 2);
    MessageArgument arguments[] = {title.c_str(), path.c_str(), "XR000000", "XR000001"};
    (void)WriteLogLine(64, arguments, 4, 0);
    CloseLog();
    std::string after = HostBytes("FUZZ.LOG");
    Require(after.size() > before.size() && after.compare(0, before.size(), before) == 0);
    std::string line = after.substr(before.size());
    Require(line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0);
    line.resize(line.size() - 2);
    for (char c : line)
        Require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    return 0;
}
