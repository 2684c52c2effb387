/*
 * Judges a component by comparing its cell count with the area of a box around it. The upright box
 * is tried first. Where that fails, second moments about the mean position give an axis, and the
 * outline turned back by that angle gives a second box for the same cell count. The component must
 * hold at least one cell, since the mean divides by the count.
 */
#include "dsd/rectangle.h"

#include <algorithm>
#include <cmath>

namespace zeq {
namespace {

// Sides are measured between the centres of the outermost cells.
struct bounding_box {
    i32 left;
    i32 top;
    i32 right = 0;
    i32 bottom = 0;

    explicit bounding_box(mask_view grid) : left(grid.width), top(grid.height) {}

    void include(i32 x, i32 y) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
};

struct extent {
    bounding_box box;
    float area;  // cells
    float centre_x;
    float centre_y;
};

extent extent_of(mask_view component) {
    bounding_box box(component);
    i32 cells = 0;
    i64 sum_x = 0;
    i64 sum_y = 0;
    for_each_set_cell(component, [&](i32 x, i32 y) {
        box.include(x, y);
        ++cells;
        sum_x += x;
        sum_y += y;
    });
    const float per_cell = 1 / to_float(cells);
    return {box, to_float(cells), to_float(sum_x) * per_cell, to_float(sum_y) * per_cell};
}

// A solid block of 21 x 11 cells has sides 20 and 10: 200 against 231 cells differ by 31, under
// the limit of 70. With 120 cells the gap is 80 and it fails. A box one cell wide or high has a
// product of 0, so the strict comparison rejects it.
bool fills(const bounding_box& box, float area) {
    constexpr float tolerance = 0.35f;
    const float width = to_float(std::abs(box.right - box.left));
    const float height = to_float(std::abs(box.bottom - box.top));
    return std::abs(std::trunc(width * height - area)) < tolerance * width * height;
}

// From the second moments; -90 to 90 degrees.
double principal_angle_degrees(mask_view component, const extent& shape) {
    float moment_xy = 0;
    float moment_xx = 0;
    float moment_yy = 0;
    for_each_set_cell(component, [&](i32 x, i32 y) {
        const float across = to_float(x) - shape.centre_x;
        const float down = to_float(y) - shape.centre_y;
        moment_xy += down * across;
        moment_xx += across * across;
        moment_yy += down * down;
    });
    const float elongation = moment_xx - moment_yy;

    // A moment below one cell squared is rounding noise.
    const bool is_slanted = std::abs(moment_xy) >= 1;
    const bool is_elongated = std::abs(elongation) >= 1;
    // Near-zero moments are settled before atan2, which would turn their noise into an arbitrary
    // angle. Equal spread both ways without slant counts as level.
    if (!is_slanted) return is_elongated && elongation < 0 ? -90 : 0;
    if (!is_elongated) return moment_xy > 0 ? 45 : -45;
    constexpr double half_degrees_per_radian = 28.64788818359375;
    return std::atan2(double{2 * moment_xy}, double{elongation}) * half_degrees_per_radian;
}

// A shape that lies nearly level or upright has had its chance with the unturned box.
bool is_tilted(double angle_degrees) {
    constexpr i32 min_degrees = 10;
    constexpr i32 max_degrees = 80;
    // Truncation comes before the comparison: 80.9 counts as 80 and passes, 9.9 counts as 9 and
    // does not.
    const i32 tilt = std::abs(trunc_to<i32>(angle_degrees));
    return tilt >= min_degrees && tilt <= max_degrees;
}

// The outline is enough, because the outermost cells of a component lie on its edge. Turning keeps
// the area, so the caller compares this box with the original cell count.
bounding_box levelled_box(mask_view outline, const extent& shape, double angle_degrees) {
    constexpr double radians_per_degree = 0.01745329;
    const double turn = -(angle_degrees * radians_per_degree);
    const double cosine = std::cos(turn);
    const double sine = std::sin(turn);
    bounding_box box(outline);
    for_each_set_cell(outline, [&](i32 x, i32 y) {
        const double across = x - double{shape.centre_x};
        const double down = y - double{shape.centre_y};
        box.include(round_to<i32>(cosine * across + shape.centre_x - sine * down),
                    round_to<i32>(sine * across + shape.centre_y + cosine * down));
    });
    return box;
}

}  // namespace

bool is_rectangular(mask_view component, mask_view outline) {
    const extent shape = extent_of(component);
    if (fills(shape.box, shape.area)) return true;
    const double angle_degrees = principal_angle_degrees(component, shape);
    return is_tilted(angle_degrees) &&
           fills(levelled_box(outline, shape, angle_degrees), shape.area);
}

}  // namespace zeq
