#pragma once
// Drawing shared by the controls, frames and menus: bevels, outlines,
// texts with mnemonics and tabs, word wrapping and scroll bars. Internal.

#include "platform/shell/Paint.h"
#include "platform/shell/Types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qrx::shell {

constexpr int32_t SCROLL_BAR_SIZE = 14;

// The line height of the default font.
int32_t LineHeight();

// Draws the outline of [xLeft, xRight) x [yBottom, yTop) one pel wide.
void DrawOutline(PsHandle ps, const Rect& r, int32_t color);
// Every other pel of the outline (focus marks, half-tone frames).
void DrawDottedOutline(PsHandle ps, const Rect& r, int32_t color);
// A raised (or pressed) edge `depth` pels wide inside the rectangle.
void DrawBevel(PsHandle ps, const Rect& r, bool raised, int32_t depth);

// The text without its "~" marks ("~~" stays one "~").
std::string StripMnemonic(const std::string& text);
int32_t MnemonicTextWidth(PsHandle ps, const std::string& text);
// Draws the text at the baseline point, underlining the mnemonic.
void DrawMnemonicText(PsHandle ps, Point at, const std::string& text);

// Text with tabs expanded to multiples of `tabPels` from `at.x`.
void DrawTabbedText(PsHandle ps, Point at, const std::string& text, int32_t tabPels);
int32_t TabbedTextWidth(PsHandle ps, const std::string& text, int32_t tabPels);
// The byte index of `text` nearest to `x` pels from its start.
int32_t TabbedTextIndexAt(PsHandle ps, const std::string& text, int32_t tabPels, int32_t x);

// Breaks the text into lines no wider than `width`: at line feeds ("\r\n"
// or "\n") and, between words, where the next word would not fit; a word
// wider than the whole line is broken between characters.
std::vector<std::string> WrapText(PsHandle ps, const std::string& text, int32_t width);

struct ScrollState {
    int32_t first = 0;   // the first unit shown
    int32_t visible = 0; // units shown
    int32_t total = 0;   // units in all
};
void DrawScrollBar(PsHandle ps, const Rect& r, bool vertical, const ScrollState& s);
// A click on the bar: the new first unit (clamped), or s.first when the
// click changes nothing.
int32_t ScrollBarClick(const Rect& r, bool vertical, const ScrollState& s, Point p);

bool Inside(const Rect& r, Point p);

} // namespace qrx::shell
