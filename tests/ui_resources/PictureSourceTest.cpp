// The picture source reader: pels come out from the top row down with
// their palette colours, and a bad source is refused at the line at fault.

#include "tools/pictc/PictureSource.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The smallest source that uses a comment, a clear colour and two painted ones. Its two rows
// differ, so a reader that turned them upside down would be caught.
const char* const GOOD_POINTER = ":comment two rows, one clear pel\n"
                                 ":pointer 14\n"
                                 ":size 3 2\n"
                                 ":colour . none\n"
                                 ":colour k 102030\n"
                                 ":colour W ffffff\n"
                                 ":rows\n"
                                 "k.W\n"
                                 "WWk\n";

} // namespace

TEST(PictureSource, ReadsPelsFromTheTopRowDown) {
    Picture picture;
    std::string error;
    ASSERT_TRUE(ParsePictureSource(GOOD_POINTER, &picture, &error)) << error;
    EXPECT_EQ(picture.kind, PictureKind::Pointer);
    EXPECT_EQ(picture.id, 14);
    EXPECT_EQ(picture.width, 3);
    EXPECT_EQ(picture.height, 2);
    // The row "k.W" gives 102030, clear, ffffff and the row "WWk" follows it, which makes six pels
    // in reading order.
    std::vector<uint32_t> expected = {0x102030, PICTURE_CLEAR, 0xFFFFFF,
                                      0xFFFFFF, 0xFFFFFF,      0x102030};
    EXPECT_EQ(picture.pixels, expected);
    // Three palette characters are defined, but the clear one does not count as a colour.
    EXPECT_EQ(CountPictureColours(picture), 2);
}

TEST(PictureSource, AcceptsCarriageReturnsAndCommentsAfterTheRows) {
    // Each line ends in a carriage return and line feed, which must not be taken for a third pel
    // in the row "aa". The blank line and the comment after it must not count as further rows
    // either.
    std::string source = ":bitmap 51\r\n:size 2 1\r\n:colour a 000001\r\n:rows\r\naa\r\n\r\n"
                         ":comment the end\r\n";
    Picture picture;
    std::string error;
    ASSERT_TRUE(ParsePictureSource(source, &picture, &error)) << error;
    EXPECT_EQ(picture.kind, PictureKind::Bitmap);
    EXPECT_EQ(picture.pixels, (std::vector<uint32_t>{1, 1}));
}

TEST(PictureSource, RefusesABadSourceAtTheLineAtFault) {
    const std::string head = ":bitmap 50\n:size 2 2\n:colour a 000000\n";
    struct Case {
        std::string source;
        std::string error;
    } cases[] = {
        {"", "0: the source has no :rows"},
        {head + ":rows\naa\n", "5: fewer rows than :size says"},
        {head + ":rows\naa\naa\naa\n", "7: more rows than :size says"},
        {head + ":rows\naaa\naa\n", "5: a row holds 3 pels, not 2"},
        {head + ":rows\nab\naa\n", "5: 'b' is not in the palette"},
        {head + "aa\n", "4: text before :rows"},
        {":size 2 2\n:rows\n", "2: :rows comes alone, after :bitmap or :pointer and :size"},
        {":bitmap 50\n:pointer 1\n", "2: a second :bitmap or :pointer"},
        {":bitmap 0\n", "1: :bitmap needs one id from 1 to 65535"},
        {":pointer 65536\n", "1: :pointer needs one id from 1 to 65535"},
        {":bitmap 5x\n", "1: :bitmap needs one id from 1 to 65535"},
        {":size 2 0\n", "1: :size needs a width and a height from 1 to 512"},
        {":size 513 2\n", "1: :size needs a width and a height from 1 to 512"},
        {":size 2 2\n:size 2 2\n", "2: a second :size"},
        {":colour a 00000\n", "1: :colour needs one character and RRGGBB or none"},
        {":colour ab 000000\n", "1: :colour needs one character and RRGGBB or none"},
        {":colour a 00000g\n", "1: :colour needs one character and RRGGBB or none"},
        {":colour a 000000\n:colour a FFFFFF\n", "2: colour 'a' is defined twice"},
        {":colour \x7F 000000\n", "1: a palette character is a visible ASCII character"},
        {":scale 2\n", "1: unknown directive :scale"},
    };
    for (const Case& c : cases) {
        Picture picture;
        // A marker that a half-finished parse would overwrite. It proves that the reader fills the
        // caller's picture only once the whole source has been accepted.
        picture.id = 77;
        std::string error;
        EXPECT_FALSE(ParsePictureSource(c.source, &picture, &error)) << c.source;
        // The whole message is compared, so a change of wording in the reader has to be made here
        // too.
        EXPECT_EQ(error, c.error) << c.source;
        EXPECT_EQ(picture.id, 77) << "a refused source leaves the picture alone";
    }
}
