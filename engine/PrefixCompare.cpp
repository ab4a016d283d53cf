/*
 * Walks two texts byte by byte, stepping over double-byte characters as pairs so that a second
 * byte is never case-mapped.
 */
#include "engine/PrefixCompare.h"

#include "platform/kernel/Country.h"

#include <cstdint>

bool PrefixEqualsNoCase(const char* a, const char* b, size_t count) {
    const uint8_t* x = reinterpret_cast<const uint8_t*>(a);
    const uint8_t* y = reinterpret_cast<const uint8_t*>(b);
    for (size_t i = 0; i < count; ++i) {
        // "AB" against "ABC" with count 3 stops at i = 2, where only one has ended: false.
        if (x[i] == 0 || y[i] == 0)
            return x[i] == y[i];
        if (qrx::IsDbcsLeadByte(x[i]) || qrx::IsDbcsLeadByte(y[i])) {
            // Both bytes of a double-byte character compare as they stand.
            if (x[i] != y[i])
                return false;
            // With only half the character inside `count`, equal lead bytes are enough.
            if (++i == count)
                return true;
            if (x[i] != y[i])
                return false;
            if (x[i] == 0)
                return true;
            continue;
        }
        if (qrx::UpperCaseByte(x[i]) != qrx::UpperCaseByte(y[i]))
            return false;
    }
    return true;
}
