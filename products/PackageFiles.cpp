#include "products/PackageFiles.h"

#include "base/MemoryPool.h"
#include "base/PoolBlock.h"
#include "platform/kernel/Country.h"
#include "products/FieldText.h"
#include "products/MachineData.h"
#include "products/PackageFile.h"
#include "products/PackageProduct.h"
#include "products/Release.h"

#include <cstring>

namespace {

// Firmware files meant for another machine are not added beside others.
void ApplyFirmwareRule(PackageFileEntry* entry) {
    if (!(entry->flagsB & FIRMWARE_FILE))
        return;
    if (machineData.present == 0) {
        entry->flagsA &= static_cast<uint8_t>(~ADD_BESIDE);
        return;
    }
    bool anyMachine = entry->machine[0] == 0 && entry->machine[1] == 0 && entry->machine[2] == 0;
    bool thisMachine = entry->machine[0] == machineData.model &&
                       entry->machine[1] == machineData.submodel &&
                       entry->machine[2] == machineData.revision;
    if (!anyMachine && !thisMachine)
        entry->flagsA &= static_cast<uint8_t>(~ADD_BESIDE);
}

// The names of an entry become parts of target and media paths: each must
// name one file inside the directory it is joined to. The alternate name is
// a file name only for the entries that are added beside another file.
bool HasPlainNames(const PackageFileEntry& entry) {
    if (!IsPlainFileName(entry.name, FILE_NAME_WIDTH) ||
        !IsPlainFileName(entry.mediaName, FILE_NAME_WIDTH))
        return false;
    if (entry.flagsA & (ADD_BESIDE | NEEDS_COMPANION))
        return IsPlainFileName(entry.alternateName, FILE_NAME_WIDTH);
    return true;
}

uint8_t IndexOf(char first) {
    return qrx::UpperCaseByte(static_cast<uint8_t>(first));
}

// Entries are read this many at a time: one host read a 68-byte entry
// would cost a package of many files as many calls as it has files.
constexpr uint16_t ENTRIES_PER_READ = 512;

// Fills up to `count` bytes, reading again after a short read, so that
// fewer come only at the end of the file. 0 or the read's error.
uint16_t ReadUpTo(qrx::FileHandle file, uint8_t* buffer, uint32_t count, uint32_t* done) {
    *done = 0;
    while (*done < count) {
        uint32_t got = 0;
        uint16_t rc = qrx::ReadFile(file, buffer + *done, count - *done, &got);
        if (rc != 0)
            return rc;
        if (got == 0)
            break;
        *done += got;
    }
    return 0;
}

void ClearEntries(PackageProduct* product) {
    product->files = nullptr;
    product->alternateNames = nullptr;
    std::memset(product->nameIndex, 0, sizeof product->nameIndex);
}

} // namespace

bool IsPlainFileName(const char* name, uint16_t width) {
    size_t length = FieldLength(name, width);
    if (length == 0)
        return false;
    bool onlyDots = true;
    for (size_t i = 0; i < length; ++i) {
        char c = name[i];
        if (c == '\\' || c == '/' || c == ':')
            return false;
        if (c != '.')
            onlyDots = false;
    }
    return !onlyDots;
}

// "entry N (NAME)", N counted from 1, the name as far as its field holds.
static std::string EntryText(uint16_t index, const PackageFileEntry& entry) {
    size_t length = strnlen(entry.name, sizeof entry.name);
    return "entry " + std::to_string(index + 1) + " (" + std::string(entry.name, length) + ")";
}

qrx::Result ReadPackageFiles(qrx::FileHandle file, uint16_t count, uint32_t position,
                             PackageProduct* product) {
    return ReadPackageFiles(file, count, position, product, nullptr);
}

qrx::Result ReadPackageFiles(qrx::FileHandle file, uint16_t count, uint32_t position,
                             PackageProduct* product, std::string* why) {
    ClearEntries(product);
    if (count == 0) {
        if (why)
            *why = "it has no file entries";
        return 1;
    }
    uint32_t at = 0;
    uint16_t rc = qrx::MoveFilePointer(file, static_cast<int32_t>(position), qrx::FROM_BEGIN, &at);
    if (rc != 0)
        return rc;

    PackageFile** lastFile = &product->files;
    PackageFile** lastAlternate = &product->alternateNames;
    const PackageFile* previous = nullptr;
    uint16_t blockEntries = count < ENTRIES_PER_READ ? count : ENTRIES_PER_READ;
    PoolBlock<uint8_t> block(static_cast<uint16_t>(blockEntries * sizeof(PackageFileEntry)));
    uint16_t inBlock = 0;
    uint16_t taken = 0;
    for (uint16_t i = 0; i < count && rc == 0; ++i) {
        if (taken == inBlock) {
            uint16_t want =
                count - i < blockEntries ? static_cast<uint16_t>(count - i) : blockEntries;
            uint32_t done = 0;
            rc = ReadUpTo(file, block.Get(), want * sizeof(PackageFileEntry), &done);
            inBlock = static_cast<uint16_t>(done / sizeof(PackageFileEntry));
            taken = 0;
            // The entry area ends inside the entries counted: a short entry.
            if (rc == 0 && inBlock == 0) {
                rc = 1;
                if (why)
                    *why = "its file entries end after " + std::to_string(i) + " of " +
                           std::to_string(count);
            }
            if (rc != 0)
                break;
        }
        PackageFile* record = static_cast<PackageFile*>(PoolAlloc(sizeof(PackageFile)));
        record->next = nullptr;
        record->nextAlternate = nullptr;
        record->foundFirst = 0;
        record->foundFirstDirectory = nullptr;
        record->foundLast = 0;
        std::memcpy(&record->entry, block.Get() + taken++ * sizeof(PackageFileEntry),
                    sizeof record->entry);
        if (!HasPlainNames(record->entry)) {
            rc = 1;
            if (why)
                *why = EntryText(i, record->entry) + " is not a plain file name";
        }
        // The index reaches an entry only through the run of its first
        // character: an entry that comes back to a character after another
        // could never be found, so its file would never be serviced.
        uint8_t first = IndexOf(record->entry.name[0]);
        if (rc == 0 && product->nameIndex[first] && IndexOf(previous->entry.name[0]) != first) {
            rc = 1;
            if (why)
                *why = EntryText(i, record->entry) +
                       " does not follow the other entries of its first character, so it "
                       "could never be found";
        }
        if (rc != 0) {
            PoolFree(record);
            break;
        }
        *lastFile = record;
        lastFile = &record->next;
        previous = record;

        PackageFileEntry& entry = record->entry;
        ApplyFirmwareRule(&entry);
        if (entry.flagsA & (ADD_BESIDE | NEEDS_COMPANION)) {
            *lastAlternate = record;
            lastAlternate = &record->nextAlternate;
        }
        if (!product->nameIndex[first])
            product->nameIndex[first] = record;
        entry.flagsB |= TO_UPDATE;
    }
    if (rc != 0) {
        ReleasePackageFiles(product);
        ClearEntries(product);
    }
    return rc;
}

PackageFile* FindPackageFile(const char* name, const PackageProduct* product) {
    uint8_t first = IndexOf(name[0]);
    for (PackageFile* file = product->nameIndex[first];
         file && IndexOf(file->entry.name[0]) == first; file = file->next) {
        if (FieldEqualsNoCase(file->entry.name, FILE_NAME_WIDTH, name))
            return file;
    }
    return nullptr;
}
