#include "products/PackageNameIndex.h"

#include "base/MemoryPool.h"
#include "platform/kernel/Country.h"
#include "products/FieldText.h"
#include "products/PackageFile.h"
#include "products/PackageProduct.h"

#include <cstddef>
#include <cstring>

namespace {

// Bucket heads come in pages of one pool block each; a package of any size
// fits, and a small one takes one small page.
constexpr uint32_t PAGE_BUCKETS = 4096;
constexpr uint32_t MAX_PAGES = 32;
constexpr uint16_t KEYS_PER_BLOCK = 2048;

struct NameKey {
    const NameKey* next;
    const char* field; // a name field of FILE_NAME_WIDTH bytes, in its entry
    uint32_t hash;
};

struct KeyBlock {
    KeyBlock* next;
    uint16_t used;
    NameKey keys[KEYS_PER_BLOCK]; // allocated only as far as it is used
};

} // namespace

struct PackageNameIndex {
    uint32_t mask; // buckets - 1
    uint16_t pageCount;
    const NameKey** pages[MAX_PAGES];
    KeyBlock* blocks;
};

namespace {

// A hash of the text folded as the comparison folds it: the case map for
// single bytes, a double-byte character as it is. Texts that compare equal
// have equal hashes; the comparison itself decides.
uint32_t FoldedHash(const char* text, size_t length) {
    char folded[FILE_NAME_WIDTH];
    std::memcpy(folded, text, length);
    if (length > 0) // a length of 0 would map up to a zero
        (void)qrx::MapCase(folded, static_cast<uint16_t>(length)); // refuses only a null text
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < length; ++i) {
        hash ^= static_cast<uint8_t>(folded[i]);
        hash *= 16777619u;
    }
    // The low bits choose the bucket: fold the high ones into them.
    hash ^= hash >> 15;
    hash *= 0x2c1b3c6du;
    hash ^= hash >> 12;
    return hash;
}

uint8_t FirstOf(const char* name) {
    return qrx::UpperCaseByte(static_cast<uint8_t>(name[0]));
}

// Calls `visit` with every name field the directory test compares with:
// the entries FindPackageFile reaches (the run of each first character
// from its index entry), then the alternate names.
template <typename Visit> void ForEachName(const PackageProduct* products, Visit visit) {
    for (const PackageProduct* product = products; product; product = product->next) {
        for (uint16_t c = 0; c < NAME_INDEX_SIZE; ++c) {
            for (const PackageFile* file = product->nameIndex[c];
                 file && FirstOf(file->entry.name) == c; file = file->next)
                visit(file->entry.name);
        }
        for (const PackageFile* file = product->alternateNames; file; file = file->nextAlternate)
            visit(file->entry.alternateName);
    }
}

NameKey* NewKey(PackageNameIndex* index, uint32_t* left) {
    KeyBlock* block = index->blocks;
    if (!block || block->used == KEYS_PER_BLOCK) {
        uint16_t count = *left < KEYS_PER_BLOCK ? static_cast<uint16_t>(*left) : KEYS_PER_BLOCK;
        size_t size = offsetof(KeyBlock, keys) + count * sizeof(NameKey);
        block = static_cast<KeyBlock*>(PoolAlloc(static_cast<uint16_t>(size)));
        block->next = index->blocks;
        block->used = 0;
        index->blocks = block;
    }
    --*left;
    return &block->keys[block->used++];
}

} // namespace

PackageNameIndex* BuildPackageNameIndex(const PackageProduct* products) {
    uint32_t count = 0;
    ForEachName(products, [&](const char*) { ++count; });
    if (count == 0)
        return nullptr;

    uint32_t buckets = 16;
    while (buckets < count && buckets < PAGE_BUCKETS * MAX_PAGES)
        buckets *= 2;
    auto* index = static_cast<PackageNameIndex*>(PoolAlloc(sizeof(PackageNameIndex)));
    std::memset(index, 0, sizeof *index);
    index->mask = buckets - 1;
    uint32_t pageSize = buckets < PAGE_BUCKETS ? buckets : PAGE_BUCKETS;
    index->pageCount = static_cast<uint16_t>(buckets / pageSize);
    for (uint16_t p = 0; p < index->pageCount; ++p) {
        uint16_t bytes = static_cast<uint16_t>(pageSize * sizeof(NameKey*));
        index->pages[p] = static_cast<const NameKey**>(PoolAlloc(bytes));
        std::memset(index->pages[p], 0, bytes);
    }

    uint32_t left = count;
    ForEachName(products, [&](const char* field) {
        NameKey* key = NewKey(index, &left);
        key->field = field;
        key->hash = FoldedHash(field, FieldLength(field, FILE_NAME_WIDTH));
        uint32_t bucket = key->hash & index->mask;
        const NameKey** head = &index->pages[bucket / PAGE_BUCKETS][bucket % PAGE_BUCKETS];
        key->next = *head;
        *head = key;
    });
    return index;
}

bool PackageNameIndexHolds(const PackageNameIndex* index, const char* name) {
    if (!index)
        return false;
    // Equal texts have equal lengths, and no field holds more than its width.
    size_t length = strnlen(name, FILE_NAME_WIDTH + 1);
    if (length > FILE_NAME_WIDTH)
        return false;
    uint32_t hash = FoldedHash(name, length);
    uint32_t bucket = hash & index->mask;
    for (const NameKey* key = index->pages[bucket / PAGE_BUCKETS][bucket % PAGE_BUCKETS]; key;
         key = key->next) {
        if (key->hash == hash && FieldEqualsNoCase(key->field, FILE_NAME_WIDTH, name))
            return true;
    }
    return false;
}

void FreePackageNameIndex(PackageNameIndex* index) {
    if (!index)
        return;
    for (uint16_t p = 0; p < index->pageCount; ++p)
        PoolFree(index->pages[p]);
    for (KeyBlock* block = index->blocks; block;) {
        KeyBlock* next = block->next;
        PoolFree(block);
        block = next;
    }
    PoolFree(index);
}
