// Feeds arbitrary bytes to the level-file reader as a SYSLEVEL file, then
// uses what it kept the way the product list and the level dialogs do.

#include "control/ServiceState.h"
#include "fuzz/support/FuzzMachine.h"
#include "products/FieldText.h"
#include "products/LevelFile.h"
#include "products/ProductRecord.h"
#include "products/Release.h"
#include "products/VersionText.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    UseFuzzMachine();
    ResetServiceState();
    std::strcpy(serviceState.bootDrive, "C:");
    WriteFuzzFile("SYSLEVEL.FUZ", data, size);

    ProductRecord* list = nullptr;
    ReadLevelFile("C:\\SYSLEVEL.FUZ", &list);
    while (list) {
        ProductRecord* record = list;
        list = record->next;
        char text[TITLE_WIDTH + 1];
        CopyFieldText(text, sizeof text, record->levelData.title, TITLE_WIDTH);
        CopyFieldText(text, sizeof text, record->levelData.currentLevel, LEVEL_WIDTH);
        char version[8];
        FormatVersionText(&record->levelData, version);
        CheckDirectoryTexts(record->defaultDirectories);
        ReleaseProductRecord(record);
    }
    ReleasePoolAfterInput();
    return 0;
}
