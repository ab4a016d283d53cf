#pragma once
// Text fields of level, label and product files end at their zero or at
// the end of their field, whichever comes first: a file cannot make a copy
// or a comparison run past a field.

#include <cstddef>
#include <cstdint>

// Length of the text in a field of `width` bytes.
size_t FieldLength(const char* field, size_t width);

// Copies the field's text into `destination` (`capacity` bytes with the
// zero), cutting it to fit. Answers the length copied.
size_t CopyFieldText(char* destination, size_t capacity, const char* field, size_t width);

// Compares a field's text with a zero-terminated text, case-insensitively
// with the country case map (double-byte characters exactly). True when equal.
bool FieldEqualsNoCase(const char* field, size_t width, const char* text);
