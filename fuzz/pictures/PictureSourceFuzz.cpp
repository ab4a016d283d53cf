// Feeds arbitrary text to the picture source reader. What it reads must be
// a picture whose pels match its size; what it refuses is refused with the
// source line.

#include "tools/pictc/PictureSource.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Require(bool holds) {
    if (!holds)
        std::abort();
}

// "LINE: what", the line counted from 1 (0 only for an empty source).
void CheckError(const std::string& error) {
    size_t digits = 0;
    while (digits < error.size() && std::isdigit(static_cast<unsigned char>(error[digits])))
        ++digits;
    Require(digits > 0 && error.compare(digits, 2, ": ") == 0 && error.size() > digits + 2);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string source(reinterpret_cast<const char*>(data), size);
    Picture picture;
    std::string error;
    if (!ParsePictureSource(source, &picture, &error)) {
        CheckError(error);
        return 0;
    }
    Require(picture.id != 0);
    Require(picture.width >= 1 && picture.width <= PICTURE_MAX_SIDE);
    Require(picture.height >= 1 && picture.height <= PICTURE_MAX_SIDE);
    Require(picture.pixels.size() == size_t(picture.width) * size_t(picture.height));
    for (uint32_t pel : picture.pixels)
        Require(pel == PICTURE_CLEAR || pel <= 0xFFFFFF);
    return 0;
}
