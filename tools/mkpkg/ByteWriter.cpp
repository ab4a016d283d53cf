/*
 * Lays out file fields in a byte vector, in whatever order the caller places them. Each write
 * first extends the vector with zeros through Reach, so gaps between fields read as zero and
 * earlier bytes stay. The wider numbers are built from Put8, low byte first.
 */
#include "tools/mkpkg/ByteWriter.h"

namespace {

void Reach(std::vector<uint8_t>* out, size_t end) {
    if (out->size() < end)
        out->resize(end, 0);
}

} // namespace

void Put8(std::vector<uint8_t>* out, size_t offset, uint8_t value) {
    Reach(out, offset + 1);
    (*out)[offset] = value;
}

void Put16(std::vector<uint8_t>* out, size_t offset, uint16_t value) {
    Put8(out, offset, static_cast<uint8_t>(value));
    Put8(out, offset + 1, static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>* out, size_t offset, uint32_t value) {
    // 0x12345678 is stored as 78 56 34 12.
    Put16(out, offset, static_cast<uint16_t>(value));
    Put16(out, offset + 2, static_cast<uint16_t>(value >> 16));
}

void PutText(std::vector<uint8_t>* out, size_t offset, size_t width, std::string_view text) {
    // Filling first grows the buffer and clears old bytes, so a shorter text leaves none behind
    // it.
    PutFill(out, offset, width, 0);
    for (size_t i = 0; i < width && i < text.size(); ++i)
        (*out)[offset + i] = static_cast<uint8_t>(text[i]);
}

void PutBytes(std::vector<uint8_t>* out, size_t offset, const std::vector<uint8_t>& bytes) {
    Reach(out, offset + bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        (*out)[offset + i] = bytes[i];
}

void PutFill(std::vector<uint8_t>* out, size_t offset, size_t width, uint8_t value) {
    Reach(out, offset + width);
    for (size_t i = 0; i < width; ++i)
        (*out)[offset + i] = value;
}

std::vector<uint8_t> DirectoryListBytes(const std::vector<std::string>& texts) {
    std::vector<uint8_t> out;
    for (const std::string& text : texts) {
        out.insert(out.end(), text.begin(), text.end());
        out.push_back(0);
    }
    // {"AB"} gives 41 42 00 00; an empty list gives a single zero.
    out.push_back(0);
    return out;
}
