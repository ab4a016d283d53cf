/*
 * Builds the label file in memory: a zeroed buffer of the full size comes first and each field is
 * put at its own offset, so uncovered bytes stay zero.
 */
#include "tools/mkpkg/LabelFileWriter.h"

#include "tools/mkpkg/ByteLayouts.h"
#include "tools/mkpkg/ByteWriter.h"

std::vector<uint8_t> BuildLabelFile(const LabelFileFields& fields) {
    std::vector<uint8_t> out(LABEL_FILE_SIZE, 0);
    Put16(&out, LABEL_FIRST_DISKETTE_AT, fields.firstDiskette);
    Put16(&out, LABEL_LAST_DISKETTE_AT, fields.lastDiskette);
    Put16(&out, LABEL_DISKETTE_AT, fields.disketteNumber);
    PutText(&out, LABEL_LEVEL_AT, LABEL_LEVEL_WIDTH, fields.level);
    PutText(&out, LABEL_NAME_AT, LABEL_NAME_WIDTH, fields.name);
    return out;
}
