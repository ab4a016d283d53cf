#pragma once
// Display adapters and their drivers: row i of the table names an adapter
// (the first word of a display driver's module description) and the file
// that is that adapter's driver.

#include <cstdint>

struct PackageFile;

constexpr int16_t DISPLAY_ADAPTER_COUNT = 10;
constexpr int16_t NO_ADAPTER = -1;

struct DisplayAdapter {
    const char* adapter;
    const char* driver;
};

extern const DisplayAdapter DISPLAY_ADAPTERS[DISPLAY_ADAPTER_COUNT];

// The first row whose adapter name, or whose driver file name, equals
// `name` without case; NO_ADAPTER when none does.
int16_t AdapterIndex(const char* name);
int16_t DriverIndex(const char* name);

// The installed display driver at `path` serves the adapter that the
// entry's name is the driver for: the first word of its description names
// the adapter of the entry's row. An unreadable description, or a name in
// neither list, never matches.
bool AdapterMatches(const PackageFile* file, const char* path);
