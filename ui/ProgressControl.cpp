// The progress bar (ProgClass) and its slider (SliderClass).

#include "ui/ProgressControl.h"

#include "base/MemoryPool.h"
#include "platform/shell/Messages.h"
#include "platform/shell/Paint.h"
#include "platform/shell/Queue.h"
#include "platform/shell/Resources.h"
#include "platform/shell/Window.h"

using namespace qrx;

namespace {

constexpr int32_t FRAME_CORNER_RADIUS = 6;
constexpr int32_t LABEL_INDENT = 4;         // "0%" from the inner box's left edge
constexpr int32_t RIGHT_LABEL_ROOM = 41;    // "100%" starts this far left of the right edge
constexpr int32_t LABEL_BASELINE_DROP = 15; // the labels' baseline below the inner box

// Null once DestroyBar has cleared the window word, which is why painting, UM_SET_PERCENT and a
// repeated destroy test the result before using it.
ProgressInstance* InstanceOf(WindowHandle window) {
    return reinterpret_cast<ProgressInstance*>(QueryWindowWord(window, 0));
}

// --- SliderClass ---------------------------------------------------------

MResult SliderWindowProc(WindowHandle window, MessageId msg, MParam mp1, MParam mp2) {
    switch (msg) {
    case QM_CREATE:
        // The parent's cover colour field, read at every paint.
        SetWindowWord(window, 0, mp1);
        return 0;
    case QM_PAINT: {
        Rect update;
        PsHandle ps = BeginPaint(window, &update);
        auto* color = reinterpret_cast<const int32_t*>(QueryWindowWord(window, 0));
        // Null after DestroyBar has cut the link to the colour. The slider then draws nothing, but
        // BeginPaint and EndPaint still run so that the area counts as painted.
        if (color)
            FillRect(ps, &update, *color);
        EndPaint(ps);
        return 0;
    }
    default:
        return DefaultWindowProc(window, msg, mp1, mp2);
    }
}

// --- ProgClass -----------------------------------------------------------

struct BarGeometry {
    int32_t width, height, border, band;
};

// Measured afresh on each call, so painting and slider moves follow the window's present size. The
// 16-bit border and band are widened to signed 32 bits for the subtractions made with them.
BarGeometry GeometryOf(WindowHandle window, const ProgressControlData* data) {
    Rect r;
    QueryWindowRect(window, &r);
    return BarGeometry{r.xRight - r.xLeft, r.yTop - r.yBottom, int32_t(data->border),
                       int32_t(data->band)};
}

// The slider's height: the inner box's, both edges included.
int32_t SliderHeight(const BarGeometry& g) {
    // With height 60, border 2 and band 16 this is 60 - 36 + 1 = 25 pels: rows 18 to 42, just
    // between the lines DrawBandLines puts at 17 and 43.
    return g.height - 2 * (g.border + g.band) + 1;
}

// Answers 1 to refuse the creation and 0 to go on. The slider receives the address of
// data->coverColor, not a copy, so the data has to outlive the slider's use of it.
MResult CreateBar(WindowHandle window, ProgressControlData* data) {
    auto* instance = static_cast<ProgressInstance*>(PoolAlloc(sizeof(ProgressInstance)));
    *instance = ProgressInstance{NO_WINDOW, 0, 0, data};
    // Stored first, so that a failed creation's destroy frees it all.
    SetWindowWord(window, 0, reinterpret_cast<uintptr_t>(instance));
    RegisterClass(AnchorOfWindow(window), SLIDER_CLASS, SliderWindowProc,
                  CLASS_SAVE_BITS | CLASS_SYNC_PAINT, 4);
    BarGeometry g = GeometryOf(window, data);
    // At first the slider covers the whole inner box: 0 %.
    instance->slider = CreateWindow(window, SLIDER_CLASS, "", WIN_VISIBLE, g.border,
                                    g.band + g.border, g.width - 2 * g.border, SliderHeight(g),
                                    window, PLACE_TOP, PROGRESS_SLIDER_ID, &data->coverColor);
    if (instance->slider == NO_WINDOW)
        return 1;
    // The picture is optional. If it does not load or its size cannot be read, tileWidth stays 0,
    // the bar shows the plain fill colour and the creation still succeeds.
    if (data->bitmap != 0) {
        instance->tile = LoadBitmapResource(OWN_MODULE, data->bitmap);
        int32_t width = 0, height = 0;
        if (instance->tile && QueryBitmapSize(instance->tile, &width, &height))
            instance->tileWidth = uint16_t(width);
    }
    return 0;
}

// Undoes CreateBar, also when that stopped half-way: the slider and the tile are each tested,
// since either may never have come into being.
void DestroyBar(WindowHandle window) {
    ProgressInstance* instance = InstanceOf(window);
    if (!instance)
        return;
    // Cleared before anything is freed, so a later message to this window finds null instead of a
    // freed instance.
    SetWindowWord(window, 0, 0);
    if (instance->slider != NO_WINDOW)
        SetWindowWord(instance->slider, 0, 0); // its colour goes with the data below
    if (instance->tile)
        DeleteBitmap(instance->tile);
    // The data goes first because its address is held in the instance.
    PoolFree(instance->data);
    PoolFree(instance);
}

// A stroked line lies half on each side of its path, so the path is inset by half the border. With
// border 4 it runs 2 pels inside the edge and the line covers 0 to 4. The colour set here stays
// current for the band lines and labels drawn afterwards.
void StrokeFrame(PsHandle ps, const BarGeometry& g, int32_t color) {
    int32_t half = int32_t(uint16_t(g.border) / 2u);
    BeginPath(ps);
    MoveTo(ps, Point{half, half});
    Box(ps, Point{g.width - half, g.height - half}, FRAME_CORNER_RADIUS, FRAME_CORNER_RADIUS);
    EndPath(ps);
    SetColor(ps, color);
    SetLineWidthGeometric(ps, g.border);
    StrokePath(ps);
}

// Both lines lie one pel outside the inner box, where neither the slider nor the clipped fill
// reaches them.
void DrawBandLines(PsHandle ps, const BarGeometry& g) {
    int32_t lower = g.band + g.border - 1;
    int32_t upper = g.height - g.band - g.border + 1;
    MoveTo(ps, Point{g.border, lower});
    LineTo(ps, Point{g.width - g.border, lower});
    MoveTo(ps, Point{g.border, upper});
    LineTo(ps, Point{g.width - g.border, upper});
}

// The points are where each text starts, so "50%" begins midway between the other two starts. With
// width 300 and border 2 these are 6, 131 and 257.
void DrawLabels(PsHandle ps, const BarGeometry& g) {
    int32_t baseline = g.band + g.border - LABEL_BASELINE_DROP;
    int32_t left = g.border + LABEL_INDENT;
    int32_t right = g.width - g.border - RIGHT_LABEL_ROOM;
    DrawString(ps, Point{left, baseline}, "0%", -1);
    DrawString(ps, Point{left + (right - left) / 2, baseline}, "50%", -1);
    DrawString(ps, Point{right, baseline}, "100%", -1);
}

// Box takes the opposite corner itself, hence the - 1 on the right: a 300 by 60 control with
// border 2 and band 16 is clipped to (2,18) through (297,42). Whatever is drawn later in the same
// paint stays inside.
void ClipToInnerBox(PsHandle ps, const BarGeometry& g) {
    BeginPath(ps);
    MoveTo(ps, Point{g.border, g.band + g.border});
    Box(ps, Point{g.width - g.border - 1, g.height - g.band - g.border}, 0, 0);
    EndPath(ps);
    SetClipPath(ps, CLIP_PATH_INTERSECT);
}

// Paints from back to front: cover colour, frame, lines and labels, then the clipped inner box
// with its fill and tiles. The clip must come after the labels, which lie outside it. The slider
// paints itself, and CLASS_CLIP_CHILDREN keeps this drawing off it.
void PaintBar(WindowHandle window) {
    ProgressInstance* instance = InstanceOf(window);
    Rect update;
    PsHandle ps = BeginPaint(window, &update);
    // The paint is still begun and ended, since an area left invalid would bring QM_PAINT again.
    if (!instance) {
        EndPaint(ps);
        return;
    }
    const ProgressControlData* data = instance->data;
    BarGeometry g = GeometryOf(window, data);
    SetClipPath(ps, CLIP_PATH_RESET);
    // The shell leaves a child's pels to the child: the strips and the
    // corners outside the frame get the cover colour, the dialog's own.
    FillRect(ps, &update, data->coverColor);
    StrokeFrame(ps, g, data->frameColor);
    DrawBandLines(ps, g);
    if (data->band >= PROGRESS_LABEL_BAND)
        DrawLabels(ps, g);
    ClipToInnerBox(ps, g);
    FillRect(ps, &update, data->fillColor);
    // A zero width would divide by zero in the tile count.
    if (instance->tile && instance->tileWidth) {
        // One tile more than fits whole; the clip cuts the last one.
        int32_t tiles = (g.width - 2 * g.border) / int32_t(instance->tileWidth) + 1;
        // With width 300, border 2 and tiles 32 wide, 296 / 32 + 1 gives 10 tiles: nine cover 288
        // pels and the tenth fills the last 8.
        for (int32_t k = 0; k < tiles; ++k)
            DrawBitmap(ps, instance->tile,
                       Point{g.border + k * int32_t(instance->tileWidth), g.band + g.border});
    }
    EndPaint(ps);
}

// Moves the left edge and adjusts the width so that the right edge stays at the inner box's end.
// With width 300 and border 2, 25 percent gives x0 = 76 and a slider 222 wide; 100 percent gives
// x0 = 298 and width 0.
void SetPercent(WindowHandle window, uint16_t percent) {
    ProgressInstance* instance = InstanceOf(window);
    if (!instance)
        return;
    BarGeometry g = GeometryOf(window, instance->data);
    int32_t x0 = SliderLeft(g.width, instance->data->border, percent);
    SetWindowPos(instance->slider, NO_WINDOW, x0, g.border + g.band, g.width - x0 - g.border,
                 SliderHeight(g), POS_MOVE | POS_SIZE | POS_SHOW);
}

MResult ProgWindowProc(WindowHandle window, MessageId msg, MParam mp1, MParam mp2) {
    switch (msg) {
    case QM_CREATE:
        return CreateBar(window, ParamPointer<ProgressControlData>(mp1));
    case QM_DESTROY:
        DestroyBar(window);
        return 0;
    case QM_PAINT:
        PaintBar(window);
        return 0;
    case UM_SET_PERCENT:
        SetPercent(window, LowWord(mp1));
        return 0;
    default:
        return DefaultWindowProc(window, msg, mp1, mp2);
    }
}

} // namespace

// Multiplies before dividing, because percent / 100 alone would be 0 for every value below 100.
// Width 300, border 2 and 33 percent give 2 + 9768 / 100 = 99.
int32_t SliderLeft(int32_t width, uint16_t border, uint16_t percent) {
    int32_t b = int32_t(border);
    return b + (width - 2 * b) * int32_t(percent) / 100;
}

WindowHandle CreateProgressControl(WindowHandle parent, int32_t x, int32_t y, int32_t width,
                                   int32_t height, uint16_t band, uint16_t border, uint16_t bitmap,
                                   int32_t fillColor, int32_t coverColor, int32_t frameColor) {
    // What CreateWindow refuses before QM_CREATE is checked before the data
    // exists, since from QM_CREATE on the window owns (and frees) it.
    if (QueueOfCurrentThread() == 0 || !IsWindow(parent))
        return NO_WINDOW;
    if (!RegisterClass(AnchorOfWindow(parent), PROG_CLASS, ProgWindowProc,
                       CLASS_CLIP_CHILDREN | CLASS_SYNC_PAINT, 4))
        return NO_WINDOW;
    auto* data = static_cast<ProgressControlData*>(PoolAlloc(sizeof(ProgressControlData)));
    *data = ProgressControlData{border, band, bitmap, fillColor, coverColor, frameColor};
    // The data arrives as mp1 of QM_CREATE. It is not freed here on failure, since DestroyBar does
    // that.
    return CreateWindow(parent, PROG_CLASS, "", WIN_VISIBLE, x, y, width, height, parent, PLACE_TOP,
                        PROGRESS_CONTROL_ID, data);
}
