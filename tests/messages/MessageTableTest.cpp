#include "base/MessageTable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Fills the buffer with 0x7f first, so a missing closing zero shows up as extra characters and not
// as a lucky match. The capacity must be at least 1, because a text without room for its zero
// cannot be read back; capacity 0 is tested by calling LoadMessage directly.
std::string Load(uint16_t id, uint16_t capacity = 1024,
                 const std::vector<MessageArgument>& arguments = {}) {
    std::string buffer(capacity, '\x7f');
    uint16_t length = LoadMessage(id, capacity, buffer.data(), arguments.data(),
                                  static_cast<uint16_t>(arguments.size()));
    std::string text(buffer.c_str());
    // The length leaves out the closing zero, also when the text was cut.
    EXPECT_EQ(length, text.size()) << "message " << id;
    return text;
}

// Every message of the tool, letter for letter: double blanks, line feeds,
// blanks before line feeds, spellings and grammar kept as they are. The
// table holds no other identifier: each caller uses one of these.
TEST(MessageTable, TextsAreExactlyAsQuoted) {
    struct Case {
        uint16_t id;
        const char* text;
    } cases[] = {
        {16, "Restavo Service Facility"},
        {17, "Exit Restavo Service Facility."},
        {18, "Initalization failed."},
        {19, "Failed to create main window."},
        {22, "Products"},
        {23, "Remove the diskette from drive %c."},
        {24, "Insert %s Diskette %d into drive %c."},
        {30, "Restavo service has been successfully applied."},
        {31, "Updating %s"},
        {32, "Skipping %s"},
        {33, "Drive %c does not contain any directories with files to update."},
        {34, " \n  \nPlease wait while the Restavo Service Facility inspects the system."},
        {35,
         " \n  \nPlease wait while the Restavo Service Facility prepares the system for service."},
        {38, "%s \nis already up to date.  No update is necessary."},
        {39, "The Restavo service program will continue by re-starting the system from drive A.  "
             "Leave diskette 1 in drive A.  Shut down your system.  Press and hold the Ctrl and "
             "Alt keys;  then press the Del key."},
        {40, "Help is not available."},
        {41, "A help error occurred."},
        {42, "Help has been disabled due to an error."},
        {43, "Alvane Edition"},
        {44, "Borvane Edition"},
        {45, "Version"},
        {46, "Component ID"},
        {47, "Service level"},
        {48, "No products were found on the target system to service."},
        {49, "Restavo Service"},
        {50, "Starting %s"},
        {53, "From an Quarix Command prompt, free up the required space.  Then select Retry to "
             "continue."},
        {54, "Initiating service on %s at %s."},
        {59, "File %s in %s is locked."},
        {61, "Restavo Service Facility Help"},
        {63, "Writing selections to response file %s."},
        {64, "Product %s (%s) will be updated from level %s to level %s."},
        {67, "The following directories will be updated:"},
        {68, "Restavo service completed successfully."},
        {69, "If serviced"},
        {71, " \nThe service process is being completed. \n  \nPlease wait..."},
        {72, "Diskette %s of %s"},
        {73, "Directories under %s have been ignored because the directory length exceeds the "
             "system maximum length."},
        {74, "~Service"},
        {75, "Select ~directories"},
        {76, "All of the selected products to update are already at the new levels. \n  \nSelect "
             "'OK' to re-apply service."},
        {77, "Quarix Restavo Service Level %s"},
        {128,
         "In order to begin service, at least one directory and one product must be selected."},
        {129, "A memory allocation error occurred. \n  \nEither end other running programs and "
              "select Retry or select Exit to end the Restavo Service Facility."},
        {130, "An additional %sKB is needed on drive %s: to proceed with service."},
        {131, "Free up disk space on the drive and select Retry."},
        {133, "There is not enough space on disk %s to continue."},
        {135, "Could not execute %s."},
        {136, "A fatal error occurred while attempting to service the system."},
        {138, "The response file %s was not found."},
        {139, "The response file %s is invalid."},
        {141, "An unexpected fatal error occurred during service."},
        {143, "An unexpected fatal error occurred while inspecting the current system."},
        {144, "An unexpected fatal error occurred while searching for files to update."},
        {147, "An error occurred while updating the syslevel files for the system.  The system "
              "levels have not been updated."},
        {148, "A fatal error occurred while scanning drive %s for directories."},
        {149, "Could not open logfile %s."},
        {150, "Too many parameters on line %s of response file %s."},
        {151, "Directory %s on line %s of response file %s."},
        {152, "Syntax error on line %s of response file %s."},
        {153, "Invalid flag %s on line %s of response file %s."},
        {154, "Invalid FXL name %s on line %s of response file %s."},
        {155, "Log file %s on line %s of response file %s is not a text file."},
        {156, "The label file %s of the service package is invalid."},
        {158, "An error occurred while completing user exit %s."},
    };
    for (const Case& c : cases) {
        ASSERT_NE(MessageText(c.id), nullptr) << c.id;
        EXPECT_STREQ(MessageText(c.id), c.text) << c.id;
        EXPECT_EQ(Load(c.id), c.text) << c.id;
    }
    std::set<uint16_t> quoted;
    for (const Case& c : cases)
        quoted.insert(c.id);
    for (uint16_t id = 16; id <= 163; ++id)
        EXPECT_TRUE(quoted.count(id) || MessageText(id) == nullptr) << id;
}

TEST(MessageTable, UnknownIdentifiersLoadEmpty) {
    // These lie just below and above the range of the table, in gaps inside it, and at both ends
    // of the 16-bit range.
    for (uint16_t id : {0, 15, 20, 21, 62, 164, 0xFFFF}) {
        EXPECT_EQ(MessageText(id), nullptr) << id;
        EXPECT_EQ(Load(id), "") << id;
        MessageArgument argument("x");
        // Starts with a text in it, so the empty result proves that LoadMessage wrote the closing
        // zero even though there was nothing to copy.
        char buffer[16] = "junk";
        // One argument is passed as well, so an unknown identifier is also tried with formatting
        // asked for.
        EXPECT_EQ(LoadMessage(id, sizeof buffer, buffer, &argument, 1), 0) << id;
        EXPECT_STREQ(buffer, "") << id;
    }
}

TEST(MessageTable, FormatsTextsNumbersAndCharacters) {
    // The arguments are a text, a number and a character, matching %s, %d and %c in that order.
    EXPECT_EQ(Load(24, 1024, {"Restavo", 2, 'A'}), "Insert Restavo Diskette 2 into drive A.");
    EXPECT_EQ(Load(54, 1024, {"12-21-1992", "9:05:07"}),
              "Initiating service on 12-21-1992 at 9:05:07.");
    // The blank before the line feed in message 38 must survive formatting.
    EXPECT_EQ(Load(38, 1024, {"C:\\QRX\\DLL\\A.DLL"}),
              "C:\\QRX\\DLL\\A.DLL \nis already up to date.  No update is necessary.");
    EXPECT_EQ(
        Load(64, 1024, {"Base System", "C:\\QRX\\INSTALL\\SYSLEVEL.QRX", "XR00000_", "XR01234_"}),
        "Product Base System (C:\\QRX\\INSTALL\\SYSLEVEL.QRX) will be updated from level "
        "XR00000_ to level XR01234_.");
}

TEST(MessageTable, WithoutArgumentsPlaceholdersStay) {
    // Passing no arguments at all differs from passing too few: here the placeholders stay, while
    // a missing argument among others becomes empty.
    EXPECT_EQ(Load(54), "Initiating service on %s at %s.");
}

// Missing arguments, or a number where a text is expected, must not read
// past what the caller gave.
TEST(MessageTable, MissingOrMismatchedArgumentsAreHarmless) {
    // The second %s has no argument and turns into nothing; the rest of the text stays.
    EXPECT_EQ(Load(54, 1024, {"today"}), "Initiating service on today at .");
    // A number given for %s also turns into nothing, yet it uses up its place, so "now" still goes
    // to the second placeholder.
    EXPECT_EQ(Load(54, 1024, {7, "now"}), "Initiating service on  at now.");
    // Of three texts the first fits %s. The %d gets 0 and the %c gets nothing, because neither may
    // take its value from a text argument.
    EXPECT_EQ(Load(24, 1024, {"A", "B", "C"}), "Insert A Diskette 0 into drive .");
}

TEST(MessageTable, CutsToTheCapacity) {
    // The capacity counts the closing zero, so 8 leaves seven characters, "Restavo". The whole
    // text has 24 characters: capacity 25 holds it and 24 loses the last letter. The case with an
    // argument takes the formatting path although the text has no placeholder, and it must cut in
    // the same way.
    struct Case {
        uint16_t capacity;
        std::vector<MessageArgument> arguments;
        std::string expected;
    } cases[] = {
        {1, {}, ""},
        {8, {}, "Restavo"},
        {9, {"x"}, "Restavo "},
        {25, {}, "Restavo Service Facility"},
        {24, {}, "Restavo Service Facilit"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Load(16, c.capacity, c.arguments), c.expected) << c.capacity;

    // The cut also holds for formatted texts and long arguments.
    std::string longPath(2000, 'p');
    std::string text = Load(149, 40, {longPath.c_str()});
    // Capacity 40 leaves 39 characters: 23 for the words before the path and 16 of its 2000.
    EXPECT_EQ(text, "Could not open logfile " + std::string(16, 'p'));
    // With capacity 0 there is no room even for the zero, so nothing may be written and the null
    // buffer is not touched.
    EXPECT_EQ(LoadMessage(16, 0, nullptr, nullptr, 0), 0);
}

TEST(MessageTable, AtMostNineArgumentsAreUsed) {
    // Message 64 has four placeholders; they take the first four of the twelve arguments, and the
    // others leave no trace in the text.
    std::vector<MessageArgument> many(12, MessageArgument("a"));
    EXPECT_EQ(Load(64, 1024, many), "Product a (a) will be updated from level a to level a.");
}

} // namespace
