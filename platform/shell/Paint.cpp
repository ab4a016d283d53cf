/*
 * Drawing calls look up a presentation space by handle under the shell lock, then turn it into a
 * DrawTarget: a surface, an origin, a clip region and an optional mask. ResolveTarget builds that
 * target from the window's visible region or from the bitmap selected into a memory space, and the
 * routines here with a Locked suffix paint through it and end with Finish. Between BeginPath and
 * the call that consumes the path, lines and boxes are collected as geometry; StrokePath, FillPath
 * and SetClipPath then take that path out of the space. Window coordinates are used until the
 * origin is added just before a pixel is written.
 */
#include "platform/shell/Paint.h"

#include "platform/shell/private/PaintTarget.h"
#include "platform/shell/private/ShellState.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qrx {

using namespace shell;

namespace shell {

// A window or bitmap that no longer exists gives an empty rectangle. SetClipPath sizes its mask
// with this.
Rect SpaceArea(PresentationSpace& ps) {
    if (ps.window != NO_WINDOW) {
        Window* w = FindWindow(ps.window);
        return w ? Rect{0, 0, w->cx, w->cy} : Rect{};
    }
    Surface* b = FindBitmap(ps.bitmap);
    return b ? Rect{0, 0, b->width, b->height} : Rect{};
}

// Returns false when there is no surface or nothing is left of the clip, so callers can stop
// without painting. The caller must hold the shell lock, because the target points at the surface
// and at the mask inside the space.
bool ResolveTarget(PresentationSpace& ps, DrawTarget* t) {
    *t = DrawTarget{};
    if (ps.window != NO_WINDOW) {
        Window* w = FindWindow(ps.window);
        if (!w || w->destroying)
            return false;
        Rect r = ScreenRectOf(*w);
        t->surface = &State().screen;
        t->originX = r.xLeft;
        t->originY = r.yBottom;
        auto& s = State();
        // The visible region is cached per space and rebuilt when the layout version differs from
        // the one it was computed for. Code that changes the layout must therefore change the
        // version, or drawing keeps the old clip.
        if (ps.visibleVersion != s.layoutVersion) {
            ps.visible = VisibleRegion(*w);
            ps.visibleVersion = s.layoutVersion;
        }
        t->clip = ps.visible;
        // A space from BeginPaint is narrowed further to the update area saved there.
        if (ps.paint)
            t->clip.Intersect(ps.paintArea);
        t->screen = true;
    } else {
        Surface* b = FindBitmap(ps.bitmap);
        if (!b)
            return false;
        t->surface = b;
        t->clip = Region(Rect{0, 0, b->width, b->height});
    }
    if (ps.hasClipRect)
        t->clip.Intersect(ps.clipRect);
    if (ps.hasClipMask)
        t->mask = &ps.clipMask;
    return !t->clip.Empty();
}

// The clip and mask are tested in the space's coordinates, before the origin is added. The surface
// is then checked separately, since the shifted position may lie outside it.
void Blend(DrawTarget& t, int32_t x, int32_t y, uint32_t pixel, uint8_t coverage) {
    if (coverage == 0 || !t.clip.Contains(x, y) || (t.mask && !t.mask->Test(x, y)))
        return;
    int32_t sx = x + t.originX, sy = y + t.originY;
    if (!t.surface->Contains(sx, sy))
        return;
    uint32_t& dst = t.surface->At(sx, sy);
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        uint32_t s = (pixel >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
        // Weighted mean of source and destination; adding 127 rounds to the nearest value. With s
        // = 200, d = 100 and coverage 51 this is (10200 + 20400 + 127) / 255 = 120. Coverage 255
        // gives s exactly.
        uint32_t v = (s * coverage + d * (255 - coverage) + 127) / 255;
        out |= v << shift;
    }
    dst = out;
}

// Reports a change for window targets; a bitmap is not on the screen, so painting it needs no
// notice.
void Finish(DrawTarget& t) {
    if (t.screen)
        ScreenChangedLocked();
}

} // namespace shell

namespace {

// The caller holds the lock and has checked the window or device context. The map owns the space,
// so it lives until its handle is erased.
PsHandle NewSpace(WindowHandle window, DcHandle dc) {
    auto ps = std::make_unique<PresentationSpace>();
    PsHandle handle = ps->handle = NewHandle();
    ps->window = window;
    ps->dc = dc;
    ps->fontPixels = DEFAULT_FONT_PIXELS;
    State().spaces[handle] = std::move(ps);
    return handle;
}

// Walks just the rectangles of the clip that overlap the request, so hidden pels cost nothing.
// Upper bounds are exclusive: {2, 3, 5, 4} paints x = 2, 3, 4 at y = 3. It writes pixels directly
// because full coverage needs no blending.
void FillRectLocked(PresentationSpace& ps, const Rect& rect, uint32_t pixel) {
    DrawTarget t;
    if (!ResolveTarget(ps, &t))
        return;
    Region area = t.clip;
    area.Intersect(rect);
    for (const Rect& r : area.Rects())
        for (int32_t y = r.yBottom; y < r.yTop; ++y)
            for (int32_t x = r.xLeft; x < r.xRight; ++x)
                if (!t.mask || t.mask->Test(x, y)) {
                    int32_t sx = x + t.originX, sy = y + t.originY;
                    if (t.surface->Contains(sx, sy))
                        t.surface->At(sx, sy) = pixel;
                }
    Finish(t);
}

// A one-pel line with both end points (Bresenham).
void LineLocked(PresentationSpace& ps, Point a, Point b, uint32_t pixel) {
    DrawTarget t;
    if (!ResolveTarget(ps, &t))
        return;
    // dy is kept negative so that one error term serves both axes and any direction. From (0,0) to
    // (3,1), dx = 3, dy = -1 and error starts at 2; the pels are (0,0), (1,0), (2,1), (3,1).
    int32_t dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
    int32_t sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
    int32_t error = dx + dy, x = a.x, y = a.y;
    for (;;) {
        Plot(t, x, y, pixel);
        // Testing after the plot includes the end point and makes a line of zero length paint one
        // pel.
        if (x == b.x && y == b.y)
            break;
        int32_t e2 = 2 * error;
        if (e2 >= dy) {
            error += dy;
            x += sx;
        }
        if (e2 <= dx) {
            error += dx;
            y += sy;
        }
    }
    Finish(t);
}

void StrokeLocked(PresentationSpace& ps, const Path& path, double width, uint32_t pixel) {
    DrawTarget t;
    if (!ResolveTarget(ps, &t))
        return;
    // Widths below 1 are drawn as 1. The small addition keeps pels at exactly half the width from
    // being lost to rounding. Width 3 gives 1.5, so a horizontal line at a whole y covers three
    // rows.
    double half = std::max(width, 1.0) / 2 + 1e-9;
    Rect bounds = t.clip.Bounds();
    // Each piece paints the pels near it; a pel near two pieces is painted
    // twice with the same colour.
    for (const SubPath& sub : path)
        for (const PathPiece& piece : sub.pieces) {
            // A path of a single piece limits the pels tested to the neighbourhood of that piece.
            // Its outline serves PathBounds alone, as DistanceToPath reads the pieces; hence two
            // opposite corners of the full circle are enough for an arc.
            Path one{SubPath{{piece}, {}, false}};
            if (piece.arc)
                one[0].outline = {
                    PointF{piece.centre.x - piece.radius, piece.centre.y - piece.radius},
                    PointF{piece.centre.x + piece.radius, piece.centre.y + piece.radius}};
            else
                one[0].outline = {piece.from, piece.to};
            Rect area = IntersectRects(PathBounds(one, half + 1), bounds);
            for (int32_t y = area.yBottom; y < area.yTop; ++y)
                for (int32_t x = area.xLeft; x < area.xRight; ++x)
                    if (DistanceToPath(one, PointF{double(x), double(y)}) <= half)
                        Plot(t, x, y, pixel);
        }
    Finish(t);
}

void FillPathLocked(PresentationSpace& ps, const Path& path, uint32_t pixel) {
    DrawTarget t;
    if (!ResolveTarget(ps, &t))
        return;
    // The margin of 1 keeps outline pels in the scan, which InsidePath accepts up to half a pel
    // away.
    Rect area = IntersectRects(PathBounds(path, 1), t.clip.Bounds());
    for (int32_t y = area.yBottom; y < area.yTop; ++y)
        for (int32_t x = area.xLeft; x < area.xRight; ++x)
            if (InsidePath(path, PointF{double(x), double(y)}))
                Plot(t, x, y, pixel);
    Finish(t);
}

// The path ready for use: the built one after EndPath (or while open).
Path TakePath(PresentationSpace& ps) {
    Path path = std::move(ps.path);
    ps.path.clear();
    ps.inPath = false;
    ps.pathDone = false;
    return path;
}

} // namespace

PsHandle GetPS(WindowHandle window) {
    auto lock = Lock();
    Window* w = FindWindow(window);
    if (!w)
        return 0;
    return NewSpace(window, 0);
}

// Erasing the space also drops its unfinished path and clipping. An unknown handle returns false.
bool ReleasePS(PsHandle ps) {
    auto lock = Lock();
    return State().spaces.erase(ps) > 0;
}

PsHandle BeginPaint(WindowHandle window, Rect* update) {
    auto lock = Lock();
    Window* w = FindWindow(window);
    if (!w)
        return 0;
    PsHandle handle = NewSpace(window, 0);
    PresentationSpace* ps = FindSpace(handle);
    ps->paint = true;
    // The update area must be copied before it is cleared; otherwise the space would have an empty
    // clip and nothing could be drawn.
    ps->paintArea = w->update;
    w->update.Clear();
    if (update)
        *update = ps->paintArea.Bounds();
    return handle;
}

// The window was already validated in BeginPaint, so releasing the space is enough.
bool EndPaint(PsHandle ps) {
    return ReleasePS(ps);
}

DcHandle OpenMemoryDC() {
    auto lock = Lock();
    DcHandle dc = NewHandle();
    // 0 marks a device context that has no presentation space yet.
    State().memoryDcs[dc] = 0;
    return dc;
}

bool CloseDC(DcHandle dc) {
    auto lock = Lock();
    return State().memoryDcs.erase(dc) > 0;
}

PsHandle CreatePS(DcHandle dc) {
    auto lock = Lock();
    auto it = State().memoryDcs.find(dc);
    if (it == State().memoryDcs.end())
        return 0;
    // NO_WINDOW is what makes ResolveTarget and SpaceArea use the bitmap of this space.
    return it->second = NewSpace(NO_WINDOW, dc);
}

bool DestroyPS(PsHandle ps) {
    return ReleasePS(ps);
}

bool SetBitmap(PsHandle handle, BitmapHandle bitmap) {
    auto lock = Lock();
    PresentationSpace* ps = FindSpace(handle);
    // Window spaces are refused, as their surface is the screen. Handle 0 skips the lookup because
    // it means no bitmap.
    if (!ps || ps->window != NO_WINDOW || (bitmap && !FindBitmap(bitmap)))
        return false;
    ps->bitmap = bitmap;
    return true;
}

bool SetColor(PsHandle handle, int32_t color) {
    auto lock = Lock();
    PresentationSpace* ps = FindSpace(handle);
    if (!ps)
        return false;
    // The index is stored as given and converted when something is drawn. A path therefore takes
    // the colour in force at StrokePath or FillPath, not the one set while it was built.
    ps->color = color;
    return true;
}

bool SetBackColor(PsHandle handle, int32_t color) {
    auto lock = Lock();
    PresentationSpace* ps = FindSpace(handle);
    if (!ps)
        return false;
    ps->backColor = color;
    return true;
}

int32_t QueryColor(PsHandle handle) {
    auto lock = Lock();
    PresentationSpace* ps = FindSpace(handle);
    return ps ? ps->color : COLOR_DEFAULT;
}

// Applies to StrokePath; LineTo and Box keep to one pel. 0 is accepted and StrokeLocked raises it
// to 1.
bool SetLineWidthGeometric(PsHandle handle, int32_t width) {
    auto lock = Lock();
    PresentationSpace* ps = FindSpace(handle);
    if (!ps || width < 0)
        return false;
    ps->lineWidth = width;
    return true;
}

bool FillRect(PsHandle handle, const Rect* rect, int32_t color) {
    auto lock = Lock();
    PresentationSpace* ps = FindSpace(handle);
    if (!ps || !rect)
        return false;
    // COLOR_DEFAULT means white here, since a fill acts as background, whereas PixelOfColor would
    // treat it as foreground.
    uint32_t pixel = color == COLOR_DEFAULT ? 0xFFFFFF : PixelOfColor(color);
    FillRectLocked(*ps, *rect, pixel);
    return true;
}

bool MoveTo(PsHandle handle, Point point) {
    auto lock = Lock();
    PresentationSpace* ps = FindSpace(handle);
    if (!ps)
        return false;
    ps->current = point;
    // A new figure starts here, so the next LineTo is not joined to the previous one.
    if (ps->inPath)
        ps->path.push_back(SubPath{});
    return true;
}

bool LineTo(PsHandle handle, Point point) {
    auto lock = Lock();
    PresentationSpace* ps = FindSpace(handle);
    if (!ps)
        return false;
    if (ps->inPath) {
        // After a Box the last figure is closed, and adding a line to it would change the box. The
        // line gets its own figure instead.
        if (ps->path.empty() || ps->path.back().closed)
            ps->path.push_back(SubPath{});
        AddLine(ps->path.back(), PointF{double(ps->current.x), double(ps->current.y)},
                PointF{double(point.x), double(point.y)});
    } else {
        LineLocked(*ps, ps->current, point, PixelOfColor(ps->color));
    }
    // The position advances even if the line was clipped away, so a chain of LineTo calls stays
    // connected.
    ps->current = point;
    return true;
}

// The smaller of rx and ry is used as a single radius for the four corners. The current position
// is left unchanged.
bool Box(PsHandle handle, Point corner, int32_t rx, int32_t ry) {
    auto lock = Lock();
    PresentationSpace* ps = FindSpace(handle);
    if (!ps)
        return false;
    SubPath box = BoxOutline(PointF{double(ps->current.x), double(ps->current.y)},
                             PointF{double(corner.x), double(corner.y)}, std::min(rx, ry));
    if (ps->inPath) {
        ps->path.push_back(std::move(box));
    } else if (std::min(rx, ry) <= 0) {
        // c and d are the two remaining corners. Neighbouring sides share a corner pel, which is
        // painted twice in the same colour.
        Point a = ps->current, b = corner, c{b.x, a.y}, d{a.x, b.y};
        uint32_t pixel = PixelOfColor(ps->color);
        LineLocked(*ps, a, c, pixel);
        LineLocked(*ps, c, b, pixel);
        LineLocked(*ps, b, d, pixel);
        LineLocked(*ps, d, a, pixel);
    } else {
        StrokeLocked(*ps, Path{std::move(box)}, 1, PixelOfColor(ps->color));
    }
    return true;
}

// Discards an earlier path that was built but not used.
bool BeginPath(PsHandle handle) {
    auto lock = Lock();
    PresentationSpace* ps = FindSpace(handle);
    if (!ps)
        return false;
    ps->path.clear();
    ps->inPath = true;
    ps->pathDone = false;
    return true;
}

// The path is kept until it is consumed, while later LineTo and Box calls draw directly again.
bool EndPath(PsHandle handle) {
    auto lock = Lock();
    PresentationSpace* ps = FindSpace(handle);
    if (!ps || !ps->inPath)
        return false;
    ps->inPath = false;
    ps->pathDone = true;
    return true;
}

bool StrokePath(PsHandle handle) {
    auto lock = Lock();
    PresentationSpace* ps = FindSpace(handle);
    if (!ps || (!ps->pathDone && !ps->inPath))
        return false;
    Path path = TakePath(*ps);
    StrokeLocked(*ps, path, ps->lineWidth, PixelOfColor(ps->color));
    return true;
}

bool FillPath(PsHandle handle) {
    auto lock = Lock();
    PresentationSpace* ps = FindSpace(handle);
    if (!ps || (!ps->pathDone && !ps->inPath))
        return false;
    Path path = TakePath(*ps);
    // InsidePath skips figures that are not closed. StrokePath leaves them open, so no closing
    // line is stroked.
    for (SubPath& sub : path)
        sub.closed = true; // a fill closes open figures
    FillPathLocked(*ps, path, PixelOfColor(ps->color));
    return true;
}

bool SetClipPath(PsHandle handle, uint32_t mode) {
    auto lock = Lock();
    PresentationSpace* ps = FindSpace(handle);
    if (!ps)
        return false;
    // Reset removes the mask but leaves a path under construction alone.
    if (mode == CLIP_PATH_RESET) {
        ps->hasClipMask = false;
        ps->clipMask = Mask{};
        return true;
    }
    if (mode != CLIP_PATH_INTERSECT || (!ps->pathDone && !ps->inPath))
        return false;
    Path path = TakePath(*ps);
    for (SubPath& sub : path)
        sub.closed = true;
    Mask mask;
    // The mask takes the size the space has at this moment. Path parts beyond that area are cut
    // off, and an empty path sets no pel.
    mask.Reset(SpaceArea(*ps));
    Rect area = IntersectRects(PathBounds(path, 1), mask.bounds);
    for (int32_t y = area.yBottom; y < area.yTop; ++y)
        for (int32_t x = area.xLeft; x < area.xRight; ++x)
            if (InsidePath(path, PointF{double(x), double(y)}))
                mask.Set(x, y, true);
    // Repeated calls narrow the clip: a pel must lie in the old mask and in the new path.
    if (ps->hasClipMask)
        mask.IntersectWith(ps->clipMask);
    ps->clipMask = std::move(mask);
    ps->hasClipMask = true;
    return true;
}

bool IntersectClipRect(PsHandle handle, const Rect* rect) {
    auto lock = Lock();
    PresentationSpace* ps = FindSpace(handle);
    if (!ps || !rect)
        return false;
    // The flag decides whether the stored rectangle counts, so the first call after a reset
    // replaces it. {0, 0, 10, 10} followed by {5, 5, 20, 20} leaves {5, 5, 10, 10}.
    ps->clipRect = ps->hasClipRect ? IntersectRects(ps->clipRect, *rect) : *rect;
    ps->hasClipRect = true;
    return true;
}

bool ResetClipRect(PsHandle handle) {
    auto lock = Lock();
    PresentationSpace* ps = FindSpace(handle);
    if (!ps)
        return false;
    ps->hasClipRect = false;
    return true;
}

bool DrawBitmap(PsHandle handle, BitmapHandle bitmap, Point at) {
    auto lock = Lock();
    PresentationSpace* ps = FindSpace(handle);
    Surface* b = FindBitmap(bitmap);
    if (!ps || !b)
        return false;
    DrawTarget t;
    // Nothing visible to paint still counts as success; false is kept for bad handles and for
    // drawing a bitmap into itself.
    if (!ResolveTarget(*ps, &t))
        return true;
    if (t.surface == b)
        return false; // drawing a bitmap into itself
    for (int32_t y = 0; y < b->height; ++y)
        for (int32_t x = 0; x < b->width; ++x) {
            uint32_t pixel = b->At(x, y);
            // The comparison must use the full 32 bits. Once the top byte is masked off, a
            // transparent pixel would equal black.
            if (pixel != TRANSPARENT_PIXEL)
                Plot(t, at.x + x, at.y + y, pixel & 0xFFFFFF);
        }
    Finish(t);
    return true;
}

BitmapHandle CreateBitmap(int32_t width, int32_t height, const uint32_t* pixels) {
    // The limit keeps the pixel count at or below 16384 x 16384 = 268435456. When given, pixels
    // must hold width x height entries.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
        return 0;
    auto lock = Lock();
    auto surface = std::make_unique<Surface>();
    surface->Resize(width, height, 0xFFFFFF);
    if (pixels)
        std::copy(pixels, pixels + size_t(width) * size_t(height), surface->pixels.begin());
    BitmapHandle handle = NewHandle();
    State().bitmaps[handle] = std::move(surface);
    return handle;
}

bool DeleteBitmap(BitmapHandle bitmap) {
    auto lock = Lock();
    auto& s = State();
    // System bitmaps are shared by the shell, so deleting one is refused.
    for (auto& [id, handle] : s.systemBitmaps)
        if (handle == bitmap)
            return false;
    // Spaces refer to the bitmap by handle, so it is deselected from them before its surface is
    // destroyed.
    for (auto& [h, ps] : s.spaces)
        if (ps->bitmap == bitmap)
            ps->bitmap = 0;
    return s.bitmaps.erase(bitmap) > 0;
}

bool QueryBitmapSize(BitmapHandle bitmap, int32_t* width, int32_t* height) {
    auto lock = Lock();
    Surface* b = FindBitmap(bitmap);
    if (!b)
        return false;
    if (width)
        *width = b->width;
    if (height)
        *height = b->height;
    return true;
}

bool QueryBitmapPixels(BitmapHandle bitmap, uint32_t* pixels, int32_t capacity) {
    auto lock = Lock();
    Surface* b = FindBitmap(bitmap);
    if (!b || !pixels || size_t(capacity) < b->pixels.size())
        return false;
    std::copy(b->pixels.begin(), b->pixels.end(), pixels);
    return true;
}

} // namespace qrx
