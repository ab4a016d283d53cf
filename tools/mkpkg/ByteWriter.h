#pragma once
// Putting fields at byte offsets of a file being laid out. Each call grows
// the buffer with zero bytes when the field lies beyond its end.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

void Put8(std::vector<uint8_t>* out, size_t offset, uint8_t value);
void Put16(std::vector<uint8_t>* out, size_t offset, uint16_t value); // little-endian
void Put32(std::vector<uint8_t>* out, size_t offset, uint32_t value); // little-endian

// Copies at most `width` bytes of `text` and zero-fills the rest of the
// field; a text of `width` bytes or more leaves no terminating zero.
void PutText(std::vector<uint8_t>* out, size_t offset, size_t width, std::string_view text);

void PutBytes(std::vector<uint8_t>* out, size_t offset, const std::vector<uint8_t>& bytes);

// Fills `width` bytes at `offset` with `value`.
void PutFill(std::vector<uint8_t>* out, size_t offset, size_t width, uint8_t value);

// Each text with its zero, then the empty text that ends the list.
std::vector<uint8_t> DirectoryListBytes(const std::vector<std::string>& texts);
