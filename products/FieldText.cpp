/*
 * Bounds each read of a record's text by its field width, so a field that lacks a zero is still
 * measured, copied and compared within itself.
 */
#include "products/FieldText.h"

#include "platform/kernel/Country.h"

#include <cstring>

size_t FieldLength(const char* field, size_t width) {
    return strnlen(field, width);
}

size_t CopyFieldText(char* destination, size_t capacity, const char* field, size_t width) {
    if (capacity == 0)
        return 0;
    size_t length = FieldLength(field, width);
    if (length >= capacity)
        length = capacity - 1;
    std::memcpy(destination, field, length);
    destination[length] = '\0';
    return length;
}

bool FieldEqualsNoCase(const char* field, size_t width, const char* text) {
    char bounded[261];
    size_t length = FieldLength(field, width);
    // A text of 261 or more bytes counts as unequal, since a cut copy could match wrongly.
    if (length >= sizeof bounded)
        return false;
    std::memcpy(bounded, field, length);
    bounded[length] = '\0';
    return qrx::CompareNoCase(bounded, text) == 0;
}
