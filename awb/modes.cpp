/*
 * Turns a requested mode into a range of colour temperatures or into a white point. A range comes
 * from the caller or from the tuned presets; a white point is read from a grid cell, from the
 * flash, or from the middle of a range. A white point that already exists can also be moved to the
 * nearer end of a range, along the geometry of the white map.
 */
#include "awb/modes.h"

#include <algorithm>

#include "awb/light_source.h"
#include "awb/state.h"

namespace zeq {
namespace {

// In the order of `awb_params::preset_ranges`.
constexpr std::array preset_modes{
    oq_zeq_awb_mode_preset_1,  oq_zeq_awb_mode_preset_2, oq_zeq_awb_mode_preset_3,
    oq_zeq_awb_mode_preset_4,  oq_zeq_awb_mode_preset_5, oq_zeq_awb_mode_preset_6,
    oq_zeq_awb_mode_preset_7,  oq_zeq_awb_mode_preset_8, oq_zeq_awb_mode_preset_9,
    oq_zeq_awb_mode_preset_10, oq_zeq_awb_mode_preset_11};

constexpr oq_zeq_cct_range usual_flash_range{5500, 6500};

// Negative before the grid.
i32 cell_at(i32 coordinate, i32 cell_count) {
    // The extent has to be a power of two for the shift to divide by it. The shift rounds down, so
    // a coordinate just below 0 gives cell -1, which the grid rejects; a division would round it
    // to cell 0.
    constexpr int extent_bits = std::countr_zero(u32{oq_coordinate_extent});
    return saturate_to<i32>(i64{coordinate} * cell_count >> extent_bits);
}

bool is_unset(float flash_ratio) {
    return flash_ratio > 0.999999f && flash_ratio < 1.000001f;
}

polygon_directed_edge inner_cross_line_at(const awb_white_map& map, i64 cct) {
    const i32 segment = awb_cct_to_segment(map, cct);
    const awb_cct_segment& start = map.section(segment);
    const awb_cct_segment& end = map.section(segment + 1);
    // Beyond either end that end's own line is used, so the fraction below lies between 0 and 1
    // and its divisor is above 0. From 4000 to 5000, a temperature of 4250 gives 0.25.
    if (cct >= end.cct) return end.inner_edge;
    if (cct <= start.cct) return start.inner_edge;

    const float fraction = to_float(cct - start.cct) / to_float(end.cct - start.cct);
    polygon_directed_edge line;
    initialize_directed_edge(start.inner_lo + fraction * (end.inner_lo - start.inner_lo),
                             start.inner_hi + fraction * (end.inner_hi - start.inner_hi), line);
    return line;
}

}  // namespace

oq_zeq_cct_range awb_set_scene_mode_cct_range(const awb_params& params, oq_zeq_awb_mode mode,
                                              const oq_zeq_cct_range* manual_cct_range) {
    if (mode == oq_zeq_awb_mode_manual_cct_range && manual_cct_range != nullptr)
        return *manual_cct_range;
    // A manual range mode with a null range also gets here, matches no preset and ends with the
    // unset range.
    for (size_t preset = 0; preset < preset_modes.size(); ++preset) {
        if (mode == preset_modes[preset]) return params.preset_ranges[preset];
    }
    return {};
}

std::optional<polygon_point> awb_compute_manual_wp(const fsa_frame& frame, const awb_params& params,
                                                   oq_coordinate_point manual_white_coordinate) {
    const grid_view<const oq_zeq_rgbs_cell> grid = fsa_rgbs_cells(&frame);
    const i32 left = cell_at(manual_white_coordinate.x, grid.width);
    const i32 top = cell_at(manual_white_coordinate.y, grid.height);
    if (!grid.contains(left, top)) return std::nullopt;

    const i32 dark_threshold = awb_dark_threshold(frame, params);
    for (i32 y = top; y < grid.height; ++y) {
        // Each row starts again at `left`, so the search covers the rectangle down to the bottom
        // right corner, not the cells left of the point.
        for (const oq_zeq_rgbs_cell& cell : grid.row(y).subspan(wrap_to<size_t>(left))) {
            const u8 green = rgbs_green(cell);
            // A negative gain makes the threshold let black pass.
            const bool lit =
                green > 0 && std::min({cell.avg_r, green, cell.avg_b}) > dark_threshold;
            if (lit && cell.saturation <= params.max_saturation)
                return chromaticity_of(cell.avg_r, green, cell.avg_b);
        }
    }
    return std::nullopt;
}

std::optional<polygon_point> awb_manual_flash(const fsa_frame& frame, awb_state& state,
                                              oq_zeq_cct_range& range) {
    awb_update_flash_white_map(state.flash, &frame);
    const polygon_point white = state.flash.flash_white_point;
    // One ratio at about 1 is enough to discard the pair.
    if (!is_unset(white.x) && !is_unset(white.y)) return white;
    range = usual_flash_range;
    return std::nullopt;
}

std::optional<polygon_point> awb_set_result_to_manual_cct_mid_point(const awb_white_map& map,
                                                                    oq_zeq_cct_range range) {
    if (!map.white_map_valid || !is_set(range)) return std::nullopt;
    // Widened before the addition, so that the sum of two large limits cannot wrap.
    return awb_segment_centre_at(map, (i64{range.min_cct} + range.max_cct) / 2);
}

polygon_point awb_wp_cct_range_shift(const fsa_frame& frame, const awb_white_map& map,
                                     oq_zeq_cct_range range, polygon_point white) {
    if (!map.white_map_valid || !is_set(range)) return white;
    const i64 cct = awb_cct_of(frame, white);
    if (cct == 0 || (cct >= range.min_cct && cct <= range.max_cct)) return white;

    // With a range of 3000 to 5000, a white point at 5600 is 600 from the upper limit and 2600
    // from the lower, so it moves to the line at 5000.
    const bool max_is_nearer = std::abs(cct - range.max_cct) < std::abs(cct - range.min_cct);
    const u32 limit = max_is_nearer ? range.max_cct : range.min_cct;
    return get_point_projection_edge(inner_cross_line_at(map, limit), white).point;
}

}  // namespace zeq
