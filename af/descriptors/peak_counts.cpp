// The tallies of a search frame: how many valid windows rise, fall, or have a peak to show.
#include "af/descriptors/descriptors.h"

namespace zeq {
namespace {

// ---- Rising windows

// Against the other windows of the frame.
bool has_weight(const af_state& af, const woi_record& woi) {
    // Either test is enough, so the lower bar decides. With percentiles of 400 and 2000 the bars
    // are 300 and 500, and a peak value of 301 already has weight.
    const float peak_fv = to_float(woi.course.peak_fv);
    return peak_fv > 0.75f * to_float(af.common.fv_percentile_30) ||
           woi.course.peak_fv > af.common.fv_percentile_87 / 4;
}

// A weak window that creeps up would drag the lens on towards near.
bool rise_may_be_noise(const af_state& af, const woi_record& woi, i32 position) {
    const af_contrast_levels& levels = af.tuned.contrast_levels;
    const i32 fv = woi.stats.fv_1;
    const i32 rise = woi.change.fv_rise_1;
    // Corner windows are measured against c4, the rest against c3.
    const bool is_weak = fv <= (is_corner_woi(af.grid, woi.index) ? levels.c4 : levels.c3);
    const bool is_all_there_is = fv > levels.c3_8 && (af.area.face_window_active || is_still(af)) &&
                                 af.scene.scene_contrast <= 1 &&
                                 woi.change.previous_direction_vote != vote_falling;
    // Together with the return below, this spares a narrow band: at a focus value of 4800, rises
    // of 71 to 100 still count during a local search below position_300.
    const bool probing_from_far = af.results.status == oq_zeq_af_status_local_search &&
                                  position < af.lens_positions.position_300 && rise > fv / 68;
    return is_weak && rise <= fv / 48 && !is_all_there_is && !probing_from_far &&
           is_heading_near(af);
}

// Video asks more of a window the sharper it is and the nearer the lens stands.
bool counts_as_rising(const af_state& af, const woi_record& woi, i32 position) {
    if (!is_video(af)) return woi.ratio.woi_state < woi_at_peak;
    const bool is_central = is_centre_woi(af.grid, woi.index);
    // A centre window short of position_950 is let through with no demand on its rise.
    if (is_central && position < af.lens_positions.position_950) return true;
    const float sharpness = woi.ratio.fv_slope / ramp_value(af, full_slope_ramp, woi.stats.fv_1);
    // Truncation turns the demand into a whole number of at most 4 for both kinds, but an
    // off-centre window gets there sooner: a sharpness of 0.3 asks 1 of a centre window and 2 of
    // another. A small attenuation factor then raises it.
    const float needed = is_central ? 4 * std::min(1.0f, sharpness) : 9 * std::min(0.5f, sharpness);
    return to_float(woi.change.fv_rise_rel_1) >
           std::trunc(needed) /
               calculate_lens_position_attenuation_factor(af.lens_positions, position, 0.4f);
}

void calculate_fv_increase_num(af_state& af, const woi_record& woi, i32 position) {
    constexpr contrast_ramp sharpening_ramp{&af_contrast_levels::c3, &af_contrast_levels::c6, 0.2f,
                                            0.08f, 0.12f};
    const i32 fv = woi.stats.fv_1;
    const i32 rise = woi.change.fv_rise_1;
    // A window with a found peak takes no part in the rising tally, whatever its latest rise.
    if (!has_weight(af, woi) || af.peaks.peak_found_mask.has(woi.index)) return;
    if (rise_may_be_noise(af, woi, position) || (is_saturated(af, woi) && rise <= fv / 82)) return;
    // Counted before the stricter test below, so this tally can include windows that do not pass
    // as rising.
    if (woi.ratio.woi_rise_flag) ++af.ratio.peak_window_tertiary_count;
    if (!counts_as_rising(af, woi, position)) return;

    const woi_ratio& ratio = woi.ratio;
    const bool before_peak = ratio.woi_state < woi_at_peak;
    const bool has_evidence = ratio.fv_slope > 0 || ratio.woi_state != woi_no_evidence;
    if (before_peak) ++af.ratio.rising_window_count;
    // The flags are tested independently. At a focus value of 5400 the bars are rises over 100,
    // 128 and 168, yet a rise of 200 is large without being small if the window is already at its
    // peak.
    count_change(af.common.fv_increase_counts,
                 {.small = rise > fv / 54 && before_peak && has_evidence,
                  .medium = rise > fv / 42 && ratio.fv_slope > ramp_value(af, sharpening_ramp, fv),
                  .large = rise > fv / 32});
}

// ---- Falling windows

void calculate_fv_decrease_num(af_state& af, const woi_record& woi) {
    const woi_change& change = woi.change;
    // When too few unsaturated windows remain, the saturated ones are tallied after all.
    if (is_saturated(af, woi) && has_enough_unsaturated_wois(af)) return;
    // The second filter must have fallen too; a dip in the first alone is not tallied.
    if (af.selection.out_of_range_woi_mask.has(woi.index) || change.fv_fall_2 <= 0) return;

    const i32 luma = woi.stats.luma_sum;
    // A change of light moves the focus value without any lens movement, so the luma must have
    // changed by less than 1/42: under 100 for a sum of 4200.
    if (woi.ratio.woi_rise_flag && change.luma_change < luma / 42) {
        ++af.ratio.peak_window_count;
        if (is_centre_woi(af.grid, woi.index)) ++af.ratio.peak_window_secondary_count;
    }
    const i32 fv = woi.stats.fv_1;
    const i32 fall = change.fv_fall_1;
    // For a focus value of 8200 the bars are falls over 100, 170, 195, 256 and 455. The extra
    // conditions mean that a higher grade need not bring the lower ones: a huge fall before the
    // peak is not medium.
    count_change(af.common.fv_decrease_counts,
                 {.slight = fall > fv / 82,
                  .small = fall > fv / 48 && change.fv_fall_2 > woi.stats.fv_2 / 54,
                  .medium = fall > fv / 42 && woi.ratio.woi_state >= woi_at_peak,
                  .large = fall > fv / 32,
                  .huge = fall > fv / 18 && change.luma_change < luma / 24});
}

// ---- Windows with a peak

void mark_reliable_peaks(window_mask& reliable, const woi_record& woi) {
    // There are three outcomes: the window's bit is set, cleared, or left as it was when the
    // window is neither convincing nor featureless and its sample_state is odd.
    const woi_ratio& ratio = woi.ratio;
    const woi_course& course = woi.course;
    // Matters only while the current value is also the peak value. Short of a steep rise, the drop
    // must exceed a twelfth of the peak: over 100 for a peak of 1200.
    const bool climbed_clearly = ratio.woi_state == woi_rising_steeply ||
                                 (ratio.woi_state >= woi_rising && !ratio.woi_hold_flag &&
                                  course.fv_drop > course.peak_fv / 12);
    const bool is_convincing = ratio.ratio_high_flag || ratio.woi_state == woi_at_peak ||
                               (course.peak_fv == woi.stats.fv_1 && climbed_clearly);
    const bool climbed_back = course.sample_state % 2 == 0;
    const bool is_featureless = ratio.woi_state == woi_no_evidence && ratio.woi_hold_flag;
    if (is_convincing && !climbed_back) {
        reliable.add(woi.index);
    } else if (climbed_back || is_featureless) {
        // An even sample_state clears the bit even if the window is convincing.
        reliable.remove(woi.index);
    }
}

bool is_back_at_forward_peak(const af_state& af, const woi_record& woi, i32 position) {
    // Without a found peak of its own, the window is judged by where the lens stands now.
    const i32 here = af.peaks.peak_found_mask.has(woi.index) ? woi.peaks.peak_position : position;
    // With a reference step of 10 the forward interval must be narrower than 15 positions, and
    // with an inf_to_85 of 440 the two places may lie at most 20 apart.
    return af.peaks.previous_listed_peak_mask.has(woi.index) &&
           woi.course.forward_fv_drop > woi.course.peak_fv / 36 &&
           std::abs(woi.forward.peak_interval.width()) < 3 * af.search.reference_step / 2 &&
           std::abs(here - woi.forward.peak_position) <=
               std::abs(inf_to_85(af.lens_positions)) / 22;
}

// A larger divisor is a milder demand: for a peak value of 1200, divisor 12 asks for a base above
// 100, 8 for one above 150 and 5 for one above 240.
bool gained(const woi_record& woi, i32 divisor) {
    return woi.course.fv_base > woi.course.peak_fv / divisor;
}

// Towards infinity the gain must be borne out by two frames of fall, until the lens is nearly
// there.
bool shows_clear_peak_in_video(const af_state& af, const woi_record& woi, i32 position) {
    const af_contrast_levels& levels = af.tuned.contrast_levels;
    const woi_change& change = woi.change;
    const bool is_strong = gained(woi, 12) && woi.stats.fv_1 > levels.c4;
    // A gain of more than an eighth is enough at any focus value; smaller ones need the value to
    // exceed c2 or c4.
    if (!is_strong && !(gained(woi, 10) && woi.stats.fv_1 > levels.c2) && !gained(woi, 8))
        return false;
    if (is_heading_near(af)) return true;

    const i32 peak_fv = woi.course.peak_fv;
    // If the previous frame held the peak there has been one fall at most, so this test must fail.
    // The sum is taken in 64 bits so that it cannot overflow. For a peak of 4200 the falls must
    // exceed 100 together, or 131 if the window is not strong.
    const bool fell_twice =
        peak_fv != change.previous_fv_1 &&
        i64{change.fv_fall_1} + change.previous_fv_fall_1 > peak_fv / (is_strong ? 42 : 32);
    const i32 near_infinity = af.lens_positions.position_inf + (inf_to_85(af.lens_positions) >> 3);
    return fell_twice || (position < near_infinity && change.fv_fall_1 > 0);
}

bool shows_clear_peak(const af_state& af, const woi_record& woi) {
    // On a reverse pass towards near, the fall seen on the forward pass decides by itself; the
    // gain and the present focus value are not consulted.
    if (!is_forward_pass(af) && is_heading_near(af))
        return woi.course.forward_fv_drop > woi.course.peak_fv / 18;
    const af_contrast_levels& levels = af.tuned.contrast_levels;
    return (gained(woi, 8) && woi.stats.fv_1 > levels.c4) ||
           (gained(woi, 7) && woi.stats.fv_1 > levels.c2) || gained(woi, 5);
}

bool levels_off_beyond_infinity(const af_state& af, const woi_record& woi, i32 position) {
    // A falling value passes the rise test as well, since only an upper bound is set.
    return is_heading_far(af) && position < af.lens_positions.position_inf &&
           woi.change.fv_rise_1 < woi.stats.fv_1 / 96 && gained(woi, 24);
}

void count_peak(af_state& af, const woi_record& woi, i32 position) {
    peak_counters& counters = af.peaks.counters;
    // Comes before the early return, so a window without a listed peak can still count here.
    if (is_back_at_forward_peak(af, woi, position)) ++counters.peak_counter_g;
    const bool has_peak = af.peaks.listed_peak_mask.has(woi.index) ||
                          (is_video(af) && woi.ratio.woi_state >= woi_at_peak);
    if (!has_peak) return;

    const i32 step = last_step_size(af, position);
    // With a search direction of 1 the lens moves to lower positions: a peak at 500 and a lens at
    // 470 give 30. A peak still ahead gives a negative number and passes both tests below.
    const i32 behind_lens = (woi.peaks.peak_position - position) * af.search.search_direction;
    if (behind_lens < 3 * step / 2) ++counters.peak_counter_e;
    if (behind_lens < 5 * step / 2) ++counters.peak_counter_f;
    if (is_video(af)) {
        if (shows_clear_peak_in_video(af, woi, position)) ++counters.peak_counter_a;
    } else if (shows_clear_peak(af, woi)) {
        ++counters.peak_counter_a;
        if (woi.index < af.grid.bottom_row_start) ++counters.peak_counter_c;
    }
    if (levels_off_beyond_infinity(af, woi, position)) ++counters.peak_counter_b;
}

}  // namespace

void count_valid_woi(af_state& af, const woi_record& woi, i32 position) {
    if (woi.change.fv_rise_1 > 0) calculate_fv_increase_num(af, woi, position);
    if (af.peaks.peak_found_mask.has(woi.index)) {
        if (!analyze_woi_reliability_peak_dependent(af, woi, position) ||
            af.selection.excluded_woi_mask.has(woi.index)) {
            return;
        }
        if (has_weight(af, woi) || woi.course.peak_fv > af.tuned.contrast_levels.c4) {
            calculate_fv_decrease_num(af, woi);
            // Must run before count_peak, which reads the listed_peak_mask that this call adds to.
            // The mask carries the outcome, so the return value is not needed.
            find_true_peaks(af, woi);
        }
    } else if (!is_forward_pass(af) && is_heading_far(af)) {
        // Windows without a found peak are screened only on a reverse pass towards far; otherwise
        // they go straight on to the peak counters.
        if (!analyze_woi_reliability_criterion_c(af, woi)) return;
    }
    mark_reliable_peaks(af.peaks.reliable_peak_mask, woi);
    count_peak(af, woi, position);
}

}  // namespace zeq
