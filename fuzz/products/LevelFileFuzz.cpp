// Feeds arbitrary bytes to the level-file reader as a SYSLEVEL file, uses
// what it kept the way the product list and the level dialogs do, then
// moves the product to a package's level and reads the rewritten file back.

#include "base/MemoryPool.h"
#include "base/ServiceState.h"
#include "drives/DirectoryNode.h"
#include "drives/DirectoryWalk.h"
#include "engine/LevelUpdate.h"
#include "fuzz/support/FuzzMachine.h"
#include "products/DirectorySpec.h"
#include "products/FieldText.h"
#include "products/LevelFile.h"
#include "products/PackageProduct.h"
#include "products/ProductRecord.h"
#include "products/Release.h"
#include "products/VersionText.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const LEVEL_PATH = "C:\\SYSLEVEL.FUZ";

void Require(bool holds) {
    if (!holds)
        std::abort();
}

void UseFields(const ProductRecord& record) {
    char text[TITLE_WIDTH + 1];
    CopyFieldText(text, sizeof text, record.levelData.title, TITLE_WIDTH);
    CopyFieldText(text, sizeof text, record.levelData.currentLevel, LEVEL_WIDTH);
    char version[8];
    FormatVersionText(&record.levelData, version);
    CheckDirectoryTexts(record.defaultDirectories);
}

// The directories a list names, in order: each text classified against the
// level file, those that name no directory left out.
std::vector<std::string> NamedDirectories(const DirectoryNode* list) {
    std::vector<std::string> named;
    char classified[qrx::MAX_PATH_LENGTH];
    for (const DirectoryNode* node = list; node; node = node->next)
        if (ClassifyDirectorySpec(classified, node->path, LEVEL_PATH) != SPEC_INVALID)
            named.push_back(classified);
    return named;
}

// A directory as the search hands it on: a drive, a colon and a
// backslash, then a path without a wildcard.
bool IsSearchedDirectory(const char* path) {
    return path[0] >= 'A' && path[0] <= 'Z' && path[1] == ':' && path[2] == '\\' &&
           std::strchr(path, '*') == nullptr;
}

// The run's directories of the product: those of its own texts that the
// search would have found, and directories of the machine on the level
// file's drive and elsewhere.
DirectoryNode* ServiceDirectories(const ProductRecord& record) {
    DirectoryNode* list = nullptr;
    for (const DirectoryNode* node = record.defaultDirectories; node; node = node->next)
        if (IsSearchedDirectory(node->path))
            AppendDirectoryNode(node->path, &list);
    for (const char* path : {"C:\\QRX\\DLL", "C:\\", "C:\\APPS"})
        AppendDirectoryNode(path, &list);
    return list;
}

// Serviced at a new level, the file reads back with the table that was
// written and the directories that were.
void CheckLevelUpdate(ProductRecord* record) {
    PackageProduct package;
    std::memset(&package, 0, sizeof package);
    package.levelData = record->levelData;
    std::memcpy(package.levelData.currentLevel, "XR09999_", LEVEL_WIDTH);
    package.levelData.updateWord = 0x5AA5;
    record->packageProduct = &package;
    DirectoryNode* service = ServiceDirectories(*record);
    record->serviceDirectories = service;
    uint16_t rc = UpdateLevelFiles(record);
    record->packageProduct = nullptr;
    record->serviceDirectories = nullptr;
    if (rc == 0) {
        ProductRecord* reread = nullptr;
        Require(ReadLevelFile(LEVEL_PATH, &reread) == 0 && reread && !reread->next);
        Require(std::memcmp(&reread->levelData, &record->levelData, sizeof record->levelData) == 0);
        Require(NamedDirectories(reread->defaultDirectories) == NamedDirectories(service));
        ReleaseProductRecord(reread);
    }
    FreeDirectoryNodes(&service);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    UseFuzzMachine();
    ResetServiceState();
    std::strcpy(serviceState.bootDrive, "C:");
    WriteFuzzFile("SYSLEVEL.FUZ", data, size);

    ProductRecord* list = nullptr;
    (void)ReadLevelFile(LEVEL_PATH, &list); // any answer will do: the list is what is checked
    Require(!list || !list->next);          // one file, one product
    if (list) {
        UseFields(*list);
        CheckLevelUpdate(list);
        ReleaseProductRecord(list);
    }
    ReleasePoolAfterInput();
    return 0;
}
