/*
 * Finds the white point of a frame that the flash and the ambient light share. The flash colour is
 * estimated from the frame, or taken from the characterisation when the frame yields no estimate,
 * and is then confined to the colours of the flash and to the requested temperature range. A
 * comparison with a frame taken without the flash decides how much that colour counts against the
 * filtered ambient white. The shared state carries the map, the parameters and the flash region,
 * and the region has to be updated before the flash colour is estimated.
 */
#include "awb/flash.h"

#include <algorithm>

#include "awb/stabilization.h"
#include "awb/state.h"
#include "fsa/light.h"
#include "util/numeric.h"

namespace zeq {
namespace {

float green_sum(grid_view<const oq_zeq_rgbs_cell> grid, const oq_coordinate_rect& area) {
    u32 sum = 0;
    for (i32 y = area.top; y < area.bottom; ++y) {
        for (i32 x = area.left; x < area.right; ++x) sum += rgbs_green(grid(x, y));
    }
    return to_float(sum);
}

// What the frame shows, as far as the flash can have that colour; else the characterised colour.
polygon_point estimate_flash_white(const fsa_frame& frame, awb_state& state) {
    const std::optional<polygon_point> initial_wp = awb_run_initial_wp(frame, state);
    if (!initial_wp) return state.flash.flash_white_point;
    add_point_note(state.mkn, note::awb_flash_initial_white, *initial_wp);

    const polygon* const region = state.flash.flash_polygon;
    const polygon_point white = is_polygon_valid(region)
                                    ? shift_point_to_convex_polygon(*region, *initial_wp).point
                                    : *initial_wp;
    add_point_note(state.mkn, note::awb_flash_white_shifted, white);
    return white;
}

}  // namespace

polygon_point shift_flash_WP_to_manual_mode_cct_range_map(const awb_white_map& map,
                                                          oq_zeq_cct_range range,
                                                          polygon_point white) {
    if (!map.white_map_valid || !is_set(range)) return white;
    const i32 own_segment = awb_sensor_rgb_to_cct_segment(map, white).segment;
    const i32 lowest = awb_cct_to_segment(map, range.min_cct);
    const i32 highest = awb_cct_to_segment(map, range.max_cct);
    // With limits 3 and 5, a white in segment 1 goes to 3, one in 4 stays and one in 7 goes to 5.
    // Unlike std::clamp, this stays defined if the limits come out reversed.
    const i32 segment = own_segment < lowest ? lowest : std::min(own_segment, highest);

    const awb_cct_segment& start = map.section(segment);
    const awb_cct_segment& end = map.section(segment + 1);
    // The corners run round the outline; swapping the two points of one section would make the
    // edges cross.
    const std::array corners{start.inner_hi, start.inner_lo, end.inner_lo, end.inner_hi};
    std::array<polygon_directed_edge, corners.size()> edges;
    std::array<polygon_point, corners.size() + 1> vertices;
    polygon quadrilateral;
    quadrilateral.edge_room = edges;
    quadrilateral.vertex_room = vertices;
    if (!is_polygon_valid(create_polygon(corners, with_edges::yes, &quadrilateral))) return white;
    return shift_point_to_convex_polygon(quadrilateral, white, missed_projection::kept).point;
}

float awb_compute_flash_mix_ratio(const fsa_frame& frame, const awb_state& state) {
    const fsa_frame* const ambient = fsa_get_nonflash_frame(&frame);
    const grid_view<const oq_zeq_rgbs_cell> flash_grid = fsa_rgbs_cells(&frame);
    const grid_view<const oq_zeq_rgbs_cell> ambient_grid = fsa_rgbs_cells(ambient);
    // The area below is computed from the flash grid but applied to both, so the sizes must match.
    if (flash_grid.empty() || !same_size(flash_grid, ambient_grid)) return 1;

    const awb_params& params = state.params;
    const oq_coordinate_rect area = awb_cropped_area(flash_grid, params);
    const float flash_exposure = to_float(fsa_total_exposure_time(&frame));
    const float ambient_exposure = to_float(fsa_total_exposure_time(ambient));
    const float flash_green = green_sum(flash_grid, area);
    const float ambient_green = green_sum(ambient_grid, area);
    add_note(state.mkn, note::awb_flash_light,
             std::array{ambient_exposure, flash_green, flash_exposure, ambient_green});

    // Compares green per unit of exposure. Sums of 3000 at exposure 10 with the flash and 2000 at
    // exposure 20 without it give 20 * 3000 / (10 * 2000) = 3. The floor of 1 keeps a black
    // ambient frame from dividing by zero.
    const float light_ratio =
        ambient_exposure * flash_green / std::max(flash_exposure * ambient_green, 1.0f);
    if (light_ratio >= params.flash_factor_b) return 1;
    return fade_in(light_ratio, params.flash_factor_a, params.flash_factor_b);
}

polygon_point awb_automatic_flash(const fsa_frame& frame, awb_state& state,
                                  oq_zeq_cct_range range) {
    const polygon_point ambient_white = awb_filtered_wp(state, neutral_white);
    // Must come before the estimate, which reads both the flash white and the region that this
    // call refreshes.
    awb_update_flash_white_map(state.flash, &frame);
    const polygon_point flash_white = shift_flash_WP_to_manual_mode_cct_range_map(
        state.white_map, range, estimate_flash_white(frame, state));
    add_point_note(state.mkn, note::awb_flash_white_shifted, flash_white);

    const float flash_share = awb_compute_flash_mix_ratio(frame, state);
    add_point_note(state.mkn, note::awb_ambient_white, ambient_white);
    add_point_note(state.mkn, note::awb_flash_white, flash_white);
    add_note(state.mkn, note::awb_flash_share, flash_share);
    const polygon_point white = mix(flash_share, flash_white, ambient_white);
    // A damaged flash colour or share must not reach the caller, so a mix that is not finite gives
    // way to the ambient white.
    return is_finite(white) ? white : ambient_white;
}

}  // namespace zeq
