/*
 * Finds a message text by its id in a constant table and writes it, with its arguments filled in,
 * into a buffer the caller owns. The lookup yields the raw text, a scanner splits it into plain
 * runs and conversions, and each conversion is formatted on its own by snprintf. All output passes
 * through one bounded appender, so a long result is cut but still ends in a zero. Nothing here
 * changes shared state, so calls do not depend on each other.
 */
#include "base/MessageTable.h"

#include <cstdio>
#include <cstring>

namespace {

// The texts are string literals, so a pointer to one stays valid for the whole run and must not be
// freed.
struct MessageEntry {
    uint16_t id;
    const char* text;
};

// Identifiers are fixed: the help table, the dialogs and the callers refer
// to them. Kept in ascending order for the lookup below.
constexpr MessageEntry messageTable[] = {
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
    {35, " \n  \nPlease wait while the Restavo Service Facility prepares the system for service."},
    {38, "%s \nis already up to date.  No update is necessary."},
    {39, "The Restavo service program will continue by re-starting the system from drive A.  Leave "
         "diskette 1 in drive A.  Shut down your system.  Press and hold the Ctrl and Alt keys;  "
         "then press the Del key."},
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
    {53,
     "From an Quarix Command prompt, free up the required space.  Then select Retry to continue."},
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
    {73, "Directories under %s have been ignored because the directory length exceeds the system "
         "maximum length."},
    {74, "~Service"},
    {75, "Select ~directories"},
    {76, "All of the selected products to update are already at the new levels. \n  \nSelect 'OK' "
         "to re-apply service."},
    {77, "Quarix Restavo Service Level %s"},
    {128, "In order to begin service, at least one directory and one product must be selected."},
    {129, "A memory allocation error occurred. \n  \nEither end other running programs and select "
          "Retry or select Exit to end the Restavo Service Facility."},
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
    {147, "An error occurred while updating the syslevel files for the system.  The system levels "
          "have not been updated."},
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

// Arguments beyond the ninth are ignored; a tenth conversion is then filled as if its argument
// were missing.
constexpr uint16_t MAX_ARGUMENTS = 9;

// Appends to a destination of fixed capacity, cutting what does not fit but
// always leaving it zero-terminated.
struct Output {
    char* text;
    // Counts the terminating zero and must be at least 1, or the room computed in Append would
    // wrap round to a huge value.
    uint16_t capacity;
    // Excludes the terminating zero, so it never exceeds capacity - 1.
    uint16_t length;

    void Append(const char* piece, size_t count) {
        // With capacity 10 and length 7 the room is 2: a piece of 5 characters is cut to 2, length
        // becomes 9 and the zero goes into text[9], the last byte.
        size_t room = capacity - 1u - length;
        if (count > room)
            count = room;
        std::memcpy(text + length, piece, count);
        length = static_cast<uint16_t>(length + count);
        text[length] = '\0';
    }
};

bool IsFlag(char c) {
    return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Formats one conversion `conversionText` (from '%' to its letter) with `argument`,
// or with an empty text or zero when the caller gave too few arguments.
void FormatOne(Output& out, const char* conversionText, size_t conversionLength,
               const MessageArgument* argument) {
    char conversion = conversionText[conversionLength - 1];
    char pattern[24];
    char piece[1100];
    // The pattern needs one byte for its zero, so conversions of up to 23 characters fit. A longer
    // one prints nothing, though its argument has already been used up.
    if (conversionLength >= sizeof pattern)
        return;
    std::memcpy(pattern, conversionText, conversionLength);
    pattern[conversionLength] = '\0';
    int written = 0;
    if (conversion == 's') {
        const char* text = argument && argument->text ? argument->text : "";
        // A plain %s goes straight to the output, so a long text is limited by the destination and
        // not by the size of `piece`. Only forms with flags, width or precision, such as %-8s,
        // take the route through snprintf.
        if (conversionLength == 2) {
            out.Append(text, std::strlen(text));
            return;
        }
        written = std::snprintf(piece, sizeof piece, pattern, text);
    } else if (conversion == 'c') {
        // Only the low byte counts as the character.
        int value = argument ? static_cast<unsigned char>(argument->number) : 0;
        if (value == 0)
            return; // a zero would end the text early
        written = std::snprintf(piece, sizeof piece, pattern, value);
    } else if (conversion == 'd' || conversion == 'i') {
        // The low 16 bits are read as a signed number, so 0xFFFF prints as -1.
        int value = argument ? static_cast<int16_t>(argument->number) : 0;
        written = std::snprintf(piece, sizeof piece, pattern, value);
    } else {
        unsigned value = argument ? argument->number : 0;
        written = std::snprintf(piece, sizeof piece, pattern, value);
    }
    // Negative means snprintf failed; zero means there is nothing to print, as for %.0d with the
    // value 0.
    if (written <= 0)
        return;
    size_t count = static_cast<size_t>(written);
    // snprintf returns the length it wanted, not what it stored. A %1500d returns 1500 while
    // `piece` holds 1099 characters and the zero, so the count is cut to 1099 to avoid reading
    // past the buffer.
    if (count >= sizeof piece)
        count = sizeof piece - 1;
    out.Append(piece, count);
}

// printf-style formatting of a message text: %s, %d, %i, %u, %x, %X, %c and
// %% with flags, width and precision. Anything else is copied as it stands.
void FormatMessageText(Output& out, const char* format, const MessageArgument* arguments,
                       uint16_t argumentCount) {
    // Counts the conversions met, even past the last argument given, so arguments are matched
    // strictly by position. %% takes none.
    uint16_t used = 0;
    const char* p = format;
    while (*p) {
        if (*p != '%') {
            const char* start = p;
            while (*p && *p != '%')
                ++p;
            out.Append(start, static_cast<size_t>(p - start));
            continue;
        }
        if (p[1] == '%') {
            out.Append("%", 1);
            p += 2;
            continue;
        }
        // Scans flags, width and precision in printf order: in %08x the 0 is a flag and the 8 the
        // width. A space is a flag too, so "5% done" would be read as the conversion "% d"; a
        // literal percent sign before such text has to be written %%.
        const char* q = p + 1;
        while (IsFlag(*q))
            ++q;
        while (IsDigit(*q))
            ++q;
        if (*q == '.') {
            ++q;
            while (IsDigit(*q))
                ++q;
        }
        // strchr also finds the terminating zero of its set, so the end of the text needs its own
        // test. Without it a trailing percent sign would count as a conversion and the scan would
        // run past the end.
        if (!std::strchr("sdiuxXc", *q) || *q == '\0') {
            // Not a conversion: the percent sign is ordinary text.
            out.Append(p, 1);
            // Only the percent sign is consumed and what follows is scanned again as text. Length
            // modifiers are not known, so %ld comes out as "%ld" and uses no argument.
            ++p;
            continue;
        }
        const MessageArgument* argument = used < argumentCount ? &arguments[used] : nullptr;
        ++used;
        FormatOne(out, p, static_cast<size_t>(q - p + 1), argument);
        p = q + 1;
    }
}

} // namespace

// Binary search over the half-open range from low to high; an entry out of order could become
// unreachable. For id 24 the middles are 32 (id 67), 16 (41), 8 (31), 4 (22) and then 6, the
// match. An unknown id empties the range and gives null.
const char* MessageText(uint16_t id) {
    size_t low = 0;
    size_t high = sizeof messageTable / sizeof messageTable[0];
    while (low < high) {
        size_t middle = (low + high) / 2;
        if (messageTable[middle].id == id)
            return messageTable[middle].text;
        if (messageTable[middle].id < id)
            low = middle + 1;
        else
            high = middle;
    }
    return nullptr;
}

// Returns the characters written without the zero; 0 also stands for an unknown id or an unusable
// destination. Id 24 with the arguments "Restavo Service", 2 and 'A' gives "Insert Restavo Service
// Diskette 2 into drive A."
uint16_t LoadMessage(uint16_t id, uint16_t capacity, char* destination,
                     const MessageArgument* arguments, uint16_t argumentCount) {
    if (capacity == 0 || destination == nullptr)
        return 0;
    // Done before the lookup, so an unknown id leaves an empty text and not the buffer's old
    // contents.
    destination[0] = '\0';
    const char* text = MessageText(id);
    if (text == nullptr)
        return 0;
    Output out{destination, capacity, 0};
    // Without arguments the text is copied unscanned, so a %s in it stays visible as "%s".
    if (argumentCount == 0 || arguments == nullptr) {
        out.Append(text, std::strlen(text));
        return out.length;
    }
    if (argumentCount > MAX_ARGUMENTS)
        argumentCount = MAX_ARGUMENTS;
    FormatMessageText(out, text, arguments, argumentCount);
    return out.length;
}
