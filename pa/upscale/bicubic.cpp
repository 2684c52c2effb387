/*
 * Upscales calibration samples by fitting one bicubic surface to each source cell and evaluating
 * it at the target points that fall in that cell. Each plane is first copied to a float buffer
 * with an extrapolated border, so that cells at the edges have sixteen neighbours like those
 * inside. Interpolation runs on the samples as stored, and `upscale_to_ratios` converts the
 * results to ratios afterwards, in place. The planes use the border buffer one after the other,
 * which is why they need one size.
 */
#include "pa/upscale/bicubic.h"

#include <algorithm>

namespace zeq {
namespace {

// Extrapolating a border takes two points.
constexpr i32 min_grid_size = 2;

// One point before the grid and two after it, so that even the last point starts a whole cell.
constexpr i32 border_points = 3;

constexpr float lowest_value = -255;
constexpr float highest_value = 65535;

// Continues the line through the two points that lie `inward` elements further on.
void interpolate_gain_value(float* value, i32 inward) {
    // Neighbours of 10 and then 12 give 2 * 10 - 12 = 8, which keeps the slope.
    const float* const neighbour = value + inward;
    *value = 2 * *neighbour - neighbour[inward];
}

// For a corner: the mean of continuing its row and its column.
void interpolate_gain_value(float* value, i32 along_row, i32 along_column) {
    // With 10 and 12 along the row, and 20 and 24 along the column, the two continuations are 8
    // and 16, and the corner gets 12.
    const float* const in_row = value + along_row;
    const float* const in_column = value + along_column;
    *value = ((*in_row + *in_column) * 2 + (-in_row[along_row] - in_column[along_column])) * 0.5f;
}

// Later borders continue earlier ones, so the order matters.
void create_extrapolated_buffer_for_bicubic_uint16(grid_view<const u16> source,
                                                   grid_view<float> extended) {
    const i32 rightward = 1;
    const i32 leftward = -1;
    // The rows of `extended` lie back to back, so one row down is `width` elements further on.
    const i32 downward = extended.width;
    const i32 upward = -extended.width;
    const std::array right_border{source.width + 1, source.width + 2};
    const std::array bottom_border{source.height + 1, source.height + 2};

    // The rows come first, because the top and bottom borders continue their values. Of the two
    // right columns the nearer is filled first, since the other reads it.
    for (i32 y = 1; y <= source.height; ++y) {
        std::ranges::copy(source.row(y - 1), &extended(1, y));
        interpolate_gain_value(&extended(0, y), rightward);
        for (const i32 x : right_border) interpolate_gain_value(&extended(x, y), leftward);
    }

    for (i32 x = 1; x <= source.width; ++x) interpolate_gain_value(&extended(x, 0), downward);
    interpolate_gain_value(&extended(0, 0), rightward, downward);
    for (const i32 x : right_border) interpolate_gain_value(&extended(x, 0), leftward, downward);

    for (const i32 y : bottom_border) {
        for (i32 x = 1; x <= source.width; ++x) interpolate_gain_value(&extended(x, y), upward);
        interpolate_gain_value(&extended(0, y), rightward, upward);
        for (const i32 x : right_border) interpolate_gain_value(&extended(x, y), leftward, upward);
    }
}

using cubic = std::array<float, 4>;    // the coefficients of t^0 to t^3
using bicubic = std::array<cubic, 4>;  // per power of x, a cubic in y

// From `start` at t = 0 to `end` at t = 1.
cubic cubic_through(float before, float start, float end, float after) {
    // The slope at each end is half the difference of the points on either side of it, so
    // neighbouring cells meet without a kink. Values of 0, 100, 100, 0 give the coefficients 100,
    // 50, -50, 0 and a value of 112.5 at t = 0.5: the curve can overshoot its points.
    return {start, 0.5f * (end - before), before - 2.5f * start + 2 * end - 0.5f * after,
            -0.5f * before + 1.5f * (start - end) + 0.5f * after};
}

float value_at(const cubic& curve, float t) {
    return ((curve[3] * t + curve[2]) * t + curve[1]) * t + curve[0];
}

float value_at(const bicubic& surface, float x, float y) {
    cubic along_row;
    // Fixing y first turns the cubic of each power into a plain number, which leaves a single
    // cubic in x.
    for (size_t power = 0; power < along_row.size(); ++power)
        along_row[power] = value_at(surface[power], y);
    return value_at(along_row, x);
}

bicubic surface_of_cell(grid_view<const float> extended, i32 cell_x, i32 cell_y) {
    // The border shifts the buffer by one, so column `cell_x` holds the point before the cell and
    // `cell_x + 1` the one where it starts. For 5 source points the last cell, 4, reads columns 4
    // to 7, and 7 is the last of the 8.
    const auto along_row = [&](i32 y) {
        return cubic_through(extended(cell_x, y), extended(cell_x + 1, y), extended(cell_x + 2, y),
                             extended(cell_x + 3, y));
    };
    const std::array rows{along_row(cell_y), along_row(cell_y + 1), along_row(cell_y + 2),
                          along_row(cell_y + 3)};
    bicubic surface;
    // Each coefficient in x differs from row to row, and gets its own cubic in y through its four
    // values.
    for (size_t power = 0; power < surface.size(); ++power) {
        surface[power] =
            cubic_through(rows[0][power], rows[1][power], rows[2][power], rows[3][power]);
    }
    return surface;
}

// Where the target points of one direction fall among the source points.
struct target_axis {
    float step;
    i32 size;

    // With a step of 0.25, point 6 lies at 1.5: cell 1, fraction 0.5, and the cell ends at point
    // 8.
    [[nodiscard]] i32 cell(i32 point) const { return trunc_to<i32>(to_float(point) * step); }
    [[nodiscard]] float fraction(i32 point) const {
        return to_float(point) * step - to_float(cell(point));
    }
    // The first point after `point` that lies in another cell, or `size`.
    [[nodiscard]] i32 end_of_cell(i32 point) const {
        // Starting one further on makes the loops over cells advance even when a cell holds a
        // single point.
        i32 end = point + 1;
        while (end < size && cell(end) == cell(point)) ++end;
        return end;
    }
};

void interpolate_plane(grid_view<const float> extended, grid_view<float> target) {
    const target_axis columns{upscale_step(extended.width - border_points, target.width),
                              target.width};
    const target_axis rows{upscale_step(extended.height - border_points, target.height),
                           target.height};
    const auto fill_cell = [&](i32 left, i32 top) {
        const bicubic surface = surface_of_cell(extended, columns.cell(left), rows.cell(top));
        const i32 right = columns.end_of_cell(left);
        const i32 bottom = rows.end_of_cell(top);
        for (i32 y = top; y < bottom; ++y) {
            for (i32 x = left; x < right; ++x) {
                const float value = value_at(surface, columns.fraction(x), rows.fraction(y));
                // Overshoot can take the surface below 0 or above the largest u16 sample, so the
                // result is bounded here.
                target(x, y) = std::clamp(value, lowest_value, highest_value);
            }
        }
    };
    for (i32 top = 0; top < target.height; top = rows.end_of_cell(top)) {
        for (i32 left = 0; left < target.width; left = columns.end_of_cell(left))
            fill_cell(left, top);
    }
}

oq_status upscale_to_ratios(const calibration_samples& samples,
                            const bayer_planes<float>& targets) {
    const oq_status status = image_bicubic_upscale_uint16_to_float(samples.planes, targets);
    if (status != oq_status_ok) return status;
    for (const grid_view<float>& plane : targets) {
        for (float& value : plane.cells()) value = samples.ratio_of(value);
    }
    return oq_status_ok;
}

}  // namespace

oq_status image_bicubic_upscale_uint16_to_float(const bayer_planes<const u16>& sources,
                                                const bayer_planes<float>& targets) {
    if (sources[0].width > targets[0].width || sources[0].height > targets[0].height)
        return oq_status_bad_argument;

    // Made without storage at first, because its size says how much to allocate.
    grid_view<float> extended{nullptr, sources[0].width + border_points,
                              sources[0].height + border_points};
    std::span<float> storage = array_create<float>(extended.size());
    if (storage.empty()) return oq_status_no_memory;
    extended.data = storage.data();

    // Each pass rewrites the whole buffer, border included, so nothing of the plane before shows
    // through. No step in the loop reports a failure, so one release after it is enough.
    for (size_t plane = 0; plane < bayer_channels; ++plane) {
        create_extrapolated_buffer_for_bicubic_uint16(sources[plane], extended);
        interpolate_plane(extended, targets[plane]);
    }
    array_destroy(storage);
    return oq_status_ok;
}

computed_upscale_lsc_tables* compute_upscaled_lsc_tables_bicubic(const upscale_request& request) {
    if (!can_upscale(request, min_grid_size)) return nullptr;
    return upscale_each_light(request, upscale_to_ratios);
}

}  // namespace zeq
