// How each window changed since the previous frame, how much contrast it has, and whether a
// highlight spoils it.
#include <numeric>

#include "af/descriptors/descriptors.h"
#include "util/filter.h"

namespace zeq {
namespace {

// Stores this frame's values first and then reads those one frame back. The values are taken as
// they stand: if normalize_focus_values ran before, the history holds the rescaled ones.
// `fv_spread` can only grow here.
void remember_frame(woi_record& woi, u32 frame_counter) {
    constexpr u32 spread_frames = 4;
    af_statistics& stats = woi.stats;
    stats.fv_history_1.at(frame_counter) = stats.fv_1;
    stats.fv_history_2.at(frame_counter) = stats.fv_2;
    stats.luma_history.at(frame_counter) = stats.luma_sum;
    woi.change.previous_fv_1 = stats.fv_history_1.at(frame_counter, 1);
    woi.change.previous_fv_2 = stats.fv_history_2.at(frame_counter, 1);
    woi.change.previous_luma_sum = stats.luma_history.at(frame_counter, 1);
    const i64 spread = find_max_diff(stats.fv_history_1, frame_counter, spread_frames);
    woi.fv_spread = std::max(woi.fv_spread, saturate_to<i32>(spread));
}

// Equal values give 1, whichever way round they are passed, so that a change can serve as a
// divisor. An unchanged focus value thus has both a rise and a fall of 1, and the peak search
// treats it as falling.
i32 nonzero_difference(i32 a, i32 b) {
    return a != b ? a - b : 1;
}

// In 1024ths of the present value: a rise of 512 to 2048 gives 256. A focus value of 0 gives 0
// instead of a division by zero.
i32 relative_rise(i32 fv, i32 rise) {
    return fv != 0 ? trunc_to<i32>(1024 / to_float(fv) * to_float(rise)) : 0;
}

// The old changes must be saved before the new ones overwrite them. remember_frame has to come
// first, as it supplies the previous values.
void measure_change(woi_change& change, const af_statistics& stats) {
    change.previous_fv_rise_1 = change.fv_rise_1;
    change.previous_fv_fall_1 = change.fv_fall_1;
    change.previous_fv_rise_2 = change.fv_rise_2;
    change.previous_luma_change = change.luma_change;
    change.fv_rise_1 = nonzero_difference(stats.fv_1, change.previous_fv_1);
    change.fv_fall_1 = nonzero_difference(change.previous_fv_1, stats.fv_1);
    change.fv_rise_2 = nonzero_difference(stats.fv_2, change.previous_fv_2);
    change.fv_fall_2 = nonzero_difference(change.previous_fv_2, stats.fv_2);
    change.luma_change = std::abs(stats.luma_sum - change.previous_luma_sum);
    change.fv_rise_rel_1 = relative_rise(stats.fv_1, change.fv_rise_1);
    change.fv_rise_rel_2 = relative_rise(stats.fv_2, change.fv_rise_2);
}

void calculate_woi_contrast(af_state& af, const woi_record& woi) {
    const af_contrast_levels& levels = af.tuned.contrast_levels;
    const std::array class_limits{levels.c2, levels.c4, levels.c6, levels.c8, levels.c12};
    // The class is the number of limits that the value has reached: 0 below c2, 2 at exactly c4, 5
    // from c12 on. This needs the limits in ascending order.
    const auto contrast = wrap_to<size_t>(std::ranges::upper_bound(class_limits, woi.stats.fv_1) -
                                          class_limits.begin());
    ++af.common.contrast_class_counts[contrast];
    if (is_valid(af, woi)) ++af.course.valid_contrast_class_counts[contrast];
}

// The share of a cell's or window's pixels that is clipped, against `numerator / denominator`.
bool clipped_above(i64 saturation, i64 numerator, i64 denominator) {
    // Saturation counts in 256ths. Against 5 / 100, a value of 13 passes (1300 > 1280) and 12 does
    // not (1200). Multiplying out avoids the rounding of a division.
    return saturation * denominator > numerator * 256;
}

// A clipped spot without detail. Blur spreads it, so its focus value peaks away from true focus.
bool has_highlight(const af_statistics& stats) {
    constexpr i32 luma_floor = 64;
    constexpr i32 luma_ceiling = 128;
    constexpr i32 response_ceiling = 8192;
    const cell_extremes& cells = stats.cells.extremes;
    const i32 mean = stats.saturation_mean;
    const i32 most = cells.saturation_max;
    // Either the whole window clips a little, or one cell clips a lot, or both do so to a lesser
    // degree.
    const bool is_clipped = clipped_above(mean, 5, 100) || clipped_above(most, 6, 10) ||
                            (clipped_above(most, 3, 10) && clipped_above(mean, 4, 100));
    // Covers the case where the most clipped cell is not the brightest one, so that its own
    // brightness says too little.
    const bool brightest_cell_clips = clipped_above(cells.saturation_at_luma_max, 2, 10) &&
                                      cells.luma_at_saturation_max < cells.luma_max &&
                                      cells.luma_max > luma_floor;
    const bool is_bright = brightest_cell_clips || cells.luma_at_saturation_max > luma_ceiling;
    return is_clipped && is_bright && cells.fv_at_luma_max < response_ceiling;
}

// The more one cell clips, the less the whole window needs to.
bool highlight_dominates(const af_state& af, const woi_record& woi) {
    // On its own the window's mean must exceed 32 of 256. If one cell exceeds nine tenths, a mean
    // of 26 is enough, and for a weak window with a cell above six tenths, 18. A jump in
    // brightness of more than an eighteenth suffices by itself.
    const i32 mean = woi.stats.saturation_mean;
    const i32 most = woi.stats.cells.extremes.saturation_max;
    const bool is_weak = woi.stats.fv_1 < af.tuned.contrast_levels.c4;
    return clipped_above(mean, 1, 8) || (clipped_above(most, 2, 3) && clipped_above(mean, 1, 9)) ||
           (clipped_above(most, 9, 10) && clipped_above(mean, 1, 10)) ||
           (clipped_above(most, 5, 10) && clipped_above(mean, 1, 11) && is_video(af)) ||
           (clipped_above(most, 6, 10) && clipped_above(mean, 7, 100) && is_weak) ||
           woi.change.luma_change > woi.stats.luma_sum / 18;
}

void do_statistics_saturation_check(af_state& af, const woi_record& woi) {
    if (!has_highlight(woi.stats)) return;
    // Only a window that is not yet marked raises the count, so this test has to come before the
    // mask is extended.
    if (!is_saturated(af, woi)) ++af.selection.saturated_woi_count;
    af.selection.saturated_woi_mask.add(woi.index);

    // In stills, in macro range and with a face window the highlight is recorded, but the window
    // stays valid.
    const bool can_spare_windows = is_searching(af) && !is_still(af) &&
                                   !af.area.face_window_active &&
                                   af.request.focus_range != oq_zeq_focus_range_macro;
    if (can_spare_windows && highlight_dominates(af, woi))
        af.selection.valid_woi_mask.remove(woi.index);
}

// Of the frame while idle, of the pass's highest values during a search.
void update_percentiles(af_state& af) {
    const bool searching = is_searching(af);
    // In other states the percentiles keep their last values.
    if (!searching && af.results.status != oq_zeq_af_status_idle) return;
    std::ranges::transform(af.wois, af.woi_values.begin(), [&](const woi_record& woi) {
        return searching ? woi.course.peak_fv : woi.stats.fv_1;
    });
    // The rank is cut to a whole number: with 25 windows, 0.3 gives rank 7 and 0.875 gives rank
    // 21.
    const auto percentile = [&](float fraction) {
        return calculate_ith_smallest(af.woi_values, af.percentile_work,
                                      trunc_to<u32>(fraction * to_float(af.grid.woi_count)));
    };
    af.common.fv_percentile_30 = percentile(0.3f);
    af.common.fv_percentile_87 = percentile(0.875f);
}

u8 scene_contrast_class(const contrast_counts& counts, i32 windows) {
    // For 25 windows this is 20, so "most" means at least 21 of them.
    const i32 most = 4 * windows / 5;
    const i32 weak = counts[0] + counts[1];
    const i32 strong = counts[4] + counts[5];
    // The order matters: a scene of class 0 would also pass the test for class 1. What fits no
    // clear pattern ends as 3 or 4. With 25 windows, 5 weak and 3 strong ones give 4, while 10
    // weak ones give 3.
    if (weak == windows && counts[0] > most) return 0;
    if (weak > most) return 1;
    if (weak + counts[2] > most && strong == 0) return 2;
    if (strong > windows / 4 && weak == 0) return 5;
    return weak < windows / 3 && strong > 0 ? 4 : 3;
}

}  // namespace

// One window with a new value is enough to accept the frame. A value of 0 also counts as new,
// since a dark or flat window may well stay at 0.
bool verify_statistics(const af_state& af) {
    return std::ranges::any_of(af.wois, [&](const woi_record& woi) {
        const i32 fv = woi.stats.fv_1;
        return fv == 0 || fv != woi.stats.fv_history_1.at(af.frame_counter, 1);
    });
}

void calculate_common_statistics_descriptors(af_state& af) {
    af.lens.lens_history.at(af.frame_counter) = af.lens.frame_lens_position;
    // The sums start from what the fields hold, and the counters below are raised but not cleared
    // here. They have to be reset before each frame; set_scene_contrast refuses class counts that
    // do not add up to the number of windows.
    i64 fv_sum = af.common.fv_mean_1;
    i64 relative_rise_sum = af.common.fv_rise_rel_mean;
    for (woi_record& woi : af.wois) {
        remember_frame(woi, af.frame_counter);
        measure_change(woi.change, woi.stats);
        fv_sum += woi.stats.fv_1;
        relative_rise_sum += woi.change.fv_rise_rel_1;
        calculate_woi_contrast(af, woi);
        // Has to come before the validity test, because it may drop the window. The contrast
        // classes were counted before that, so a window dropped in this frame is still among the
        // valid ones there.
        if (!af.still.saturation_check_inhibit) do_statistics_saturation_check(af, woi);
        if (!is_valid(af, woi)) continue;
        ++af.selection.valid_woi_count;
        if (!is_saturated(af, woi)) ++af.selection.valid_unsaturated_woi_count;
    }
    af.common.fv_mean_1 = saturate_to<i32>(fv_sum / af.grid.woi_count);
    af.common.fv_rise_rel_mean = saturate_to<i32>(relative_rise_sum / af.grid.woi_count);
    update_percentiles(af);
}

oq_status set_scene_contrast(af_state& af) {
    const contrast_counts& counts = af.common.contrast_class_counts;
    // Guards against classing a scene from counts that are incomplete or have piled up over
    // several frames.
    if (std::reduce(counts.begin(), counts.end()) != af.grid.woi_count)
        return oq_status_bad_argument;
    af.scene.scene_contrast = scene_contrast_class(counts, af.grid.woi_count);
    return oq_status_ok;
}

}  // namespace zeq
