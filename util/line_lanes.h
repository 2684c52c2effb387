// Four directed lines at a time, for testing many points against them.
#pragma once

#include "util/lanes.h"
#include "util/polygon.h"

namespace zeq {

struct line_lanes {
    float_lanes x{};  // where they start
    float_lanes y{};
    float_lanes dx{};
    float_lanes dy{};
};

inline void set_lane(line_lanes& lines, size_t lane, polygon_point from, polygon_point to) {
    lines.x[lane] = from.x;
    lines.y[lane] = from.y;
    lines.dx[lane] = to.x - from.x;
    lines.dy[lane] = to.y - from.y;
}

// The `cross_value` of each lane's point and line.
inline float_lanes cross_values(const line_lanes& lines, float_lanes x, float_lanes y) {
    return lines.dx * (y - lines.y) - lines.dy * (x - lines.x);
}

inline float_lanes cross_values(const line_lanes& lines, polygon_point point) {
    return cross_values(lines, all_lanes(point.x), all_lanes(point.y));
}

}  // namespace zeq
