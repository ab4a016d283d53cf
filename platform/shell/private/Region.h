#pragma once
// A set of pels as disjoint rectangles. Internal to the shell; small
// regions only (a window's visible part, an update area).

#include "platform/shell/Types.h"

#include <vector>

namespace qrx::shell {

bool RectEmpty(const Rect& r);
Rect IntersectRects(const Rect& a, const Rect& b);
Rect UnionRects(const Rect& a, const Rect& b); // the bounding box
Rect OffsetRect(const Rect& r, int32_t dx, int32_t dy);
bool PointInRect(const Rect& r, int32_t x, int32_t y);

class Region {
  public:
    Region() = default;
    explicit Region(const Rect& r);

    bool Empty() const { return rects_.empty(); }
    const std::vector<Rect>& Rects() const { return rects_; }
    Rect Bounds() const;
    bool Contains(int32_t x, int32_t y) const;

    void Clear() { rects_.clear(); }
    void Add(const Rect& r); // union
    void Subtract(const Rect& r);
    void Intersect(const Rect& r);
    void Intersect(const Region& other);
    void Offset(int32_t dx, int32_t dy);

  private:
    std::vector<Rect> rects_; // disjoint, none empty
};

} // namespace qrx::shell
