/*
 * Builds closed rings of vertices, with or without precomputed edges, and answers geometric
 * questions about them. A ring is written into room that either belongs to the caller's block or
 * is allocated with the polygon, and a flag set at that time decides whether destroying it frees
 * anything. Each edge stores its normal, offset and widened box, from which projections and line
 * intersections are computed. Moving a point onto a polygon relies on these edges and on the
 * clockwise order, while the area needs the vertices alone.
 */
#include "util/polygon.h"

#include <algorithm>
#include <cmath>

namespace zeq {
namespace {

// How far a point may lie beyond a boundary and still count as on it.
constexpr float tolerance = 1e-6f;

// The cross product is the distance times the edge's length, so the slack in distance depends on
// the edge: 1e-5 for a length of 0.1.
bool is_outside(const polygon_directed_edge& edge, polygon_point point) {
    return cross_value(edge.p0, edge.p1, point) > tolerance;
}

float squared_distance(polygon_point a, polygon_point b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// Returns the number of vertices.
size_t fill_ring(polygon& shape, std::span<const polygon_point> points, with_edges edges) {
    // `count` moves on only when a point is kept, so a dropped point's slot is overwritten by the
    // next one. Points A, A, B, C leave A, B, C; a last point equal to the first is dropped too,
    // as its successor wraps around.
    size_t count = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        shape.vertex_room[count] = points[i];
        const polygon_point next = points[(i + 1) % points.size()];
        if (edges == with_edges::no ||
            initialize_directed_edge(points[i], next, shape.edge_room[count]) == oq_status_ok) {
            ++count;
        }
    }
    // `count` can equal the number of points, which is why the vertex room needs one slot more.
    shape.vertex_room[count] = shape.vertex_room[0];
    return count;
}

}  // namespace

oq_status initialize_directed_edge(polygon_point p0, polygon_point p1,
                                   polygon_directed_edge& edge) {
    edge = {.p0 = p0, .p1 = p1};
    const float dx = p1.x - p0.x;
    const float dy = p1.y - p0.y;
    if (dx == 0 && dy == 0) return oq_status_bad_argument;

    edge.length = std::sqrt(dy * dy + dx * dx);
    const float inverse_length = 1.0f / edge.length;
    edge.nx = -dy * inverse_length;
    edge.ny = dx * inverse_length;
    // This makes the signed distance zero at `p0`. From (0, 1) to (2, 1) the normal is (0, 1) and
    // `c` is -1, so the point (5, 3) has distance 2.
    edge.c = inverse_length * ((p0.x - p1.x) * p0.y + dy * p0.x);
    // A horizontal or vertical edge would have a box without thickness, and rounding could then
    // push a foot that is on the edge out of it.
    edge.x_min = std::min(p0.x, p1.x) - tolerance;
    edge.x_max = std::max(p0.x, p1.x) + tolerance;
    edge.y_min = std::min(p0.y, p1.y) - tolerance;
    edge.y_max = std::max(p0.y, p1.y) + tolerance;
    return oq_status_ok;
}

polygon take_polygon(block_carver& block, u64 max_points, with_edges edges) {
    polygon shape;
    shape.external_storage = true;
    shape.vertex_room = block.take<polygon_point>(max_points + 1);
    if (edges == with_edges::yes) shape.edge_room = block.take<polygon_directed_edge>(max_points);
    return shape;
}

polygon* create_polygon(std::span<const polygon_point> points, with_edges edges, polygon* storage) {
    if (points.size() < 3) return nullptr;
    polygon* shape = storage;
    if (shape == nullptr) {
        shape = block_create<polygon>([&](polygon& own, block_carver& block) {
            own = take_polygon(block, points.size(), edges);
            // `take_polygon` marks the storage as external; unless this is undone,
            // `destroy_polygon` would never free the polygon.
            own.external_storage = false;
        });
    }
    if (shape == nullptr || shape->vertex_room.size() <= points.size()) return nullptr;
    if (edges == with_edges::yes && shape->edge_room.size() < points.size()) return nullptr;

    const size_t count = fill_ring(*shape, points, edges);
    shape->count = saturate_to<i32>(count);
    shape->vertices = shape->vertex_room.first(count + 1);
    shape->edges = shape->edge_room.first(edges == with_edges::yes ? count : 0);
    // A polygon in the caller's storage is returned even with fewer than three vertices left, so
    // the caller has to check it with `is_polygon_valid`.
    if (storage == nullptr && !is_polygon_valid(shape)) {
        destroy_polygon(shape);
        return nullptr;
    }
    return shape;
}

void destroy_polygon(polygon* shape) {
    if (shape != nullptr && !shape->external_storage) block_destroy(shape);
}

bool is_polygon_valid(const polygon* shape) {
    return shape != nullptr && shape->count >= 3;
}

float area_convex_polygon(const polygon* shape) {
    if (shape == nullptr) return 0;
    const std::span<const polygon_point> ring = shape->vertices;
    float twice_area = 0;
    for (size_t i = 0; i + 1 < ring.size(); ++i) {
        // The terms have the sign that makes a clockwise ring positive: (0, 0), (0, 1), (1, 1),
        // (1, 0) sums to 2, an area of 1. The repeated last vertex closes the ring.
        twice_area += ring[i + 1].x * ring[i].y - ring[i].x * ring[i + 1].y;
    }
    return 0.5f * twice_area;
}

shifted_point get_point_projection_edge(const polygon_directed_edge& edge, polygon_point point) {
    const float distance = (edge.nx * point.x + edge.c) + edge.ny * point.y;
    const polygon_point foot{point.x - distance * edge.nx, point.y - distance * edge.ny};
    const bool between_ends = foot.x >= edge.x_min && foot.x <= edge.x_max &&
                              foot.y >= edge.y_min && foot.y <= edge.y_max;
    return {foot, distance, between_ends};
}

shifted_point shift_point_to_convex_polygon(const polygon& shape, polygon_point point,
                                            missed_projection missed) {
    const std::span<const polygon_directed_edge> edges = shape.edges;
    const auto edge_into = [&](size_t vertex) -> const polygon_directed_edge& {
        return edges[(vertex + edges.size() - 1) % edges.size()];
    };

    size_t nearest = edges.size();
    float nearest_squared = 1e10f;
    for (size_t vertex = 0; vertex < edges.size(); ++vertex) {
        // Only vertices that touch an edge with the point on its outer side compete; when there
        // are none, the point is inside.
        if (!is_outside(edge_into(vertex), point) && !is_outside(edges[vertex], point)) continue;
        const float squared = squared_distance(point, edges[vertex].p0);
        if (squared < nearest_squared) {
            nearest = vertex;
            nearest_squared = squared;
        }
    }
    if (nearest == edges.size()) return {.point = point, .inside = true};

    for (const polygon_directed_edge* edge : {&edge_into(nearest), &edges[nearest]}) {
        if (!is_outside(*edge, point)) continue;
        const shifted_point foot = get_point_projection_edge(*edge, point);
        if (foot.inside) return {foot.point, foot.distance};
        // With `kept`, the next edge is judged and measured from the moved point. On the unit
        // square, (2, 3) first moves to (2, 1), then lands on (1, 1) with distance 1; with
        // `discarded` it gets the same corner with its full distance, about 2.24.
        if (missed == missed_projection::kept) point = foot.point;
    }
    return {edges[nearest].p0, std::sqrt(nearest_squared)};
}

float normalized_cross_product_2D(const polygon_directed_edge& a, const polygon_directed_edge& b) {
    const float cross =
        (a.p1.x - a.p0.x) * (b.p1.y - b.p0.y) - (a.p1.y - a.p0.y) * (b.p1.x - b.p0.x);
    // Both lengths must be nonzero. A left turn is positive, so successive edges of a clockwise
    // convex polygon give negative values or zero.
    return cross / (a.length * b.length);
}

polygon_point intersect_2lines_edges(const polygon_directed_edge& a,
                                     const polygon_directed_edge& b) {
    // Line `a` solved for x is put into the equation of `b`, which leaves y alone. The ends of the
    // edges play no part, so the meeting point may lie beyond them.
    const float y = (b.nx * a.c - b.c * a.nx) / (a.nx * b.ny - b.nx * a.ny);
    return {-(a.c + y * a.ny) / a.nx, y};
}

polygon_extremes get_polygon_extrama_points(std::span<const polygon_point> points) {
    polygon_extremes extremes;
    for (const polygon_point& point : points) {
        // The four tests are independent, as one point can be extreme in several directions.
        // Without points, the far starting values are returned.
        if (point.y > extremes.max_y.y) extremes.max_y = point;
        if (point.x > extremes.max_x.x) extremes.max_x = point;
        if (point.y < extremes.min_y.y) extremes.min_y = point;
        if (point.x < extremes.min_x.x) extremes.min_x = point;
    }
    return extremes;
}

}  // namespace zeq
