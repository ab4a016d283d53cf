/*
 * Builds the version text digit by digit from a level table.
 */
#include "products/VersionText.h"

#include <cstddef>

void FormatVersionText(const LevelData* levelData, char* text) {
    size_t at = 0;
    // Each half of version is one digit: 0x13, revision 0 and refresh 1 give "1.30.1".
    text[at++] = static_cast<char>('0' + (levelData->version >> 4));
    text[at++] = '.';
    text[at++] = static_cast<char>('0' + (levelData->version & 0x0F));
    text[at++] = static_cast<char>('0' + levelData->revision);
    if (levelData->refresh != 0) {
        text[at++] = '.';
        text[at++] = static_cast<char>('0' + levelData->refresh);
    }
    text[at] = '\0';
}
