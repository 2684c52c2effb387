/*
 * Adjusts a frame's target so that a window or point chosen by the caller is well exposed. The
 * choice is mapped to cells of the statistics grid and analysed there. A region of some size is
 * corrected through its shadows and highlights, a narrow one through its mean. The result is still
 * an average of all metered cells, predicted for the gain the region needs. Without a usable
 * region the target passes through unchanged.
 */
#include "ae/metering_region.h"

#include <algorithm>

#include "frame/coordinate/coordinate.h"
#include "fsa/regions.h"

namespace zeq {
namespace {

constexpr i32 point_reach_cells = 8;
constexpr i32 min_cells_for_percentiles = 4;  // each way

// In cells, clipped to the grid. Empty without window and point; the window wins.
oq_coordinate_rect region_on_grid(const oq_zeq_ae_input& input, i32 width, i32 height) {
    const oq_coordinate_system cells = grid_system(width, height);
    oq_coordinate_rect core{};
    i64 reach = 0;
    if (input.exposure_window != nullptr) {
        oq_coordinate_convert_rect(&internal_system, input.exposure_window, &cells, &core);
    } else if (input.exposure_coordinate != nullptr) {
        const auto [x, y] =
            oq_coordinate_convert(&internal_system, &cells, *input.exposure_coordinate);
        core = {x, y, x, y};
        // The point becomes a square 16 cells wide, cut at the border: at x = 3 it spans 0 to 11.
        // The 64-bit reach keeps the edges from overflowing before they are clipped.
        reach = point_reach_cells;
    }
    const auto clip = [](i64 edge, i32 size) {
        return std::clamp(saturate_to<i32>(edge), 0, size);
    };
    return {clip(core.left - reach, width), clip(core.top - reach, height),
            clip(core.right + reach, width), clip(core.bottom + reach, height)};
}

i32 within_histogram(i32 level) {
    return std::clamp(level, 1, ae_top_bin);
}

// The smaller correction that brings one end of the region to its level. A region that fits between
// the levels, or passes both, needs none.
i32 target_by_percentiles(const fsa_frame* frame, const fsa_region_levels& region,
                          const ae_brightness& brightness, const ae_level_range& levels,
                          i32 target) {
    const auto level_at = [&](float fraction) {
        return to_float(
            percentile_level(frame, percentile_list::regions, fraction, region.rgb_percentiles));
    };
    const float average = to_float(brightness.average);
    // Where a level of the region lands if the frame reaches `target`, by plain proportion and
    // without clipping.
    const auto at_target = [&](float level) {
        return level * (1 / average) * to_float(target) + 0.5f;
    };
    const float shadows = level_at(ae_p05);
    const float highlights = level_at(ae_p95);
    // Lifting the shadows may clip brighter samples, so the histogram predicts the average; the
    // highlights use the plain ratio. Both divisors are at least 1.
    const i32 for_shadows = within_histogram(predicted_average(brightness, levels.low / shadows));
    const i32 for_highlights = within_histogram(round_to<i32>(average * levels.high / highlights));

    const bool too_dark = at_target(shadows) < levels.low && at_target(highlights) < levels.high;
    const bool too_bright = at_target(shadows) > levels.low && at_target(highlights) > levels.high;
    // Take average and target 100, shadows 10, highlights 150 and levels 20 to 200. The shadows
    // ask for up to 200, the highlights for 133, and 133 wins, because going further would push
    // the highlights past their level.
    if (too_dark) return std::min(for_shadows, for_highlights);
    return too_bright ? std::max(for_shadows, for_highlights) : target;
}

}  // namespace

i32 target_for_metering_region(const ae_request& request, const ae_brightness& brightness,
                               const ae_level_range& levels, i32 target) {
    const grid_view<const oq_zeq_rgbs_cell> grid = fsa_rgbs_cells(request.frame);
    const oq_coordinate_rect rect = region_on_grid(request.input, grid.width, grid.height);
    const i32 narrowest = std::min(rect.right - rect.left, rect.bottom - rect.top);
    // Covers a missing choice as well as one that lies wholly off the grid, where clipping leaves
    // no width or height.
    if (narrowest <= 0) return target;
    const fsa_roi_analysis* const region = fsa_analyze_frame_roi(request.frame, rect);
    if (region == nullptr) return target;

    if (narrowest >= min_cells_for_percentiles)
        return target_by_percentiles(request.frame, region->levels, brightness, levels, target);
    // A black region counts as level 1, so the gain stays finite. With a target of 110 and a
    // region mean of 55 the gain is 2, and a frame average of 100 becomes about 200, less whatever
    // clips.
    const float mean = region->levels.mean_luma > 0 ? region->levels.mean_luma : 1;
    return within_histogram(predicted_average(brightness, to_float(target) / mean));
}

}  // namespace zeq
