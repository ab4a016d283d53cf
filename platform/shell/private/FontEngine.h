#pragma once
// Glyphs and metrics of the DejaVu fonts through FreeType. Internal; every
// call is made with the shell lock held (FreeType is not thread-safe).

#include "platform/shell/Paint.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qrx::shell {

struct GlyphImage {
    int32_t advance = 0; // 26.6 fixed point, hinted
    int32_t left = 0;    // pels from the pen to the image's left column
    int32_t top = 0;     // pels from the baseline up to the image's top edge
    int32_t width = 0;
    int32_t rows = 0;
    std::vector<uint8_t> coverage; // rows from the top down
};

// The host path of the font file of a face.
std::string FontFile(uint16_t face);
// Opens the font files; false with a clear reason when one is missing.
bool StartFonts(std::string* error);
void StopFonts();

const GlyphImage* Glyph(uint16_t face, int32_t pixels, uint32_t codePoint);
FontMetrics Metrics(uint16_t face, int32_t pixels);
// Sum of the hinted advances of code page text, in pels.
int32_t TextAdvance(uint16_t face, int32_t pixels, const char* text, size_t length);

} // namespace qrx::shell
