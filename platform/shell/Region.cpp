/*
 * Keeps an area as a list of non-empty rectangles that do not overlap, and does the rectangle
 * arithmetic for it. Rectangles include their left and bottom edges but not the right and top
 * ones, with y growing upwards, so neighbours can share an edge without sharing a pixel.
 * Subtraction does the main work: adding a rectangle cuts away what is already covered and stores
 * the rest. Pieces are not merged again, so the list can grow longer than the shape needs.
 */
#include "platform/shell/private/Region.h"

#include <algorithm>

namespace qrx::shell {

bool RectEmpty(const Rect& r) {
    return r.xRight <= r.xLeft || r.yTop <= r.yBottom;
}

Rect IntersectRects(const Rect& a, const Rect& b) {
    Rect r{std::max(a.xLeft, b.xLeft), std::max(a.yBottom, b.yBottom), std::min(a.xRight, b.xRight),
           std::min(a.yTop, b.yTop)};
    // Turns rectangles that miss or merely touch each other into one empty value: x ranges 0 to 5
    // and 5 to 10 have nothing in common.
    if (RectEmpty(r))
        return Rect{};
    return r;
}

Rect UnionRects(const Rect& a, const Rect& b) {
    // An empty input is skipped so that its coordinates cannot stretch the result; Bounds relies
    // on this when it starts from an empty rectangle.
    if (RectEmpty(a))
        return b;
    if (RectEmpty(b))
        return a;
    return Rect{std::min(a.xLeft, b.xLeft), std::min(a.yBottom, b.yBottom),
                std::max(a.xRight, b.xRight), std::max(a.yTop, b.yTop)};
}

Rect OffsetRect(const Rect& r, int32_t dx, int32_t dy) {
    return Rect{r.xLeft + dx, r.yBottom + dy, r.xRight + dx, r.yTop + dy};
}

bool PointInRect(const Rect& r, int32_t x, int32_t y) {
    return x >= r.xLeft && x < r.xRight && y >= r.yBottom && y < r.yTop;
}

Region::Region(const Rect& r) {
    if (!RectEmpty(r))
        rects_.push_back(r);
}

Rect Region::Bounds() const {
    Rect b{};
    for (const Rect& r : rects_)
        b = UnionRects(b, r);
    return b;
}

bool Region::Contains(int32_t x, int32_t y) const {
    for (const Rect& r : rects_)
        if (PointInRect(r, x, y))
            return true;
    return false;
}

void Region::Add(const Rect& r) {
    if (RectEmpty(r))
        return;
    // Keep the rectangles disjoint: add only the parts not yet covered.
    std::vector<Rect> pieces{r};
    for (const Rect& have : rects_) {
        std::vector<Rect> next;
        for (const Rect& p : pieces) {
            // Each piece is cut in a temporary region, which leaves rects_ unchanged while it is
            // being walked.
            Region rest(p);
            rest.Subtract(have);
            next.insert(next.end(), rest.rects_.begin(), rest.rects_.end());
        }
        pieces.swap(next);
        if (pieces.empty())
            return;
    }
    rects_.insert(rects_.end(), pieces.begin(), pieces.end());
}

void Region::Subtract(const Rect& s) {
    if (RectEmpty(s))
        return;
    std::vector<Rect> out;
    out.reserve(rects_.size() + 4);
    // Taking {3, 3, 6, 6} from {0, 0, 10, 10} leaves {0, 0, 10, 3}, {0, 6, 10, 10}, {0, 3, 3, 6}
    // and {6, 3, 10, 6}: 30 + 40 + 9 + 12 = 91 pixels, which is 100 less the 9 removed.
    for (const Rect& r : rects_) {
        Rect i = IntersectRects(r, s);
        if (RectEmpty(i)) {
            out.push_back(r);
            continue;
        }
        // Up to four pieces: below, above, left and right of the overlap.
        if (r.yBottom < i.yBottom)
            out.push_back(Rect{r.xLeft, r.yBottom, r.xRight, i.yBottom});
        if (i.yTop < r.yTop)
            out.push_back(Rect{r.xLeft, i.yTop, r.xRight, r.yTop});
        if (r.xLeft < i.xLeft)
            out.push_back(Rect{r.xLeft, i.yBottom, i.xLeft, i.yTop});
        if (i.xRight < r.xRight)
            out.push_back(Rect{i.xRight, i.yBottom, r.xRight, i.yTop});
    }
    rects_.swap(out);
}

void Region::Intersect(const Rect& c) {
    std::vector<Rect> out;
    for (const Rect& r : rects_) {
        Rect i = IntersectRects(r, c);
        if (!RectEmpty(i))
            out.push_back(i);
    }
    rects_.swap(out);
}

void Region::Intersect(const Region& other) {
    std::vector<Rect> out;
    // Both lists are free of overlaps, so the pairwise intersections are too and can be stored
    // without going through Add.
    for (const Rect& r : rects_)
        for (const Rect& o : other.rects_) {
            Rect i = IntersectRects(r, o);
            if (!RectEmpty(i))
                out.push_back(i);
        }
    rects_.swap(out);
}

void Region::Offset(int32_t dx, int32_t dy) {
    for (Rect& r : rects_)
        r = OffsetRect(r, dx, dy);
}

} // namespace qrx::shell
