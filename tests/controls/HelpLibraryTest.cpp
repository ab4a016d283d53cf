/*
 * Checks the help library as data, from source text to compiled structure to byte image and file
 * and back. Most tests start from Compiled(), which turns the shared SOURCE into a library; the
 * error tests feed small broken inputs and compare the message word for word. Encoding and
 * decoding are tested from both sides: the encoder has to refuse inconsistent libraries, and the
 * decoder has to refuse damaged images or yield an index whose panels exist.
 */
#include "platform/shell/HelpLibrary.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Panel 500 comes before panel 20 on purpose, so that the ascending order of the compiled panels
// cannot come from the source order.
const char* SOURCE = ":title Tool Help\n"
                     ":comment the main window\n"
                     ":panel 500 General help\n"
                     "\n"
                     "The main window lists the products.\n"
                     "\n"
                     "::colon line\n"
                     ":index Products\n"
                     ":index Main window\n"
                     ":panel 20 Using help\n"
                     ":using\n"
                     "Press F1.\n";

qrx::HelpLibrary Compiled() {
    qrx::HelpLibrary library;
    std::string error;
    // EXPECT and not ASSERT, because an ASSERT cannot leave a function that returns a value.
    EXPECT_TRUE(qrx::CompileHelpSource(SOURCE, &library, &error)) << error;
    return library;
}

} // namespace

TEST(HelpLibrary, CompilesPanelsIndexAndUsingPanel) {
    qrx::HelpLibrary library = Compiled();
    EXPECT_EQ(library.title, "Tool Help");
    ASSERT_EQ(library.panels.size(), 2u);
    EXPECT_EQ(library.panels[0].id, 20); // stored in ascending order
    const qrx::HelpPanel* general = qrx::FindHelpPanel(library, 500);
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(general->title, "General help");
    // The blank line after the directive is dropped, the one between the two text lines stays, the
    // doubled colon shrinks to one, and no line break is left at the end.
    EXPECT_EQ(general->text, "The main window lists the products.\n\n:colon line");
    EXPECT_EQ(library.usingPanel, 20);
    ASSERT_EQ(library.index.size(), 2u);
    // Index entries keep their source order here: "Main window" stays second, behind "Products".
    EXPECT_EQ(library.index[1].text, "Main window");
    EXPECT_EQ(library.index[1].panel, 500);
    EXPECT_EQ(qrx::FindHelpPanel(library, 501), nullptr);
}

TEST(HelpLibrary, SourceErrorsNameTheLine) {
    struct Case {
        std::string source;
        const char* error;
    };
    std::string manyEntries = ":panel 1 A\n";
    for (int i = 0; i < 65536; ++i)
        manyEntries += ":index E\n";
    // The two sources with a zero byte give their length, 15 and 22, because a std::string built
    // from a bare literal would end at that byte.
    const Case cases[] = {
        {"stray text\n:panel 1 A\n", "1: text before the first :panel"},
        {":panel 1 A\n:panel 1 B\n", "2: panel 1 is defined twice"},
        {":panel 0 A\n", "1: :panel needs an id from 1 to 65535"},
        {":panel 65536 A\n", "1: :panel needs an id from 1 to 65535"},
        {":panel x A\n", "1: :panel needs an id from 1 to 65535"},
        {":index Early\n:panel 1 A\n", "1: :index needs a text and belongs inside a panel"},
        {":panel 1 A\n:bogus\n", "2: unknown directive :bogus"},
        {":title A\n:title B\n", "2: a second :title"},
        {":title A\n", "1: the source defines no panel"},
        // What the library cannot store is refused at its line too.
        {std::string(":panel 1 A\nx\0y\n", 15), "2: the line holds a zero byte"},
        {std::string(":title A\0B\n:panel 1 A\n", 22), "1: the line holds a zero byte"},
        {manyEntries, "65537: more than 65535 index entries"},
    };
    for (const Case& c : cases) {
        qrx::HelpLibrary library;
        std::string error;
        // Forty characters are enough to tell the cases apart and keep the source with 65536
        // entries out of the failure message.
        EXPECT_FALSE(qrx::CompileHelpSource(c.source, &library, &error)) << c.source.substr(0, 40);
        EXPECT_EQ(error, c.error) << c.source.substr(0, 40);
    }
}

TEST(HelpLibrary, FileRoundTrip) {
    qrx::HelpLibrary library = Compiled();
    std::string path = testing::TempDir() + "/roundtrip.hlp";
    std::string error;
    ASSERT_TRUE(qrx::WriteHelpLibrary(path, library, &error)) << error;
    qrx::HelpLibrary back;
    ASSERT_TRUE(qrx::ReadHelpLibrary(path, &back, &error)) << error;
    EXPECT_EQ(back.title, library.title);
    EXPECT_EQ(back.usingPanel, library.usingPanel);
    ASSERT_EQ(back.panels.size(), library.panels.size());
    for (size_t i = 0; i < back.panels.size(); ++i) {
        EXPECT_EQ(back.panels[i].id, library.panels[i].id);
        EXPECT_EQ(back.panels[i].text, library.panels[i].text);
    }
    std::remove(path.c_str());
    // With the file removed, the same path now tests the error for a library that cannot be
    // opened.
    EXPECT_FALSE(qrx::ReadHelpLibrary(path, &back, &error));
    EXPECT_NE(error.find("cannot be opened"), std::string::npos);
}

// Every truncation and every single damaged byte of the header and tables is
// either refused or decodes to something consistent; never a read past the end.
TEST(HelpLibrary, DamagedImagesAreRefusedSafely) {
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(qrx::EncodeHelpLibrary(Compiled(), &image, &error));
    // The loop stops one byte short of the full image, the one size that must decode.
    for (size_t size = 0; size < image.size(); ++size) {
        std::vector<uint8_t> cut(image.begin(), image.begin() + long(size));
        qrx::HelpLibrary library;
        EXPECT_FALSE(qrx::DecodeHelpLibrary(cut, &library, &error)) << "size " << size;
    }
    // SOURCE gives two panels and two index entries, so the bound is 32 + 24 + 16 = 72 and bytes 8
    // to 71 are damaged one at a time.
    const size_t tables = 32 + 12 * 2 + 8 * 2;
    for (size_t at = 8; at < tables; ++at) {
        std::vector<uint8_t> bad = image;
        // Flipping all eight bits makes sure the byte differs from the one it replaces.
        bad[at] ^= 0xFF;
        qrx::HelpLibrary library;
        // A refusal is a good answer. If the image is accepted, every index entry must still lead
        // to a panel in it.
        if (!qrx::DecodeHelpLibrary(bad, &library, &error))
            continue;
        for (const qrx::HelpIndexEntry& entry : library.index)
            EXPECT_NE(qrx::FindHelpPanel(library, entry.panel), nullptr);
    }
    // The loops above worked on copies, so byte 0 is the one wrong byte in this image.
    image[0] = 'X';
    qrx::HelpLibrary library;
    EXPECT_FALSE(qrx::DecodeHelpLibrary(image, &library, &error));
    EXPECT_EQ(error, "not a help library");
}

// The libraries are written out by hand, as title, using panel, panels and index, because the
// encoder must make its own checks and cannot count on input from the source compiler, which
// refuses several of these faults itself.
TEST(HelpLibrary, EncodeRefusesWhatCannotBeStored) {
    struct Case {
        qrx::HelpLibrary library;
        const char* error;
    };
    Case cases[] = {
        {{"", 0, {{0, "t", "x"}}, {}}, "panel id 0 is not allowed"},
        {{"", 0, {{3, "a", ""}, {3, "b", ""}}, {}}, "panel 3 is defined twice"},
        {{"", 0, {{3, "a", ""}}, {{"Entry", 4}}}, "index entry \"Entry\" names no panel"},
        {{"", 9, {{3, "a", ""}}, {}}, "the using-help panel 9 is missing"},
        {{"", 0, {{3, "a", std::string("x\0y", 3)}}, {}}, "panel 3 holds a zero byte"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> image;
        std::string error;
        EXPECT_FALSE(qrx::EncodeHelpLibrary(c.library, &image, &error));
        EXPECT_EQ(error, c.error);
    }
}
