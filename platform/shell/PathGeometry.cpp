/*
 * Measures paths for stroking, filling and clipping. A figure is stored twice: as exact pieces
 * (segments and arcs), used for distances, and as an outline of points, used for the inside test
 * and the bounds. AddLine and BoxOutline fill both, and code that builds a figure another way must
 * keep them in step. DistanceToPath, InsidePath and PathBounds then answer questions about a
 * finished path without changing it.
 */
#include "platform/shell/private/PathGeometry.h"

#include <algorithm>
#include <cmath>

namespace qrx::shell {

namespace {

constexpr double kPi = 3.14159265358979323846;

double Distance(PointF a, PointF b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Projects p onto the line and clamps to the ends. For (0,0)-(10,0) and p = (13,4), t is 1.3,
// clamped to 1, and the distance is 5.
double DistanceToSegment(PointF p, PointF a, PointF b) {
    double dx = b.x - a.x, dy = b.y - a.y;
    double length2 = dx * dx + dy * dy;
    // A segment of zero length is a point; dividing by length2 would fail.
    if (length2 == 0)
        return Distance(p, a);
    double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0);
    return Distance(p, PointF{a.x + t * dx, a.y + t * dy});
}

PointF ArcPoint(const PathPiece& arc, double angle) {
    return PointF{arc.centre.x + arc.radius * std::cos(angle),
                  arc.centre.y + arc.radius * std::sin(angle)};
}

double DistanceToArc(PointF p, const PathPiece& arc) {
    // The angle is taken relative to the arc's start and brought into 0 to 2 pi, so it compares
    // directly with sweep. Within the sweep the radial distance applies, beyond it the nearer end
    // point.
    double angle = std::atan2(p.y - arc.centre.y, p.x - arc.centre.x) - arc.start;
    while (angle < 0)
        angle += 2 * kPi;
    while (angle >= 2 * kPi)
        angle -= 2 * kPi;
    if (angle <= arc.sweep)
        return std::fabs(Distance(p, arc.centre) - arc.radius);
    return std::min(Distance(p, ArcPoint(arc, arc.start)),
                    Distance(p, ArcPoint(arc, arc.start + arc.sweep)));
}

void AddArc(SubPath& path, PointF centre, double r, double start) {
    PathPiece piece;
    piece.arc = true;
    piece.centre = centre;
    piece.radius = r;
    piece.start = start;
    piece.sweep = kPi / 2;
    path.pieces.push_back(piece);
    constexpr int kSamples = 16;
    // The first sample may repeat the last outline point. Such an edge has no height, so it does
    // not affect the crossing test.
    for (int i = 0; i <= kSamples; ++i)
        path.outline.push_back(ArcPoint(piece, start + piece.sweep * i / kSamples));
}

} // namespace

void AddLine(SubPath& path, PointF from, PointF to) {
    PathPiece piece;
    piece.from = from;
    piece.to = to;
    path.pieces.push_back(piece);
    // The start point is stored for the first line alone, so a following line must begin where the
    // figure last ended.
    if (path.outline.empty())
        path.outline.push_back(from);
    path.outline.push_back(to);
}

SubPath BoxOutline(PointF a, PointF b, double r) {
    double x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x);
    double y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
    // The radius is limited to half the shorter side: a 10 x 4 box with r = 5 gets r = 2. The
    // short sides then shrink to points.
    r = std::clamp(r, 0.0, std::min(x1 - x0, y1 - y0) / 2);
    SubPath path;
    path.closed = true;
    if (r <= 0) {
        AddLine(path, {x0, y0}, {x1, y0});
        AddLine(path, {x1, y0}, {x1, y1});
        AddLine(path, {x1, y1}, {x0, y1});
        AddLine(path, {x0, y1}, {x0, y0});
        return path;
    }
    AddLine(path, {x0 + r, y0}, {x1 - r, y0});
    AddArc(path, {x1 - r, y0 + r}, r, -kPi / 2);
    AddLine(path, {x1, y0 + r}, {x1, y1 - r});
    AddArc(path, {x1 - r, y1 - r}, r, 0);
    AddLine(path, {x1 - r, y1}, {x0 + r, y1});
    AddArc(path, {x0 + r, y1 - r}, r, kPi / 2);
    AddLine(path, {x0, y1 - r}, {x0, y0 + r});
    AddArc(path, {x0 + r, y0 + r}, r, kPi);
    return path;
}

double DistanceToPath(const Path& path, PointF p) {
    // An empty path keeps this huge distance, so no pel counts as near it.
    double best = 1e300;
    for (const SubPath& sub : path)
        for (const PathPiece& piece : sub.pieces)
            best = std::min(best, piece.arc ? DistanceToArc(p, piece)
                                            : DistanceToSegment(p, piece.from, piece.to));
    return best;
}

// Even-odd rule over the closed figures together: a box inside another box leaves a hole.
bool InsidePath(const Path& path, PointF p) {
    bool inside = false;
    for (const SubPath& sub : path) {
        if (!sub.closed || sub.outline.size() < 3)
            continue;
        const auto& o = sub.outline;
        for (size_t i = 0, j = o.size() - 1; i < o.size(); j = i++) {
            // One strict comparison for both ends counts a shared vertex once. It also means the
            // two y values differ, so the division below is valid.
            bool crosses = (o[i].y > p.y) != (o[j].y > p.y);
            if (crosses && p.x < (o[j].x - o[i].x) * (p.y - o[i].y) / (o[j].y - o[i].y) + o[i].x)
                inside = !inside;
        }
    }
    // Pels on the outline (within half a pel of it) count as inside too.
    return inside || DistanceToPath(path, p) <= 0.5;
}

Rect PathBounds(const Path& path, double margin) {
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (const SubPath& sub : path)
        for (const PointF& q : sub.outline) {
            x0 = std::min(x0, q.x);
            y0 = std::min(y0, q.y);
            x1 = std::max(x1, q.x);
            y1 = std::max(y1, q.y);
        }
    if (x0 > x1)
        return Rect{};
    // The upper edges are exclusive, hence the extra 1. A line (2,3)-(5,3) with margin 1 gives {1,
    // 2, 7, 5}.
    return Rect{int32_t(std::floor(x0 - margin)), int32_t(std::floor(y0 - margin)),
                int32_t(std::ceil(x1 + margin)) + 1, int32_t(std::ceil(y1 + margin)) + 1};
}

} // namespace qrx::shell
