/*
 * Reads back what a run leaves behind as plain values a test can compare, and builds the step
 * lists that drive the tool. StartService and ServiceDone each return a piece of such a list, and
 * Steps joins pieces in the order given. The readers assert nothing: a missing or short file comes
 * back as an empty or marker value, so the caller's own comparison has to catch it.
 */
#include "tests/run/RunChecks.h"

#include "platform/kernel/FileInfo.h"
#include "tools/mkpkg/ByteLayouts.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

size_t CountOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    // Moving on by one character lets matches overlap: "aa" is counted twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

bool InOrder(const std::string& text, const std::vector<std::string>& parts) {
    size_t at = 0;
    for (const std::string& part : parts) {
        at = text.find(part, at);
        if (at == std::string::npos)
            return false;
        // The next search starts behind this part, so "ab" followed by "b" is not found in "ab".
        at += part.size();
    }
    return true;
}

std::vector<std::string> Steps(const std::vector<std::vector<std::string>>& groups) {
    std::vector<std::string> steps;
    for (const auto& group : groups)
        steps.insert(steps.end(), group.begin(), group.end());
    return steps;
}

std::vector<std::string> StartService(const std::string& title) {
    return {"expect #1 \"" + title + "\"", "press #1 101", "wait #207", "press #207 \"Continue\""};
}

std::vector<std::string> ServiceDone() {
    return {"wait #302", "expect #302 \"Restavo service has been successfully applied.\"",
            "press #302 \"OK\""};
}

Levels LevelsOf(const ToolMachine& machine, const std::string& path) {
    const std::string file = ReadHostFile(machine.Host(path));
    if (file.size() < LEVEL_FILE_HEADER_SIZE)
        return {};
    uint32_t table = 0;
    // The offset is stored low byte first, so the loop starts at the last byte: 40 01 00 00 gives
    // 0x140.
    for (int i = 3; i >= 0; --i)
        table = table << 8 | static_cast<uint8_t>(file[LEVEL_FILE_TABLE_OFFSET_AT + i]);
    if (file.size() < table + TABLE_SIZE)
        return {};
    return {file.substr(table + TABLE_CURRENT_LEVEL_AT, TABLE_LEVEL_WIDTH),
            file.substr(table + TABLE_PREVIOUS_LEVEL_AT, TABLE_LEVEL_WIDTH)};
}

uint16_t AttributesOf(const std::string& path) {
    uint16_t attributes = 0;
    return qrx::QueryFileAttributes(path.c_str(), &attributes) == 0 ? attributes : 0xFFFF;
}

std::vector<std::string> NamesIn(const std::string& hostFolder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(hostFolder, ec))
        names.push_back(e.path().filename().string());
    // Directory iteration promises no order.
    std::sort(names.begin(), names.end());
    return names;
}

std::string LastRunOfLog(const std::string& log) {
    // The result begins with the line break before the hyphens; a log without a header comes back
    // whole.
    size_t at = log.rfind("\r\n" + std::string(78, '-') + "\r\n");
    return at == std::string::npos ? log : log.substr(at);
}
