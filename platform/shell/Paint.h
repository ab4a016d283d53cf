#pragma once
// Presentation spaces and drawing into the shell's one 32-bit software
// framebuffer (or into a bitmap through a memory device context).
//
// A presentation space of a window draws in the window's coordinates
// (origin bottom-left) and is clipped to the window's visible part: its own
// rectangle, inside its ancestors, minus its children and the siblings in
// front of it. Painting is deterministic: the same calls give the same
// pixels on every host.
//
// Pixel model: integer coordinates name pels. FillRect covers
// [xLeft, xRight) x [yBottom, yTop); lines and boxes include both end
// points. Only text is anti-aliased.

#include "platform/shell/Types.h"

#include <cstdint>

namespace qrx {

// --- Colours -------------------------------------------------------------
// A colour index: 0..15 the standard colours, the negative values below,
// or RgbColor(r, g, b).
constexpr int32_t COLOR_BLACK = -1;
constexpr int32_t COLOR_WHITE = -2;
constexpr int32_t COLOR_DEFAULT = -3; // black for drawing, white as background

constexpr int32_t SYSTEM_COLOR_FIRST = -40;
constexpr int32_t SYSTEM_COLOR_DESKTOP = -21;
constexpr int32_t SYSTEM_COLOR_WINDOW = -22; // window background
constexpr int32_t SYSTEM_COLOR_WINDOW_TEXT = -23;
constexpr int32_t SYSTEM_COLOR_WINDOW_FRAME = -24; // thin borders
constexpr int32_t SYSTEM_COLOR_ACTIVE_TITLE = -25;
constexpr int32_t SYSTEM_COLOR_INACTIVE_TITLE = -26;
constexpr int32_t SYSTEM_COLOR_TITLE_TEXT = -27;
constexpr int32_t SYSTEM_COLOR_INACTIVE_TITLE_TEXT = -28;
constexpr int32_t SYSTEM_COLOR_MENU = -29;
constexpr int32_t SYSTEM_COLOR_MENU_TEXT = -30;
constexpr int32_t SYSTEM_COLOR_HIGHLIGHT = -31;      // selection background
constexpr int32_t SYSTEM_COLOR_HIGHLIGHT_TEXT = -32; // selection text
constexpr int32_t SYSTEM_COLOR_DISABLED_TEXT = -33;
constexpr int32_t SYSTEM_COLOR_DIALOG_BACKGROUND = -34;
constexpr int32_t SYSTEM_COLOR_BUTTON_FACE = -35;
constexpr int32_t SYSTEM_COLOR_BUTTON_LIGHT = -36;
constexpr int32_t SYSTEM_COLOR_BUTTON_DARK = -37;
constexpr int32_t SYSTEM_COLOR_SCROLL_BAR = -38;
constexpr int32_t SYSTEM_COLOR_SIZING_BORDER = -39;
constexpr int32_t SYSTEM_COLOR_HELP_BACKGROUND = -40;

constexpr int32_t RGB_COLOR_FLAG = 0x01000000;
constexpr int32_t RgbColor(uint8_t r, uint8_t g, uint8_t b) {
    return RGB_COLOR_FLAG | (int32_t(r) << 16) | (int32_t(g) << 8) | int32_t(b);
}
// The 0x00RRGGBB pixel of a colour index (COLOR_DEFAULT as foreground).
uint32_t PixelOfColor(int32_t color);

// --- Presentation spaces -------------------------------------------------
// A presentation space for drawing in a window outside painting; release it.
PsHandle GetPS(WindowHandle window);
bool ReleasePS(PsHandle ps);
// In QM_PAINT: a presentation space clipped to the update area, which is
// validated. `update` receives the update rectangle (window coordinates).
PsHandle BeginPaint(WindowHandle window, Rect* update);
bool EndPaint(PsHandle ps);

// Memory device contexts draw into the bitmap set into their presentation space.
DcHandle OpenMemoryDC();
bool CloseDC(DcHandle dc);
PsHandle CreatePS(DcHandle dc);
bool DestroyPS(PsHandle ps);
// Makes `bitmap` the drawing surface of a memory presentation space (0: none).
bool SetBitmap(PsHandle ps, BitmapHandle bitmap);

// --- Attributes --------------------------------------------------------------
bool SetColor(PsHandle ps, int32_t color);
bool SetBackColor(PsHandle ps, int32_t color);
int32_t QueryColor(PsHandle ps);
// The width of stroked paths, in pels (1 by default).
bool SetLineWidthGeometric(PsHandle ps, int32_t width);

// --- Drawing -----------------------------------------------------------------
bool FillRect(PsHandle ps, const Rect* rect, int32_t color);
bool MoveTo(PsHandle ps, Point point);
// A one-pel line from the current position to `point` (both included) in
// the current colour; inside a path, a segment of the path instead.
bool LineTo(PsHandle ps, Point point);
// A box from the current position to the opposite corner `corner`, with
// rounded corners of radii rx, ry (0: square). Drawn (outline) in the
// current colour, or added to the path inside a path.
bool Box(PsHandle ps, Point corner, int32_t rx, int32_t ry);

// --- Paths ------------------------------------------------------------------
// Between BeginPath and EndPath, MoveTo, LineTo and Box build the path
// instead of drawing.
bool BeginPath(PsHandle ps);
bool EndPath(PsHandle ps);
// Strokes the path with the geometric line width (centred on the outline),
// in the current colour, and discards it.
bool StrokePath(PsHandle ps);
// Fills the inside of the path (its outline included) and discards it.
bool FillPath(PsHandle ps);
constexpr uint32_t CLIP_PATH_RESET = 0;     // no clip path
constexpr uint32_t CLIP_PATH_INTERSECT = 1; // the path (inside and outline) becomes the clip
bool SetClipPath(PsHandle ps, uint32_t mode);
// Narrows the clipping to a rectangle (window coordinates) until reset.
bool IntersectClipRect(PsHandle ps, const Rect* rect);
bool ResetClipRect(PsHandle ps);

// --- Text ----------------------------------------------------------------
// Text is code page bytes; `length` -1 means zero-terminated.
// Draws at the baseline point `at` in the current colour with the current font.
bool DrawString(PsHandle ps, Point at, const char* text, int32_t length);

constexpr uint16_t FONT_SANS = 0; // the default font
constexpr uint16_t FONT_SANS_BOLD = 1;
constexpr uint16_t FONT_MONO = 2;
constexpr int32_t DEFAULT_FONT_PIXELS = 12;
// Selects a font face and its pixel height (the em size) for the space.
bool SetFont(PsHandle ps, uint16_t face, int32_t pixels);

struct FontMetrics {
    int32_t maxBaselineExtent; // ascender + descender: the line height
    int32_t maxAscender;
    int32_t maxDescender; // positive: pels below the baseline
    int32_t averageCharWidth;
    int32_t maxCharWidth;
    int32_t emHeight;
};
bool QueryFontMetrics(PsHandle ps, FontMetrics* metrics);
// The metrics of the default font (dialog units come from these).
FontMetrics DefaultFontMetrics();

constexpr int TEXTBOX_TOP_LEFT = 0;
constexpr int TEXTBOX_BOTTOM_LEFT = 1;
constexpr int TEXTBOX_TOP_RIGHT = 2;
constexpr int TEXTBOX_BOTTOM_RIGHT = 3;
constexpr int TEXTBOX_CONCAT = 4; // where the next text would start
constexpr int TEXTBOX_COUNT = 5;
// The box around `text` drawn at (0, 0): x from 0 to the sum of the glyph
// advances, y from -maxDescender to maxAscender.
bool QueryTextBox(PsHandle ps, const char* text, int32_t length, Point box[TEXTBOX_COUNT]);
// The advance width of text in pels (TEXTBOX_TOP_RIGHT.x - TEXTBOX_TOP_LEFT.x).
int32_t TextWidth(PsHandle ps, const char* text, int32_t length);

// --- Bitmaps -------------------------------------------------------------
// A bitmap of 0x00RRGGBB pixels, rows from the top row down (as image files
// store them); pixels may be nullptr for a white bitmap. A pixel equal to
// TRANSPARENT_PIXEL is not drawn (icons; PNG pels with alpha below 128).
constexpr uint32_t TRANSPARENT_PIXEL = 0xFF000000;
BitmapHandle CreateBitmap(int32_t width, int32_t height, const uint32_t* pixels);
bool DeleteBitmap(BitmapHandle bitmap);
bool QueryBitmapSize(BitmapHandle bitmap, int32_t* width, int32_t* height);
// Copies the pixels out, rows from the top down; capacity in pixels.
bool QueryBitmapPixels(BitmapHandle bitmap, uint32_t* pixels, int32_t capacity);
// Draws the bitmap at its own size with its bottom-left corner at `at`.
bool DrawBitmap(PsHandle ps, BitmapHandle bitmap, Point at);
// Reads a PNG file into a bitmap; 0 when it cannot be read.
BitmapHandle LoadPngBitmap(const char* hostPath);

// System bitmaps, drawn by the shell.
constexpr uint16_t SYSTEM_BITMAP_CHECK = 1;
constexpr uint16_t SYSTEM_BITMAP_ARROW_UP = 2;
constexpr uint16_t SYSTEM_BITMAP_ARROW_DOWN = 3;
constexpr uint16_t SYSTEM_BITMAP_ARROW_LEFT = 4;
constexpr uint16_t SYSTEM_BITMAP_ARROW_RIGHT = 5;
constexpr uint16_t SYSTEM_BITMAP_SYSTEM_MENU = 6;
constexpr uint16_t SYSTEM_BITMAP_MINIMIZE = 7;
constexpr uint16_t SYSTEM_BITMAP_MAXIMIZE = 8;
constexpr uint16_t SYSTEM_BITMAP_RESTORE = 9;
constexpr uint16_t SYSTEM_BITMAP_ICON_INFORMATION = 10; // 32 x 32
constexpr uint16_t SYSTEM_BITMAP_ICON_WARNING = 11;
constexpr uint16_t SYSTEM_BITMAP_ICON_QUESTION = 12;
constexpr uint16_t SYSTEM_BITMAP_ICON_ERROR = 13;
constexpr uint16_t SYSTEM_BITMAP_PROGRAM = 14; // a default program icon, 32 x 32
// The shell keeps system bitmaps; do not delete them. 0 for an unknown id.
BitmapHandle QuerySystemBitmap(uint16_t id);

} // namespace qrx
