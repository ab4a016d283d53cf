/*
 * Copies attributes one at a time: the source's names are listed into one pool block, then each
 * value is read and written to the target with its flags. Both buffers start at a guessed size and
 * grow to the size the platform reports.
 */
#include "engine/KeptAttributes.h"

#include "base/MemoryPool.h"
#include "base/PoolBlock.h"
#include "platform/kernel/ExtendedAttributes.h"

#include <cstring>

namespace {

constexpr uint16_t FIRST_GUESS = 1024;

// The names of `path`'s attributes in a pool block the caller frees, or
// null with the error.
char* ListNames(const char* path, uint16_t* count, uint16_t* rc) {
    uint16_t capacity = FIRST_GUESS;
    for (;;) {
        auto* names = static_cast<char*>(PoolAlloc(capacity));
        uint16_t used = 0;
        *rc = qrx::ListExtendedAttributes(path, names, capacity, count, &used);
        if (*rc == 0)
            return names;
        PoolFree(names);
        // Too small: once more with the size the list said it needs.
        if (*rc != qrx::RC_BUFFER_OVERFLOW || used <= capacity || used > POOL_LARGEST_REQUEST)
            return nullptr;
        // Capacity strictly grows on each retry, so the loop ends: a list needing 3000 bytes fails
        // at 1024, then is asked for again with 3000.
        capacity = used;
    }
}

uint16_t CopyOne(const char* from, const char* to, const char* name) {
    uint16_t capacity = FIRST_GUESS;
    for (;;) {
        uint16_t length = 0;
        uint16_t rc = 0;
        {
            PoolBlock<char> value(capacity);
            uint8_t flags = 0;
            rc = qrx::ReadExtendedAttribute(from, name, value.Get(), capacity, &length, &flags);
            // An empty value is not written, yet counts as success.
            if (rc == 0 && length > 0)
                rc = qrx::WriteExtendedAttribute(to, name, value.Get(), length, flags);
        }
        // An overflow code from the write also returns here, because the length then fits the
        // capacity.
        if (rc != qrx::RC_BUFFER_OVERFLOW || length <= capacity || length > POOL_LARGEST_REQUEST)
            return rc;
        capacity = length;
    }
}

} // namespace

qrx::Result CopyExtendedAttributes(const char* from, const char* to) {
    uint16_t count = 0;
    uint16_t rc = 0;
    char* names = ListNames(from, &count, &rc);
    if (!names)
        return rc == qrx::RC_EAS_NOT_SUPPORTED ? 0 : rc;
    const char* name = names;
    // Names lie back to back, each with its zero. The first failure ends the walk, and attributes
    // already written stay on the target.
    for (uint16_t i = 0; i < count && rc == 0; ++i, name += std::strlen(name) + 1)
        rc = CopyOne(from, to, name);
    PoolFree(names);
    return rc;
}
