#include "engine/TempName.h"

#include "platform/kernel/FileInfo.h"
#include "platform/kernel/PathText.h"
#include "platform/kernel/Result.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr unsigned LAST_COUNTER = 99999; // five digits

} // namespace

qrx::Result UniqueTempName(const char* directory, char* output, uint16_t capacity) {
    for (unsigned counter = 0; counter <= LAST_COUNTER; ++counter) {
        char name[9];
        std::snprintf(name, sizeof name, "KVT%05u", counter);
        if (!qrx::JoinPath(directory, name, output, capacity))
            return qrx::RC_FILENAME_TOO_LONG;
        if (!qrx::PathExists(output))
            return 0;
    }
    output[0] = '\0';
    return qrx::RC_FILE_EXISTS;
}
