/*
 * Drawing and measuring routines for the controls: outlines, bevels, texts with mnemonics or tabs,
 * word wrapping and scroll bars. Nothing here keeps state; callers pass the presentation space,
 * the rectangle and the text on each call. Measuring shares its code with drawing where the two
 * must agree: ForTabbed lays out tabbed text for painting, width and hit testing, and Parts gives
 * DrawScrollBar and ScrollBarClick the same geometry. Coordinates grow upwards, so yTop is the
 * larger y.
 */
#include "platform/shell/private/ControlPaint.h"

#include <algorithm>

namespace qrx::shell {

int32_t LineHeight() {
    return DefaultFontMetrics().maxBaselineExtent;
}

bool Inside(const Rect& r, Point p) {
    // The left and bottom edges belong to the rectangle, the right and top edges do not, so a
    // point on the seam of two adjoining rectangles is in just one of them.
    return p.x >= r.xLeft && p.x < r.xRight && p.y >= r.yBottom && p.y < r.yTop;
}

void DrawOutline(PsHandle ps, const Rect& r, int32_t color) {
    if (r.xRight <= r.xLeft || r.yTop <= r.yBottom)
        return;
    SetColor(ps, color);
    MoveTo(ps, {r.xLeft, r.yBottom});
    // Box draws through its corner point, so the exclusive right and top edges are moved in by one
    // pel.
    Box(ps, {r.xRight - 1, r.yTop - 1}, 0, 0);
}

void DrawDottedOutline(PsHandle ps, const Rect& r, int32_t color) {
    for (int32_t x = r.xLeft; x < r.xRight; x += 2) {
        Rect a{x, r.yBottom, x + 1, r.yBottom + 1};
        Rect b{x, r.yTop - 1, x + 1, r.yTop};
        FillRect(ps, &a, color);
        FillRect(ps, &b, color);
    }
    for (int32_t y = r.yBottom; y < r.yTop; y += 2) {
        Rect a{r.xLeft, y, r.xLeft + 1, y + 1};
        Rect b{r.xRight - 1, y, r.xRight, y + 1};
        FillRect(ps, &a, color);
        FillRect(ps, &b, color);
    }
}

void DrawBevel(PsHandle ps, const Rect& r, bool raised, int32_t depth) {
    int32_t light = raised ? SYSTEM_COLOR_BUTTON_LIGHT : SYSTEM_COLOR_BUTTON_DARK;
    int32_t dark = raised ? SYSTEM_COLOR_BUTTON_DARK : SYSTEM_COLOR_BUTTON_LIGHT;
    // Ring i lies i pels inside the edge. The left strip keeps the bottom left corner and the top
    // strip the top right one, so light and dark never overlap.
    for (int32_t i = 0; i < depth; ++i) {
        Rect top{r.xLeft + i, r.yTop - 1 - i, r.xRight - i, r.yTop - i};
        Rect left{r.xLeft + i, r.yBottom + i, r.xLeft + i + 1, r.yTop - i};
        Rect bottom{r.xLeft + i + 1, r.yBottom + i, r.xRight - i, r.yBottom + i + 1};
        Rect right{r.xRight - 1 - i, r.yBottom + i, r.xRight - i, r.yTop - 1 - i};
        FillRect(ps, &top, light);
        FillRect(ps, &left, light);
        FillRect(ps, &bottom, dark);
        FillRect(ps, &right, dark);
    }
}

std::string StripMnemonic(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '~') {
            // "a~~b" becomes "a~b", while a single "~" is dropped: "E~xit" becomes "Exit".
            if (i + 1 < text.size() && text[i + 1] == '~')
                out += '~', ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

int32_t MnemonicTextWidth(PsHandle ps, const std::string& text) {
    std::string plain = StripMnemonic(text);
    return TextWidth(ps, plain.c_str(), int32_t(plain.size()));
}

void DrawMnemonicText(PsHandle ps, Point at, const std::string& text) {
    std::string plain;
    int32_t mark = -1;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '~') {
            if (i + 1 < text.size() && text[i + 1] == '~') {
                plain += '~';
                ++i;
            } else if (mark < 0) {
                // The mark is an index into the stripped text, and only the first single "~" sets
                // it. "E~xit" gives "Exit" with mark 1, the "x".
                mark = int32_t(plain.size());
            }
            continue;
        }
        plain += text[i];
    }
    DrawString(ps, at, plain.c_str(), int32_t(plain.size()));
    // A "~" at the very end leaves the mark just past the text, with no character to underline.
    if (mark < 0 || mark >= int32_t(plain.size()))
        return;
    // Both ends are measured as prefixes from the start of the text, so the line sits where
    // DrawString placed the character.
    int32_t x0 = at.x + TextWidth(ps, plain.c_str(), mark);
    int32_t x1 = at.x + TextWidth(ps, plain.c_str(), mark + 1);
    Rect line{x0, at.y - 2, x1, at.y - 1};
    FillRect(ps, &line, QueryColor(ps));
}

namespace {

// Calls `piece(text, x)` for each run between tabs, `x` relative to the start.
template <typename F>
int32_t ForTabbed(PsHandle ps, const std::string& text, int32_t tabPels, F piece) {
    int32_t x = 0;
    size_t start = 0;
    // The <= lets an empty text, or the empty run after a closing tab, still produce one piece.
    while (start <= text.size()) {
        size_t tab = text.find('\t', start);
        size_t end = tab == std::string::npos ? text.size() : tab;
        piece(start, end, x);
        x += TextWidth(ps, text.c_str() + start, int32_t(end - start));
        if (tab == std::string::npos)
            break;
        int32_t step = tabPels > 0 ? tabPels : 8 * DefaultFontMetrics().averageCharWidth;
        // Moves to the next stop strictly to the right: with a step of 40, x = 35 goes to 40 and x
        // = 40 goes to 80, so a tab always takes up some room.
        x = (x / step + 1) * step;
        start = tab + 1;
    }
    return x;
}

} // namespace

void DrawTabbedText(PsHandle ps, Point at, const std::string& text, int32_t tabPels) {
    ForTabbed(ps, text, tabPels, [&](size_t from, size_t to, int32_t x) {
        if (to > from)
            DrawString(ps, {at.x + x, at.y}, text.c_str() + from, int32_t(to - from));
    });
}

int32_t TabbedTextWidth(PsHandle ps, const std::string& text, int32_t tabPels) {
    return ForTabbed(ps, text, tabPels, [](size_t, size_t, int32_t) {});
}

// Answers the gap between characters (0 to the text's length) nearest to x. It measures each
// prefix from the start, because the width of a tab depends on what precedes it. On a tie the
// lower index stays.
int32_t TabbedTextIndexAt(PsHandle ps, const std::string& text, int32_t tabPels, int32_t x) {
    int32_t best = 0;
    int32_t bestDistance = x < 0 ? -x : x;
    for (size_t i = 1; i <= text.size(); ++i) {
        int32_t w = TabbedTextWidth(ps, text.substr(0, i), tabPels);
        int32_t d = w > x ? w - x : x - w;
        if (d < bestDistance) {
            best = int32_t(i);
            bestDistance = d;
        }
    }
    return best;
}

std::vector<std::string> WrapText(PsHandle ps, const std::string& text, int32_t width) {
    std::vector<std::string> lines;
    auto fits = [&](const std::string& s) {
        return TextWidth(ps, s.c_str(), int32_t(s.size())) <= width;
    };
    size_t start = 0;
    // An empty text gives one empty line, and a line feed at the end adds an empty last line.
    while (start <= text.size()) {
        size_t feed = text.find('\n', start);
        std::string paragraph =
            text.substr(start, feed == std::string::npos ? std::string::npos : feed - start);
        if (!paragraph.empty() && paragraph.back() == '\r')
            paragraph.pop_back();
        std::string line;
        size_t i = 0;
        while (i < paragraph.size()) {
            size_t blanksEnd = paragraph.find_first_not_of(' ', i);
            if (blanksEnd == std::string::npos)
                blanksEnd = paragraph.size();
            size_t wordEnd = paragraph.find(' ', blanksEnd);
            if (wordEnd == std::string::npos)
                wordEnd = paragraph.size();
            std::string blanks = paragraph.substr(i, blanksEnd - i);
            std::string word = paragraph.substr(blanksEnd, wordEnd - blanksEnd);
            // Blanks are measured together with the word after them. When the word moves to a new
            // line, those blanks are dropped.
            if (fits(line + blanks + word)) {
                line += blanks + word;
            } else if (!line.empty() && fits(word)) {
                lines.push_back(line);
                line = word;
            } else {
                // The word alone is too wide: break it between characters.
                std::string rest = line.empty() ? word : line + blanks + word;
                // A word too wide for any line starts on the current line if the blanks before it
                // still fit there, otherwise on a new one. With an empty line the leading blanks
                // are dropped, and the word may then fit whole.
                if (!line.empty() && !fits(line + blanks)) {
                    lines.push_back(line);
                    rest = word;
                }
                line.clear();
                for (char c : rest) {
                    // A line takes at least one character even when the width is smaller than
                    // that, so no empty lines are pushed.
                    if (!line.empty() && !fits(line + c)) {
                        lines.push_back(line);
                        line.clear();
                    }
                    line += c;
                }
            }
            i = wordEnd;
        }
        lines.push_back(line);
        if (feed == std::string::npos)
            break;
        start = feed + 1;
    }
    return lines;
}

namespace {

struct BarParts {
    Rect back, forward, track, thumb;
};

// Splits the bar into arrows, track and thumb. A bar 200 long and 20 thick has arrows of 20 and a
// track of 160; with total 100 and visible 25 the thumb is 160 * 25 / 100 = 40. At first = 75 the
// offset is (160 - 40) * 75 / 75 = 120, so the thumb touches the end of the track.
BarParts Parts(const Rect& r, bool vertical, const ScrollState& s) {
    BarParts p;
    int32_t length = vertical ? r.yTop - r.yBottom : r.xRight - r.xLeft;
    // The arrows are square, but take at most half the length each, so they cannot overlap on a
    // short bar.
    int32_t arrow = std::min(vertical ? r.xRight - r.xLeft : r.yTop - r.yBottom, length / 2);
    int32_t trackLength = std::max(0, length - 2 * arrow);
    int32_t total = std::max(1, s.total);
    int32_t thumbLength =
        s.total <= s.visible ? trackLength : std::max(6, trackLength * s.visible / total);
    // The minimum of 6 pels must not push the thumb out of a track shorter than that.
    thumbLength = std::min(thumbLength, trackLength);
    int32_t range = std::max(1, s.total - s.visible);
    int32_t offset = s.total <= s.visible ? 0 : (trackLength - thumbLength) * s.first / range;
    if (vertical) {
        // Back (towards the first unit) is the top arrow.
        p.back = {r.xLeft, r.yTop - arrow, r.xRight, r.yTop};
        p.forward = {r.xLeft, r.yBottom, r.xRight, r.yBottom + arrow};
        p.track = {r.xLeft, r.yBottom + arrow, r.xRight, r.yTop - arrow};
        // The first unit is at the top and y grows upwards, so the offset is taken down from the
        // top of the track.
        p.thumb = {r.xLeft, p.track.yTop - offset - thumbLength, r.xRight, p.track.yTop - offset};
    } else {
        p.back = {r.xLeft, r.yBottom, r.xLeft + arrow, r.yTop};
        p.forward = {r.xRight - arrow, r.yBottom, r.xRight, r.yTop};
        p.track = {r.xLeft + arrow, r.yBottom, r.xRight - arrow, r.yTop};
        p.thumb = {p.track.xLeft + offset, r.yBottom, p.track.xLeft + offset + thumbLength, r.yTop};
    }
    return p;
}

void DrawArrow(PsHandle ps, const Rect& r, uint16_t bitmapId) {
    FillRect(ps, &r, SYSTEM_COLOR_BUTTON_FACE);
    DrawBevel(ps, r, true, 1);
    BitmapHandle arrow = QuerySystemBitmap(bitmapId);
    int32_t w = 0, h = 0;
    if (arrow && QueryBitmapSize(arrow, &w, &h))
        DrawBitmap(
            ps, arrow,
            {r.xLeft + (r.xRight - r.xLeft - w) / 2, r.yBottom + (r.yTop - r.yBottom - h) / 2});
}

} // namespace

void DrawScrollBar(PsHandle ps, const Rect& r, bool vertical, const ScrollState& s) {
    BarParts p = Parts(r, vertical, s);
    FillRect(ps, &p.track, SYSTEM_COLOR_SCROLL_BAR);
    DrawArrow(ps, p.back, vertical ? SYSTEM_BITMAP_ARROW_UP : SYSTEM_BITMAP_ARROW_LEFT);
    DrawArrow(ps, p.forward, vertical ? SYSTEM_BITMAP_ARROW_DOWN : SYSTEM_BITMAP_ARROW_RIGHT);
    // When everything is visible, or the track has no room, only the arrows and the bare track are
    // drawn.
    if (s.total > s.visible && p.thumb.xRight > p.thumb.xLeft && p.thumb.yTop > p.thumb.yBottom) {
        FillRect(ps, &p.thumb, SYSTEM_COLOR_BUTTON_FACE);
        DrawBevel(ps, p.thumb, true, 1);
    }
}

// Answers the new first unit and changes nothing itself; the caller applies it. A click on the
// thumb or outside the bar answers the current position, clamped to the valid range.
int32_t ScrollBarClick(const Rect& r, bool vertical, const ScrollState& s, Point at) {
    BarParts p = Parts(r, vertical, s);
    int32_t last = std::max(0, s.total - s.visible);
    // A page keeps one unit of the old view: with 10 visible it moves by 9, and by at least 1.
    int32_t page = std::max(1, s.visible - 1);
    int32_t to = s.first;
    if (Inside(p.back, at))
        to = s.first - 1;
    else if (Inside(p.forward, at))
        to = s.first + 1;
    else if (Inside(p.track, at) && !Inside(p.thumb, at)) {
        // A vertical thumb has the earlier units above it, at larger y; a horizontal one has them
        // to its left.
        bool before = vertical ? at.y >= p.thumb.yTop : at.x < p.thumb.xLeft;
        to = before ? s.first - page : s.first + page;
    }
    return std::clamp(to, 0, last);
}

} // namespace qrx::shell
