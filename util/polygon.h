// Plane geometry in single precision, for the plane of chromaticities.
//
// Convex polygons run clockwise when y points up: the outside lies to the left of every edge, so
// normals point outwards, and signed distances outside and the area are positive.
#pragma once

#include <oq_types.h>

#include <span>

#include "base/block.h"

namespace zeq {

struct polygon_point {
    float x = 0;
    float y = 0;
    u32 tag = 0;  // the caller's; carried along and never read
};

struct polygon_directed_edge {
    polygon_point p0;
    polygon_point p1;
    float nx = 0;  // unit normal, pointing to the left
    float ny = 0;
    float c = 0;  // nx * x + ny * y + c is the signed distance from the line
    float length = 0;
    float x_min = 0;  // bounding box, slightly widened
    float x_max = 0;
    float y_min = 0;
    float y_max = 0;
};

struct polygon {
    std::span<polygon_directed_edge> edges;  // from vertex i to i + 1; empty when built without
    std::span<polygon_point> vertices;       // `count` + 1: the last repeats the first
    i32 count = 0;
    bool external_storage = false;  // it lives in its owner's block

    // The storage behind the spans above, and the work area of a hull.
    std::span<polygon_directed_edge> edge_room;
    std::span<polygon_point> vertex_room;
    std::span<polygon_point> work;
};

enum class with_edges : bool { no, yes };

enum class hull_mode : u32 {
    full = 0,
    fast = 1,      // the four extreme points and at most one vertex between each two
    extremes = 2,  // the four extreme points
};

// An empty polygon in its owner's block, which can be rebuilt there any number of times from up to
// `max_points` points, by `create_polygon` or by `create_convex_polygon` respectively.
polygon take_polygon(block_carver& block, u64 max_points, with_edges edges);
polygon take_convex_polygon(block_carver& block, u64 max_points, with_edges edges, hull_mode mode);

// The polygon through `points`, in `storage` or else in an allocation of its own. With edges, a
// point that equals the next one is dropped. Null for fewer than three points, or without room.
// When fewer than three edges remain, an own polygon is null and one in `storage` is not valid.
polygon* create_polygon(std::span<const polygon_point> points, with_edges edges,
                        polygon* storage = nullptr);

// The same for the convex hull of `points`; null when that has fewer than three vertices.
polygon* create_convex_polygon(std::span<const polygon_point> points, with_edges edges,
                               polygon* storage, hull_mode mode);

// Frees a polygon that has its own allocation; any other, and null, is left alone.
void destroy_polygon(polygon* shape);

bool is_polygon_valid(const polygon* shape);
float area_convex_polygon(const polygon* shape);

// For equal points: `oq_status_bad_argument`, and an edge that is zero but for its points.
oq_status initialize_directed_edge(polygon_point p0, polygon_point p1, polygon_directed_edge& edge);

// Positive when `point` lies to the left of the line from `from` to `to`; not normalised.
inline float cross_value(polygon_point from, polygon_point to, polygon_point point) {
    return (point.y - from.y) * (to.x - from.x) - (point.x - from.x) * (to.y - from.y);
}

// A point moved onto an edge or a polygon.
struct shifted_point {
    polygon_point point;
    float distance = 0;
    bool inside = false;
};

// The foot of the perpendicular with the signed distance; `inside` when it lies between the ends.
shifted_point get_point_projection_edge(const polygon_directed_edge& edge, polygon_point point);

// What becomes of a projection that misses its edge: whether the next edge is tried from there.
enum class missed_projection : bool { discarded, kept };

// The nearest point of a convex polygon, which must have edges. A point inside or on the boundary
// stays, and has no distance.
shifted_point shift_point_to_convex_polygon(
    const polygon& shape, polygon_point point,
    missed_projection missed = missed_projection::discarded);

// The sine of the angle from `a` to `b`.
float normalized_cross_product_2D(const polygon_directed_edge& a, const polygon_directed_edge& b);

// Where the two lines meet. Not finite when they are parallel or `a` is horizontal.
polygon_point intersect_2lines_edges(const polygon_directed_edge& a,
                                     const polygon_directed_edge& b);

// Of equal points the first counts.
struct polygon_extremes {
    static constexpr float far = 1e20f;
    polygon_point max_y{-far, -far};
    polygon_point max_x{-far, -far};
    polygon_point min_y{far, far};
    polygon_point min_x{far, far};
};

polygon_extremes get_polygon_extrama_points(std::span<const polygon_point> points);

}  // namespace zeq
