#include "engine/Colours.h"

#include "base/PoolBlock.h"
#include "engine/PrefixCompare.h"
#include "platform/kernel/Country.h"
#include "products/BinaryRead.h"
#include "products/FieldText.h"
#include "products/PackageFile.h"
#include "response/ResponseLine.h"

#include <cstring>

namespace {

// The entry's name is `scheme` and a full stop, then anything.
bool NamesScheme(const char* name, const char* scheme) {
    // The length limit keeps name[length] inside the caller's buffer. Scheme "Dusk" accepts
    // "DUSK.RC" but not "DUSKY.RC", because the full stop must follow at once.
    size_t length = std::strlen(scheme);
    return length < FILE_NAME_WIDTH && PrefixEqualsNoCase(name, scheme, length) &&
           name[length] == '.';
}

// The scheme of a colour line, or null for any other line.
const char* ColourScheme(const char* line, char* tokens) {
    if (SplitResponseLine(line, tokens) != 3)
        return nullptr;
    if (qrx::CompareNoCase(ResponseToken(tokens, 0), "WX_Colors") != 0 ||
        qrx::CompareNoCase(ResponseToken(tokens, 1), "Display") != 0)
        return nullptr;
    return ResponseToken(tokens, 2);
}

} // namespace

bool ColoursAllowUpdate(const PackageFile* file, const char* path) {
    qrx::FileHandle handle = qrx::NO_HANDLE;
    if (OpenForReading(path, qrx::SHARE_DENY_NONE, &handle) != 0)
        return false;
    char name[FILE_NAME_WIDTH + 1];
    CopyFieldText(name, sizeof name, file->entry.name, FILE_NAME_WIDTH);
    PoolBlock<ResponseInput> input;
    OpenResponseInput(input.Get(), handle);
    PoolBlock<char> line(RESPONSE_LINE_SIZE);
    PoolBlock<char> tokens(RESPONSE_LINE_SIZE);
    bool holds = false;
    for (;;) {
        int16_t read = ReadResponseLine(input.Get(), line.Get());
        if (read == RESPONSE_END || read == RESPONSE_READ_ERROR)
            break;
        // A line cut to the buffer could show three tokens it does not have.
        if (read == RESPONSE_LINE_TOO_LONG)
            continue;
        const char* scheme = ColourScheme(line.Get(), tokens.Get());
        if (scheme && NamesScheme(name, scheme)) {
            holds = true;
            break;
        }
    }
    (void)qrx::CloseFile(handle);
    return holds;
}
