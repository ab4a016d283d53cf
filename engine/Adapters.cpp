/*
 * Decides whether a package's display driver suits the installed one by looking both up in one
 * table and comparing row numbers.
 */
#include "engine/Adapters.h"

#include "engine/ModuleDescription.h"
#include "platform/kernel/Country.h"
#include "products/FieldText.h"
#include "products/PackageFile.h"

#include <cstring>

const DisplayAdapter DISPLAY_ADAPTERS[DISPLAY_ADAPTER_COUNT] = {
    {"BASALT", "DSPBASLT.DLL"},     {"CINNABAR", "DSPCINNA.DLL"}, {"FELDSPAR", "DSPFELDS.DLL"},
    {"GARNET", "DSPGARNT.DLL"},     {"GNEISS", "DSPGNEIS.DLL"},   {"OBSIDIAN", "DSPOBSID.DLL"},
    {"OPALINE", "DSPOPALN.DLL"},    {"PUMICE", "DSPPUMIC.DLL"},   {"SHALE", "DSPSHALE.DLL"},
    {"TRAVERTINE", "DSPTRAVR.DLL"},
};

namespace {

// Returns the first matching row, so the order of the table would matter if a name occurred twice.
int16_t FindRow(const char* name, bool byDriver) {
    for (int16_t i = 0; i < DISPLAY_ADAPTER_COUNT; ++i) {
        const DisplayAdapter& row = DISPLAY_ADAPTERS[i];
        if (qrx::CompareNoCase(byDriver ? row.driver : row.adapter, name) == 0)
            return i;
    }
    return NO_ADAPTER;
}

} // namespace

int16_t AdapterIndex(const char* name) {
    return FindRow(name, false);
}

int16_t DriverIndex(const char* name) {
    return FindRow(name, true);
}

bool AdapterMatches(const PackageFile* file, const char* path) {
    char description[MODULE_DESCRIPTION_SIZE];
    if (ReadModuleDescription(description, path) != 0)
        return false;
    // Only the first word is looked up; a description without a blank is used whole.
    if (char* blank = std::strchr(description, ' '))
        *blank = '\0';
    char name[FILE_NAME_WIDTH + 1];
    CopyFieldText(name, sizeof name, file->entry.name, FILE_NAME_WIDTH);
    int16_t driver = DriverIndex(name);
    // The entry "DSPGARNT.DLL" gives row 3 and matches a description starting with "GARNET".
    // Without the first test, two unknown names would both give -1 and match.
    return driver != NO_ADAPTER && driver == AdapterIndex(description);
}
