#pragma once
// The version of a level table as text: "1.30", "1.30.1", "2.01".

#include "products/LevelData.h"

constexpr uint16_t VERSION_TEXT_SIZE = 8; // with the terminating zero

// Writes at most VERSION_TEXT_SIZE bytes into `text`.
void FormatVersionText(const LevelData* levelData, char* text);
