#include "products/LabelFile.h"

#include "base/MessageTable.h"
#include "base/PersonPort.h"
#include "base/ServiceState.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/PathText.h"
#include "products/BinaryRead.h"

#include <cctype>
#include <cstring>

namespace {

char Upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// Quarix's own service levels ("XR..." or "WR...") name the package after
// the system; any other package gets the plain default name.
void FillDefaultName(DiskLabel* label) {
    char first = Upper(label->level[0]);
    if (Upper(label->level[1]) == 'R' && (first == 'X' || first == 'W')) {
        char level[sizeof label->level + 1];
        std::memcpy(level, label->level, sizeof label->level);
        level[sizeof label->level] = '\0';
        MessageArgument argument(level);
        LoadMessage(77, sizeof label->name, label->name, &argument, 1);
    } else {
        LoadMessage(49, sizeof label->name, label->name, nullptr, 0);
    }
}

// The run asks for the diskettes from the first to the last and this one
// is among them: counts outside that order would ask for a diskette that
// no package has, again and again.
bool HasValidCounts(const DiskLabel& label) {
    return label.firstDiskette >= 1 && label.firstDiskette <= label.disketteNumber &&
           label.disketteNumber <= label.lastDiskette;
}

void ReportInvalidLabel(const char* path) {
    MessageArgument argument(path);
    ReportError(LABEL_INVALID, MSG_LABEL_INVALID, 0, &argument, 1, ERR_FATAL | ERR_ALLOW_EXIT,
                serviceState.frameWindow);
}

} // namespace

qrx::Result ReadDiskLabel(DiskLabel* label) {
    char path[qrx::MAX_PATH_LENGTH];
    if (!qrx::JoinPath(serviceState.sourcePath, LABEL_FILE_NAME, path, sizeof path))
        return qrx::RC_FILENAME_TOO_LONG;

    qrx::FileHandle file = qrx::NO_HANDLE;
    uint16_t rc = OpenForReading(path, qrx::SHARE_DENY_NONE, &file);
    if (rc != 0)
        return rc;
    // Read over a copy, so that a refused label leaves the package's as it
    // was; a short file still fills only the bytes present.
    DiskLabel read = *label;
    uint32_t done = 0;
    rc = qrx::ReadFile(file, &read, sizeof(DiskLabel), &done);
    (void)qrx::CloseFile(file);
    if (rc == 0 && !HasValidCounts(read)) {
        ReportInvalidLabel(path);
        return LABEL_INVALID;
    }

    // The name is at most 79 characters: a label file whose name fills the
    // field does not make the name run on past it.
    read.name[sizeof read.name - 1] = '\0';
    if (read.name[0] == '\0')
        FillDefaultName(&read);
    *label = read;
    return rc;
}
