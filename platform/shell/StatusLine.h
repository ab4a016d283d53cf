#pragma once
// One line of state on the terminal for a run that nobody watches on a
// screen: under the headless presenter, when standard error is a terminal
// that the transcript does not write to, each text replaces the line shown
// there. Otherwise nothing is written, so standard error read by a program
// or a file keeps exactly what it had.
//
// Threading: any thread may call these.

#include <string>

namespace qrx {

// `text` in code page bytes; control characters show as blanks.
void ShowStatusLine(const std::string& text);
// Clears the line shown, if any, so what follows starts at its left.
void EndStatusLine();

// The bytes that replace the line: carriage return, the text in UTF-8 cut
// to `columns - 1` characters (the last column left free, so the terminal
// never wraps), then erase to the end of the line.
std::string StatusLineBytes(const std::string& text, int columns);

namespace shell {
// Where the transcript goes ("-": standard error), noted at start-up.
void NoteTranscriptTarget(const std::string& where);
} // namespace shell

} // namespace qrx
