/*
 * Keeps process-wide tables that lead from module, kind and id to the address of a program's
 * constant data, with a separate table for strings. The typed Add functions store an untyped
 * pointer under their own Kind and the finders cast it back, so both sides must name the same
 * Kind. One mutex guards both maps, but only during the map operation; the data itself is read
 * after the lock is released. Bitmaps and pointers differ from the other kinds in that each load
 * makes a new bitmap from the entry found.
 */
#include "platform/shell/Resources.h"

#include "platform/shell/Paint.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

namespace qrx {

namespace {

// Part of the key, so a menu and a dialog of one module may share an id.
enum class Kind { Menu, Accel, Dialog, Bitmap, Pointer, HelpTable, HelpSubtable };

struct Registry {
    std::mutex lock;
    std::map<std::tuple<ModuleHandle, Kind, uint16_t>, const void*> entries;
    std::map<std::pair<ModuleHandle, uint16_t>, const char*> strings;
};

// Built on the first call, so a registration made during static initialisation finds it ready.
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

bool Add(ModuleHandle module, Kind kind, uint16_t id, const void* data) {
    if (!data)
        return false;
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    // emplace leaves an existing entry as it is and reports false, which keeps the first
    // registration.
    return r.entries.emplace(std::make_tuple(module, kind, id), data).second;
}

const void* Find(ModuleHandle module, Kind kind, uint16_t id) {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    auto it = r.entries.find(std::make_tuple(module, kind, id));
    return it == r.entries.end() ? nullptr : it->second;
}

// A PNG path wins over pixels; width and height are then not looked at.
BitmapHandle MakeBitmap(const BitmapResource* resource) {
    if (!resource)
        return 0;
    if (resource->pngPath)
        return LoadPngBitmap(resource->pngPath);
    if (resource->width <= 0 || resource->height <= 0)
        return 0;
    return CreateBitmap(resource->width, resource->height, resource->pixels);
}

} // namespace

bool AddStringTable(ModuleHandle module, const StringResource* strings, int32_t count) {
    if (!strings || count < 0)
        return false;
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    bool all = true;
    // A missing text or a taken id does not stop the loop: ids 1, 2, 2 register 1 and the first 2,
    // and the answer is false. The lock is held throughout, so no lookup sees half of the table.
    for (int32_t i = 0; i < count; ++i) {
        if (!strings[i].text)
            all = false;
        else if (!r.strings.emplace(std::make_pair(module, strings[i].id), strings[i].text).second)
            all = false;
    }
    return all;
}

bool AddMenuResource(ModuleHandle module, uint16_t id, const MenuTemplate* menu) {
    return Add(module, Kind::Menu, id, menu);
}
bool AddAccelResource(ModuleHandle module, uint16_t id, const AccelTable* table) {
    return Add(module, Kind::Accel, id, table);
}
bool AddDialogResource(ModuleHandle module, uint16_t id, const DialogTemplate* dialog) {
    return Add(module, Kind::Dialog, id, dialog);
}
bool AddBitmapResource(ModuleHandle module, uint16_t id, const BitmapResource* bitmap) {
    return Add(module, Kind::Bitmap, id, bitmap);
}
bool AddPointerResource(ModuleHandle module, uint16_t id, const BitmapResource* pointer) {
    return Add(module, Kind::Pointer, id, pointer);
}
bool AddHelpTableResource(ModuleHandle module, uint16_t id, const HelpTable* table) {
    return Add(module, Kind::HelpTable, id, table);
}
bool AddHelpSubtableResource(ModuleHandle module, uint16_t id, const HelpSubtable* table) {
    return Add(module, Kind::HelpSubtable, id, table);
}

// Drops only the addresses; bitmaps already made from them stay with their callers.
void ClearResources() {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    r.entries.clear();
    r.strings.clear();
}

int32_t LoadString(ModuleHandle module, uint16_t id, char* buffer, int32_t capacity) {
    if (!buffer || capacity <= 0)
        return 0;
    // Done before the lookup, so the buffer holds an empty string for an unknown id too.
    buffer[0] = '\0';
    const char* text = nullptr;
    {
        Registry& r = TheRegistry();
        std::lock_guard guard(r.lock);
        auto it = r.strings.find(std::make_pair(module, id));
        if (it != r.strings.end())
            text = it->second;
    }
    if (!text)
        return 0;
    // Leaves room for the zero: with capacity 5, "Cancel" is cut to "Canc" and the answer is 4.
    size_t length = std::min(std::strlen(text), size_t(capacity - 1));
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    return int32_t(length);
}

const MenuTemplate* FindMenuResource(ModuleHandle module, uint16_t id) {
    return static_cast<const MenuTemplate*>(Find(module, Kind::Menu, id));
}
const AccelTable* LoadAccelTable(ModuleHandle module, uint16_t id) {
    return static_cast<const AccelTable*>(Find(module, Kind::Accel, id));
}
const DialogTemplate* FindDialogResource(ModuleHandle module, uint16_t id) {
    return static_cast<const DialogTemplate*>(Find(module, Kind::Dialog, id));
}
const HelpTable* FindHelpTable(ModuleHandle module, uint16_t id) {
    return static_cast<const HelpTable*>(Find(module, Kind::HelpTable, id));
}
const HelpSubtable* FindHelpSubtable(ModuleHandle module, uint16_t id) {
    return static_cast<const HelpSubtable*>(Find(module, Kind::HelpSubtable, id));
}

BitmapHandle LoadBitmapResource(ModuleHandle module, uint16_t id) {
    return MakeBitmap(static_cast<const BitmapResource*>(Find(module, Kind::Bitmap, id)));
}
BitmapHandle LoadPointerResource(ModuleHandle module, uint16_t id) {
    return MakeBitmap(static_cast<const BitmapResource*>(Find(module, Kind::Pointer, id)));
}

} // namespace qrx
