// The convex hull, built clockwise as four chains between the extreme points. A chain appends its
// end but not its start, and leaves the points on its inner side as candidates for the next.
#include <algorithm>
#include <array>

#include "util/polygon.h"

namespace zeq {
namespace {

using point_span = std::span<polygon_point>;

constexpr u64 max_fast_vertices = 8;

struct hull_builder {
    point_span candidates;
    point_span scratch;  // full mode only
    point_span vertices;
    size_t count = 0;

    // Rounding can make a point look like a corner twice; the room is never exceeded for that.
    void append(polygon_point vertex) {
        if (count < vertices.size()) vertices[count++] = vertex;
    }
};

u64 vertex_capacity(u64 points, hull_mode mode) {
    return mode == hull_mode::full ? points : std::min(points, max_fast_vertices);
}

u64 scratch_size(u64 points, hull_mode mode) {
    return mode == hull_mode::full ? points : 0;
}

u64 work_size(u64 points, hull_mode mode) {
    return points + scratch_size(points, mode) + vertex_capacity(points, mode);
}

// The first of the points that lie farthest outside a line.
struct farthest_outside {
    polygon_point point;
    float side = 0;  // above 0 once there is such a point

    void consider(polygon_point candidate, float candidate_side) {
        if (candidate_side > side) *this = {candidate, candidate_side};
    }
};

struct split_points {
    point_span outside;
    point_span remaining;
    polygon_point farthest;
};

// Reorders `points` into those outside the line and the others, each in their old order.
split_points split_at(hull_builder& hull, point_span points, polygon_point from, polygon_point to,
                      bool keep_on_line) {
    size_t outside = 0;
    size_t remaining = 0;
    farthest_outside farthest;
    for (const polygon_point point : points) {
        const float side = cross_value(from, to, point);
        farthest.consider(point, side);
        if (side > 0) points[outside++] = point;
        if (side < 0 || (keep_on_line && side == 0)) hull.scratch[remaining++] = point;
    }
    std::ranges::copy(hull.scratch.first(remaining), points.subspan(outside).begin());
    return {points.first(outside), points.subspan(outside, remaining), farthest.point};
}

// Appends the hull from `from` to `to`, and returns the points that lie on the inner side.
point_span quick_hull(hull_builder& hull, point_span points, polygon_point from, polygon_point to,
                      bool keep_on_line = false) {
    const split_points split = split_at(hull, points, from, to, keep_on_line);
    if (split.outside.empty()) {
        hull.append(to);
    } else {
        const point_span second_half = quick_hull(hull, split.outside, from, split.farthest);
        quick_hull(hull, second_half, split.farthest, to);
    }
    return split.remaining;
}

// The same with at most one vertex in between. `points` may be the builder's own candidates.
point_span quick_hullL_fast(hull_builder& hull, std::span<const polygon_point> points,
                            polygon_point from, polygon_point to) {
    size_t remaining = 0;
    farthest_outside farthest;
    for (const polygon_point point : points) {
        const float side = cross_value(from, to, point);
        farthest.consider(point, side);
        // Stored first and kept afterwards: which side a cell is on cannot be predicted.
        hull.candidates[remaining] = point;
        remaining += side < 0 ? 1 : 0;
    }
    if (farthest.side > 0) hull.append(farthest.point);
    hull.append(to);
    return hull.candidates.first(remaining);
}

std::span<const polygon_point> hull_vertices(std::span<const polygon_point> points, point_span work,
                                             hull_mode mode) {
    const polygon_extremes extremes = get_polygon_extrama_points(points);
    const bool has_area =
        extremes.min_x.x < extremes.max_x.x && extremes.min_y.y < extremes.max_y.y;
    if (!has_area) return {};

    const size_t count = points.size();
    const auto scratch = static_cast<size_t>(scratch_size(count, mode));
    hull_builder hull{
        work.first(count), work.subspan(count, scratch),
        work.subspan(count + scratch, static_cast<size_t>(vertex_capacity(count, mode)))};

    const std::array corners{extremes.min_x, extremes.max_y, extremes.max_x, extremes.min_y,
                             extremes.min_x};
    point_span remaining;
    for (size_t i = 0; i + 1 < corners.size(); ++i) {
        const polygon_point from = corners[i];
        const polygon_point to = corners[i + 1];
        if (from.x == to.x && from.y == to.y) continue;
        switch (mode) {
            case hull_mode::full:
                if (remaining.empty()) {
                    remaining = hull.candidates;
                    std::ranges::copy(points, remaining.begin());
                }
                // A point on this chain's line can still be a corner of a later chain.
                remaining = quick_hull(hull, remaining, from, to, true);
                break;
            case hull_mode::fast:
                remaining =
                    quick_hullL_fast(hull, remaining.empty() ? points : remaining, from, to);
                break;
            case hull_mode::extremes:
                hull.append(to);
                break;
        }
    }
    return hull.vertices.first(hull.count);
}

}  // namespace

polygon take_convex_polygon(block_carver& block, u64 max_points, with_edges edges, hull_mode mode) {
    polygon shape = take_polygon(block, vertex_capacity(max_points, mode), edges);
    shape.work = block.take<polygon_point>(work_size(max_points, mode));
    return shape;
}

polygon* create_convex_polygon(std::span<const polygon_point> points, with_edges edges,
                               polygon* storage, hull_mode mode) {
    if (points.size() < 3) return nullptr;
    const u64 needed = work_size(points.size(), mode);
    point_span work = storage != nullptr ? storage->work : array_create<polygon_point>(needed);
    if (work.size() < needed) return nullptr;

    polygon* const shape = create_polygon(hull_vertices(points, work, mode), edges, storage);
    if (storage == nullptr) array_destroy(work);
    return shape;
}

}  // namespace zeq
