#pragma once
// Path outlines made of straight and circular pieces, measured exactly, so
// strokes and clip paths come out the same on every host. Internal.

#include "platform/shell/private/Region.h"
#include "platform/shell/private/Surface.h"

#include <vector>

namespace qrx::shell {

struct PathPiece {
    bool arc = false;
    PointF from, to; // a line
    PointF centre;   // an arc, counter-clockwise from start to start + sweep
    double radius = 0;
    double start = 0; // radians
    double sweep = 0;
};

struct SubPath {
    std::vector<PathPiece> pieces;
    std::vector<PointF> outline; // sampled, for inside tests
    bool closed = false;
};

using Path = std::vector<SubPath>;

// A box from corner a to corner b (both on the outline) with corner radius r.
SubPath BoxOutline(PointF a, PointF b, double r);
void AddLine(SubPath& path, PointF from, PointF to);

// The distance from p to the nearest point of the path's outline.
double DistanceToPath(const Path& path, PointF p);
// Inside a closed piece of the path (even-odd), or within half a pel of
// its outline.
bool InsidePath(const Path& path, PointF p);
// The bounding box of the path's pels, widened by `margin`.
Rect PathBounds(const Path& path, double margin);

} // namespace qrx::shell
