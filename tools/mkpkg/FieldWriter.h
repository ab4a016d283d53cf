#pragma once
// Filling fixed-width text fields of the binary formats.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Copies at most `width` bytes of `text` into the field and zero-fills the
// rest; a text of `width` bytes or more leaves no terminating zero.
void SetField(char* field, size_t width, std::string_view text);

template <size_t N> void SetField(char (&field)[N], std::string_view text) {
    SetField(field, N, text);
}

// Appends the bytes of a plain record.
template <typename T> void AppendBytes(std::vector<uint8_t>* out, const T& record) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&record);
    out->insert(out->end(), bytes, bytes + sizeof record);
}

// Appends each text with its zero, then the empty text that ends the list.
void AppendDirectoryList(std::vector<uint8_t>* out, const std::vector<std::string>& texts);
