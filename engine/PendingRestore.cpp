#include "engine/PendingRestore.h"

#include "platform/kernel/FileInfo.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Paths.h"

#include <cstdio>
#include <mutex>

namespace {

struct TargetRecord {
    bool kept = false;
    char path[qrx::MAX_PATH_LENGTH] = "";
    uint16_t attributes = 0;
};

struct ParkedRecord {
    bool kept = false;
    qrx::FolderHandle folder = qrx::NO_FOLDER;
    char parkedName[qrx::MAX_PATH_LENGTH] = "";
    char storedName[qrx::MAX_PATH_LENGTH] = "";
    uint16_t attributes = 0;
};

// Held only to copy a record in or out, never across a host call.
std::mutex recordsLock;
TargetRecord target;
ParkedRecord parked;

} // namespace

void KeepTargetAttributes(const char* path, uint16_t attributes) {
    std::lock_guard guard(recordsLock);
    std::snprintf(target.path, sizeof target.path, "%s", path);
    target.attributes = static_cast<uint16_t>(attributes & ~qrx::ATTR_DIRECTORY);
    target.kept = true;
}

void ForgetTargetAttributes() {
    std::lock_guard guard(recordsLock);
    target.kept = false;
}

void KeepParkedFile(qrx::FolderHandle folder, const char* parkedName, const char* storedName,
                    uint16_t attributes) {
    std::lock_guard guard(recordsLock);
    parked.folder = folder;
    std::snprintf(parked.parkedName, sizeof parked.parkedName, "%s", parkedName);
    std::snprintf(parked.storedName, sizeof parked.storedName, "%s", storedName);
    parked.attributes = static_cast<uint16_t>(attributes & ~qrx::ATTR_DIRECTORY);
    parked.kept = true;
}

void ForgetParkedFile() {
    std::lock_guard guard(recordsLock);
    parked.kept = false;
}

void PutBackPending() {
    TargetRecord t;
    ParkedRecord p;
    {
        std::lock_guard guard(recordsLock);
        t = target;
        p = parked;
        target.kept = false;
        parked.kept = false;
    }
    if (p.kept) {
        // The new content that may stand under the stored name meanwhile
        // goes: the folder holds what it held before the call. A parked
        // name that is not there means the file was never moved: it still
        // has its own name and only lacks its attributes.
        uint16_t rc = qrx::MoveInFolder(p.folder, p.parkedName, p.storedName, true);
        // At the process's end nothing is left to tell a refusal to.
        if (rc == 0 || rc == qrx::RC_FILE_NOT_FOUND)
            (void)qrx::SetAttributesInFolder(p.folder, p.storedName, p.attributes);
    }
    if (t.kept)
        (void)qrx::SetFileAttributes(t.path, t.attributes);
}
