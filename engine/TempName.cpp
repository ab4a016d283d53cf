#include "engine/TempName.h"

#include "platform/kernel/FileInfo.h"
#include "platform/kernel/Result.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr unsigned LAST_COUNTER = 99999; // five digits

} // namespace

qrx::Result UniqueTempName(const char* directory, char* output, uint16_t capacity) {
    size_t length = std::strlen(directory);
    const char* separator = (length > 0 && directory[length - 1] == '\\') ? "" : "\\";
    for (unsigned counter = 0; counter <= LAST_COUNTER; ++counter) {
        int written = std::snprintf(output, capacity, "%s%sKVT%05u", directory, separator, counter);
        if (written < 0 || static_cast<unsigned>(written) >= capacity) {
            if (capacity > 0)
                output[0] = '\0';
            return qrx::RC_FILENAME_TOO_LONG;
        }
        if (!qrx::PathExists(output))
            return 0;
    }
    output[0] = '\0';
    return qrx::RC_FILE_EXISTS;
}
