#pragma once
// The text source of one picture (a bitmap or pointer resource): a palette
// of characters and rows of them. The syntax is in docs/pictures.md;
// `tendrak-pictc` turns sources into resource tables the build embeds.
//
// Parsing checks every count against the text, so a bad source is refused
// with the line at fault, never half read.

#include <cstdint>
#include <string>
#include <vector>

// A pel that lets the background show (the shell's TRANSPARENT_PIXEL).
constexpr uint32_t PICTURE_CLEAR = 0xFF000000;
// Neither side of a picture may exceed this many pels.
constexpr int32_t PICTURE_MAX_SIDE = 512;

enum class PictureKind { Bitmap, Pointer };

struct Picture {
    PictureKind kind = PictureKind::Bitmap;
    uint16_t id = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels; // 0x00RRGGBB or PICTURE_CLEAR, rows from the top down
};

// `error` names the source line: "LINE: what".
bool ParsePictureSource(const std::string& source, Picture* picture, std::string* error);

// The distinct colours of a picture, clear pels not counted.
int32_t CountPictureColours(const Picture& picture);
