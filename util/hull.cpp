// The convex hull, built clockwise as four chains between the extreme points. A chain appends its
// end but not its start, and leaves the points on its inner side as candidates for the next.
#include <algorithm>
#include <array>

#include "util/line_lanes.h"
#include "util/polygon.h"

namespace zeq {
namespace {

using point_span = std::span<polygon_point>;

constexpr u64 max_fast_vertices = 8;

struct hull_builder {
    point_span candidates;  // these two in full mode only
    point_span scratch;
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

// Of the candidates, and of the scratch list.
u64 list_size(u64 points, hull_mode mode) {
    return mode == hull_mode::full ? points : 0;
}

u64 work_size(u64 points, hull_mode mode) {
    return 2 * list_size(points, mode) + vertex_capacity(points, mode);
}

// The chains that have a length, in their order.
struct chain_list {
    static constexpr size_t capacity = 4;
    std::array<polygon_point, capacity> from{};
    std::array<polygon_point, capacity> to{};
    size_t count = 0;
};

chain_list chains_between(const polygon_extremes& extremes) {
    const std::array corners{extremes.min_x, extremes.max_y, extremes.max_x, extremes.min_y,
                             extremes.min_x};
    chain_list chains;
    for (size_t i = 0; i + 1 < corners.size(); ++i) {
        if (corners[i].x == corners[i + 1].x && corners[i].y == corners[i + 1].y) continue;
        chains.from[chains.count] = corners[i];
        chains.to[chains.count++] = corners[i + 1];
    }
    return chains;
}

struct split_points {
    point_span outside;
    point_span remaining;
    polygon_point farthest;  // the first of those that lie farthest outside
};

// Reorders `points` into those outside the line and the others, each in their old order.
split_points split_at(hull_builder& hull, point_span points, polygon_point from, polygon_point to,
                      bool keep_on_line) {
    size_t outside = 0;
    size_t remaining = 0;
    polygon_point farthest;
    float farthest_side = 0;
    for (const polygon_point point : points) {
        const float side = cross_value(from, to, point);
        if (side > farthest_side) {
            farthest = point;
            farthest_side = side;
        }
        if (side > 0) points[outside++] = point;
        if (side < 0 || (keep_on_line && side == 0)) hull.scratch[remaining++] = point;
    }
    std::ranges::copy(hull.scratch.first(remaining), points.subspan(outside).begin());
    return {points.first(outside), points.subspan(outside, remaining), farthest};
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

void append_full_hull(hull_builder& hull, std::span<const polygon_point> points,
                      const chain_list& chains) {
    point_span remaining;
    for (size_t chain = 0; chain < chains.count; ++chain) {
        if (remaining.empty()) {
            remaining = hull.candidates;
            std::ranges::copy(points, remaining.begin());
        }
        // A point on this chain's line can still be a corner of a later chain.
        remaining = quick_hull(hull, remaining, chains.from[chain], chains.to[chain], true);
    }
}

// Bit i of `chain_bits` stands for lane i of `sides`.
bool is_inside_all(float_lanes sides, u32 chain_bits) {
    return (lane_bits(sides < 0) & chain_bits) == chain_bits;
}

// For each chain, the bits of the earlier ones that its candidates lie inside of. After a chain
// that leaves none, all points are candidates again.
std::array<u32, lane_count> candidate_conditions(std::span<const polygon_point> points,
                                                 const line_lanes& lines, size_t chain_count) {
    std::array<u32, lane_count> conditions{};
    for (size_t chain = 0; chain + 1 < chain_count; ++chain) {
        const u32 so_far = conditions[chain] | 1u << chain;
        const auto remains = [&](polygon_point point) {
            return is_inside_all(cross_values(lines, point), so_far);
        };
        if (std::ranges::any_of(points, remains)) conditions[chain + 1] = so_far;
    }
    return conditions;
}

// Gives each chain at most one vertex between its ends. The chains share one pass, a lane each, in
// which only a point that beats the farthest so far is looked at more closely.
void quick_hullL_fast(hull_builder& hull, std::span<const polygon_point> points,
                      const chain_list& chains) {
    static_assert(chain_list::capacity == lane_count);
    line_lanes lines;
    for (size_t chain = 0; chain < chains.count; ++chain)
        set_lane(lines, chain, chains.from[chain], chains.to[chain]);
    const std::array conditions = candidate_conditions(points, lines, chains.count);

    std::array<polygon_point, lane_count> farthest{};
    float_lanes farthest_sides{};
    for (const polygon_point& point : points) {
        const float_lanes sides = cross_values(lines, point);
        if (lane_bits(sides > farthest_sides) == 0) continue;
        for (size_t chain = 0; chain < lane_count; ++chain) {
            if (sides[chain] > farthest_sides[chain] && is_inside_all(sides, conditions[chain])) {
                farthest[chain] = point;
                farthest_sides[chain] = sides[chain];
            }
        }
    }
    for (size_t chain = 0; chain < chains.count; ++chain) {
        if (farthest_sides[chain] > 0) hull.append(farthest[chain]);
        hull.append(chains.to[chain]);
    }
}

std::span<const polygon_point> hull_vertices(std::span<const polygon_point> points, point_span work,
                                             hull_mode mode) {
    const polygon_extremes extremes = get_polygon_extrama_points(points);
    const bool has_area =
        extremes.min_x.x < extremes.max_x.x && extremes.min_y.y < extremes.max_y.y;
    if (!has_area) return {};

    const auto list = static_cast<size_t>(list_size(points.size(), mode));
    const auto capacity = static_cast<size_t>(vertex_capacity(points.size(), mode));
    hull_builder hull{work.first(list), work.subspan(list, list), work.subspan(2 * list, capacity)};

    const chain_list chains = chains_between(extremes);
    switch (mode) {
        case hull_mode::full:
            append_full_hull(hull, points, chains);
            break;
        case hull_mode::fast:
            quick_hullL_fast(hull, points, chains);
            break;
        case hull_mode::extremes:
            for (size_t chain = 0; chain < chains.count; ++chain) hull.append(chains.to[chain]);
            break;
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
