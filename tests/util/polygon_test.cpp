/*
 * Checks polygon building, edge geometry, moving points onto a polygon and the three hull modes,
 * on shapes small enough to work out by hand. Most hull cases go through `hull_of`, which builds a
 * hull and has `vertices_of` copy out its corners and free it. Vertex lists are compared in order,
 * so the starting vertex matters as much as the direction. A test that holds a polygon itself
 * frees it after its last use.
 */
#include "util/polygon.h"

#include <gtest/gtest.h>

#include "sim/math.h"
#include "tests/support/allocations.h"

namespace zeq {
namespace {

using points = std::vector<polygon_point>;
using pairs = std::vector<std::pair<float, float>>;

const points unit_square{{0, 1}, {1, 1}, {1, 0}, {0, 0}};

// Also destroys the polygon.
pairs vertices_of(polygon* shape) {
    pairs vertices;
    // A null shape gives an empty list, which is how the hull tests see that there is no polygon.
    for (i32 i = 0; shape != nullptr && i < shape->count; ++i) {
        vertices.emplace_back(shape->vertices[size_t(i)].x, shape->vertices[size_t(i)].y);
    }
    destroy_polygon(shape);
    return vertices;
}

pairs hull_of(const points& cloud, hull_mode mode = hull_mode::full) {
    return vertices_of(create_convex_polygon(cloud, with_edges::yes, nullptr, mode));
}

TEST(Polygon, EdgesMeasureToTheirLeftAndIntersect) {
    polygon_directed_edge level;
    polygon_directed_edge rising;
    ASSERT_EQ(initialize_directed_edge({0, 1}, {2, 1}, level), oq_status_ok);
    // The foot of {1, 4} on the line y = 1 is {1, 1}, 3 to the left of an edge that runs towards
    // positive x. It is inside while it falls between the ends, x = 0 and x = 2, so x = 2.1 is
    // just past.
    const shifted_point foot = get_point_projection_edge(level, {1, 4});
    EXPECT_EQ(foot.distance, 3);
    EXPECT_EQ(foot.point.y, 1);
    EXPECT_TRUE(foot.inside);
    EXPECT_FALSE(get_point_projection_edge(level, {2.1f, 4}).inside);

    // The direction is (3, 4) / 5 = (0.6, 0.8), so the cross product with (1, 0) is 1 * 0.8 - 0 *
    // 0.6 = 0.8. The crossing at x = 3 lies past the end of `level`: whole lines are intersected,
    // not segments.
    initialize_directed_edge({0, -3}, {3, 1}, rising);
    EXPECT_FLOAT_EQ(normalized_cross_product_2D(level, rising), 0.8f);
    EXPECT_FLOAT_EQ(intersect_2lines_edges(rising, level).x, 3);
    EXPECT_EQ(initialize_directed_edge({1, 1}, {1, 1}, level), oq_status_bad_argument);
}

TEST(Polygon, RepeatedPointsAreDropped) {
    EXPECT_EQ(vertices_of(
                  create_polygon(points{{0, 1}, {1, 1}, {1, 1}, {1, 0}, {0, 0}}, with_edges::yes)),
              (pairs{{0, 1}, {1, 1}, {1, 0}, {0, 0}}));
    // Without the repeat only two points are left, too few for a polygon.
    EXPECT_EQ(create_polygon(points{{0, 0}, {0, 0}, {1, 1}}, with_edges::yes), nullptr);
}

TEST(Polygon, OutsidePointMovesToTheNearestEdgeOrCorner) {
    polygon* const square = create_polygon(unit_square, with_edges::yes);
    EXPECT_EQ(area_convex_polygon(square), 1);
    // A point on the boundary counts as inside.
    EXPECT_TRUE(shift_point_to_convex_polygon(*square, {0.5f, 1}).inside);
    const shifted_point beside = shift_point_to_convex_polygon(*square, {3, 0.25f});
    EXPECT_EQ(std::tuple(beside.point.x, beside.point.y, beside.distance, beside.inside),
              std::tuple(1, 0.25f, 2, false));
    // Beyond both the top and the right side the corner {1, 1} is nearest, at sqrt(3 * 3 + 4 * 4)
    // = 5.
    const shifted_point diagonal = shift_point_to_convex_polygon(*square, {4, 5});
    EXPECT_EQ(std::tuple(diagonal.point.x, diagonal.point.y, diagonal.distance),
              std::tuple(1, 1, 5));
    destroy_polygon(square);
}

TEST(Hull, RunsClockwiseAndKeepsACornerOnAnEarlierChain) {
    EXPECT_EQ(hull_of({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5f, 0.5f}}),
              (pairs{{0, 1}, {1, 1}, {1, 0}, {0, 0}}));
    EXPECT_EQ(hull_of({{1, 1}, {0, 1}, {2, 1}, {3, 0}}), (pairs{{1, 1}, {2, 1}, {3, 0}, {0, 1}}));
}

TEST(Hull, CollinearPointsHaveNone) {
    for (const hull_mode mode : {hull_mode::full, hull_mode::fast, hull_mode::extremes}) {
        EXPECT_EQ(hull_of({{1, 0}, {0, 0}, {2, 0}}, mode), pairs{});
        EXPECT_EQ(hull_of({{0, 0}, {1, 1}, {2, 2}}, mode), pairs{});
    }
}

TEST(Hull, FullHullHoldsEveryPointOfACloud) {
    for (u32 seed = 0; seed < 50; ++seed) {
        points cloud;
        for (u32 i = 0; i < 30; ++i) {
            // The low six bits choose a cell of an 8 by 8 grid: 29 gives x = 5 and y = 3. So
            // coarse a grid tends to bring repeated and collinear points.
            const u32 bits = sim::random_bits(seed, i);
            cloud.push_back({to_float(bits % 8), to_float(bits / 8 % 8)});
        }
        polygon* const hull =
            create_convex_polygon(cloud, with_edges::yes, nullptr, hull_mode::full);
        for (const polygon_point point : cloud) {
            // The hull's own corners are tested too, so this relies on the boundary counting as
            // inside. The seed printed on failure is enough to rebuild the cloud.
            ASSERT_TRUE(shift_point_to_convex_polygon(*hull, point).inside) << seed;
        }
        destroy_polygon(hull);
    }
}

TEST(Hull, FastHullDropsACornerOnAnEarlierChain) {
    // {2, 1} is lost although it lies outside the line from {1, 1} to {3, 0}, so a fast hull need
    // not hold its whole cloud.
    EXPECT_EQ(hull_of({{1, 1}, {0, 1}, {2, 1}, {3, 0}}, hull_mode::fast),
              (pairs{{1, 1}, {3, 0}, {0, 1}}));
}

TEST(Hull, FastHullInItsOwnersBlockAllocatesNothing) {
    const points cloud{{-10, 0}, {-9, 4}, {-7, 7}, {0, 10}, {10, 0}, {0, -10}, {1, 1}};
    polygon* const storage = block_create<polygon>([&](polygon& shape, block_carver& block) {
        // Room for all seven points, with the same edge setting and mode as the call that fills
        // it.
        shape = take_convex_polygon(block, cloud.size(), with_edges::no, hull_mode::fast);
    });
    polygon* hull = nullptr;
    EXPECT_EQ(test::allocations_in([&] {
                  hull = create_convex_polygon(cloud, with_edges::no, storage, hull_mode::fast);
              }),
              0u);
    // {-9, 4} is dropped although the line from {-10, 0} to {-7, 7} passes below it, at y = 7/3.
    EXPECT_EQ(vertices_of(hull), (pairs{{-7, 7}, {0, 10}, {10, 0}, {0, -10}, {-10, 0}}));
    EXPECT_EQ(hull_of(cloud, hull_mode::extremes).size(), 4u);
    block_destroy(storage);
}

}  // namespace
}  // namespace zeq
