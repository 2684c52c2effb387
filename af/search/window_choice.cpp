// Whose peak the lens goes to. It is the nearest, unless that looks like a stray and a farther one
// is sharper or much stronger.
#include "af/descriptors/descriptors.h"
#include "af/search/search.h"

namespace zeq {
namespace {

// The slope of a sharp peak; one that is to displace a nearer peak needs more.
constexpr contrast_ramp nearest_peak_gate{&af_contrast_levels::c4, &af_contrast_levels::c6, 0.5f,
                                          0.1f, 0.4f};
constexpr contrast_ramp farther_peak_gate{&af_contrast_levels::c4, &af_contrast_levels::c6, 0.6f,
                                          0.2f, 0.4f};

// Distances, as divisors of the way from infinity to 85 mm.
constexpr i32 broad_peak_diff = 18;
// A larger divisor gives a shorter distance. If the way from infinity to 85 mm is 720 lens steps,
// 24 stands for 30 steps, 30 for 24, 36 for 20 and 64 for 11.
constexpr i32 min_max_peak_diff = 24;
constexpr i32 current_prev_peak_diff_unclear_peak = 30;
constexpr i32 standalone_next_peak_diff = 36;
constexpr i32 standalone_max_peak_diff = 64;

// The sign of the range is dropped, so callers get a length and not a direction. The division
// truncates: a range shorter than the divisor gives 0. The range comes from the learnt lens table,
// so these distances change with it.
i32 part_of_range(const af_state& af, i32 divisor) {
    return std::abs(inf_to_85(af.lens_positions)) / divisor;
}

// There is no check for no_woi here, so has_chosen_woi must hold before the call. choose_final_woi
// tests that first.
woi_record& chosen_record(af_state& af) {
    return woi_at(af, af.peaks.chosen_woi);
}

// Windows that are still rising may be the nearest of all.
void list_rising_windows(af_state& af) {
    // With no valid windows the count is 0, so a counter of 0 already ends the function here.
    if (af.peaks.peak_counter_d >= af.selection.valid_woi_count) return;
    for (const woi_record& woi : af.wois) {
        // Video takes a rising window only once its state is woi_at_peak. The other uses take any
        // valid window that still rises and is not held back.
        if (is_valid(af, woi) && !af.selection.excluded_woi_mask.has(woi.index) &&
            woi.change.fv_rise_1 > 0 && (woi.ratio.woi_state == woi_at_peak || !is_video(af))) {
            find_true_peaks(af, woi);
        }
    }
}

// Indexes the mask with the chosen window, so it may run only when there is one. The caller's ||
// sees to that by testing has_chosen_woi first.
bool peaks_are_unreliable(const af_state& af) {
    const window_mask& unreliable = af.peaks.unreliable_peak_mask;
    // A still must end with some focus, so doubtful peaks are accepted once an eighth of its
    // frames is spent. With a limit of 40, that is from a count of 6 on, as 40 / 8 = 5 must be
    // exceeded.
    const bool still_takes_what_there_is =
        is_still(af) && af.still.still_iteration_count > af.tuned.max_af_iter_still_af_request / 8;
    return unreliable.first_word() != 0 && !still_takes_what_there_is &&
           (unreliable.has(af.peaks.chosen_woi) || unreliable.count() > af.grid.woi_count_quarter);
}

// Fewer than three listed peaks leave the nearest one unchallenged. With three or more, either
// many windows must have a peak or the nearest one's peak interval must be broad.
bool has_alternatives(const af_state& af, const woi_record& nearest) {
    const i32 listed = af.peaks.listed_peak_count;
    // The upper bound matters beyond this test: consider_farther_peaks takes that many entries of
    // peak_list, which has room for one per window.
    return listed >= 3 && listed <= af.grid.woi_count &&
           (listed > af.grid.woi_count_quarter ||
            nearest.peaks.peak_interval.width() > part_of_range(af, broad_peak_diff));
}

bool is_sharp(const af_state& af, const woi_record& woi, const contrast_ramp& gate) {
    const woi_course& course = woi.course;
    // Guards the division below. A window where only the first filter responded counts as sharp,
    // and one where neither did does not.
    if (course.peak_fv_2 == 0) return course.peak_fv != 0;
    // The ratio of the two filters, less what the learnt ratio for this resolution leads one to
    // expect. Peaks of 900 and 600 with an expected ratio of 0.9 give 1.5 - 0.9 = 0.6.
    const float slope =
        to_float(course.peak_fv) / to_float(course.peak_fv_2) - expected_filter_ratio(af);
    return slope > ramp_value(af, gate, course.peak_fv);
}

// ---- Among highlights, a peak without a neighbour is a stray

bool may_be_stray_highlight(const af_state& af, const woi_record& woi) {
    const woi_selection& selection = af.selection;
    // Three things must come together: few valid windows are unsaturated, yet more than a third of
    // the grid is valid and more than half of it is saturated.
    const bool highlights_prevail = !has_enough_unsaturated_wois(af) &&
                                    selection.valid_woi_count > af.grid.woi_count_third &&
                                    selection.saturated_woi_count > af.grid.woi_count_half;
    // The window must also have a peak nearer than infinity that it has hardly fallen from. With a
    // peak of 700, a present value of 610 still counts (90 < 100), but 600 does not.
    return highlights_prevail && is_saturated(af, woi) &&
           woi.peaks.peak_position > af.lens_positions.position_inf &&
           woi.course.peak_fv - woi.stats.fv_1 < woi.course.peak_fv / 7;
}

u16 neighbour_distance(const af_state& af, const woi_record& woi) {
    const i32 range = inf_to_85(af.lens_positions);
    // With the lens at position_950 or nearer, the widest distance applies and the fall is not
    // looked at. For a range of 704 the three results are 50 here, then 32 or 22 below.
    if (af.lens.frame_lens_position >= af.lens_positions.position_950)
        return wrap_to<u16>(range / 14);
    // A curve that has clearly come down fixes its peak better, and then a neighbour may lie
    // somewhat farther off. For a peak of 2400 the value must have dropped below 2300.
    const bool has_fallen = woi.course.peak_fv - woi.stats.fv_1 > woi.course.peak_fv / 24;
    return wrap_to<u16>(range / (has_fallen ? 22 : 32));
}

// Goes from peak to next farther peak until one has a neighbour within `threshold`.
i32 remove_singleton_peak(af_state& af, u16 threshold) {
    // A peak 255 or more steps farther is not seen as a next one, so the walk ends before such a
    // jump.
    constexpr i32 out_of_sight = 255;
    // The loop must end: a gap of 0 is within any threshold and returns, so each move goes to a
    // strictly farther peak.
    for (i32 current = af.peaks.chosen_woi;;) {
        i32 next = no_woi;
        i32 smallest_gap = out_of_sight;
        for (const woi_record& woi : af.wois) {
            // Peaks are compared on the 16 bits that learnt positions are stored in.
            const i32 gap =
                wrap_to<i16>(woi_at(af, current).peaks.peak_position - woi.peaks.peak_position);
            // Only listed, valid windows at the same distance or farther are looked at. Among
            // equal gaps the first in window order wins.
            if (woi.index != current && is_valid(af, woi) &&
                af.peaks.listed_peak_mask.has(woi.index) && gap >= 0 && gap < smallest_gap) {
                smallest_gap = gap;
                next = woi.index;
            }
        }
        // The last peak in reach is returned even if it has no neighbour. With peaks at 500, 430
        // and 420 and a threshold of 32, 500 is dropped for its gap of 70, and 430 is returned for
        // its gap of 10.
        if (next == no_woi || smallest_gap <= threshold) return current;
        // The stray stops being valid, so is_valid rejects it from here on as well as in the next
        // round.
        af.selection.valid_woi_mask.remove(current);
        current = next;
    }
}

// ---- Farther peaks

// The rival's curve is scaled to the chosen window's height to compare their shapes.
bool outweighs_chosen(const af_state& af, const woi_record& rival, i32 position) {
    const woi_record& chosen = woi_at(af, af.peaks.chosen_woi);
    // Widened to 64 bits so that the multiplications by 4 and 5 below cannot overflow.
    const i64 chosen_fv = chosen.course.peak_fv;
    const i64 rival_fv = rival.course.peak_fv;
    // The rival's peak must not be zero, which consider_farther_peaks checks before calling. With
    // a chosen peak of 1000 and a rival's of 2000 the scale is 0.5, and a rival's swing of 1600 is
    // compared as 800.
    const float scale = to_float(chosen_fv) / to_float(rival_fv);
    const auto scaled = [&](i32 fv) { return trunc_to<i64>(to_float(fv) * scale); };
    const bool far_stronger = rival_fv > 5 * chosen_fv / 2;

    const i64 chosen_range = chosen.course.fv_high - chosen.course.fv_low;
    const bool as_pronounced =
        scaled(rival.course.fv_high - rival.course.fv_low) > 7 * chosen_range / 8;
    // A flatter curve is accepted only in a centre window, and only if its peak is more than two
    // and a half times the chosen one.
    if (!as_pronounced) return far_stronger && is_centre_woi(af.grid, rival.index);

    const lens_position_table& table = af.lens_positions;
    const bool gained_more = scaled(rival.course.fv_base) > 4 * i64{chosen.course.fv_base} / 3;
    // Counts only for a search that started near, and only while the lens is still more than a
    // quarter of the way from infinity to 85 mm.
    const bool stayed_near =
        af.search.near_start && position > table.position_inf + (inf_to_85(table) >> 2);
    if (!gained_more && !stayed_near) return far_stronger;
    // A weak peak in a corner has to be beaten only barely. Against a chosen peak of 900 the rival
    // otherwise needs more than 1200, but here 901 will do.
    const bool chosen_is_weak_corner =
        chosen_fv < af.tuned.contrast_levels.c4 && is_corner_woi(af.grid, chosen.index);
    return rival_fv > (chosen_is_weak_corner ? chosen_fv : 4 * chosen_fv / 3);
}

// Only a sharp peak in the middle row, at about the same distance, may still displace a good one.
bool may_follow(const af_state& af, const woi_record& good, const woi_record& next, i32 position) {
    const woi_grid& grid = af.grid;
    const i32 gap = good.peaks.peak_position - next.peaks.peak_position;
    // A positive gap means that the next peak is farther. While the lens is beyond position_300,
    // any such gap rules it out. Nearer than that, it may be up to a thirtieth of the range: with
    // 720 steps, less than 24.
    const bool same_distance = !(gap > 0 && position < af.lens_positions.position_300) &&
                               gap < part_of_range(af, current_prev_peak_diff_unclear_peak);
    const bool in_middle_row = next.index == grid.centre_woi ||
                               next.index == grid.centre_left_woi ||
                               next.index == grid.centre_right_woi;
    return same_distance && in_middle_row && is_sharp(af, next, farther_peak_gate);
}

// The choice may change several times on the way, and outweighs_chosen then compares with
// whichever window is chosen by that time, not with the one that the walk began with.
void consider_farther_peaks(af_state& af, i32 position) {
    const std::span<const listed_peak> list = af.peaks.peak_list.first(af.peaks.listed_peak_count);
    for (size_t rank = 1; rank < list.size(); ++rank) {
        const woi_record& rival = woi_at(af, list[rank].woi);
        // Saturated rivals never win. A peak of zero would also be a division by zero in
        // outweighs_chosen and is_sharp has nothing to measure in it.
        if (is_saturated(af, rival) || rival.course.peak_fv == 0) continue;
        const bool sharp = is_sharp(af, rival, farther_peak_gate);
        const bool central = is_centre_woi(af.grid, rival.index);
        // For video a place in the centre is enough. Otherwise a central rival must be sharp or
        // outweigh the chosen window.
        if (sharp || (central && is_video(af)) || outweighs_chosen(af, rival, position))
            af.peaks.chosen_woi = rival.index;
        // A sharp or central rival ends the walk unless the next entry may follow it. That holds
        // even for a central one that was not taken. The rank check keeps the look ahead inside
        // the list.
        if ((sharp || central) && rank + 1 < list.size() &&
            !may_follow(af, rival, woi_at(af, list[rank + 1].woi), position)) {
            return;
        }
    }
}

void weigh_alternatives(af_state& af, i32 position) {
    const woi_record& nearest = chosen_record(af);
    if (may_be_stray_highlight(af, nearest))
        af.peaks.chosen_woi = remove_singleton_peak(af, neighbour_distance(af, nearest));
    // Read only now, because the removal of strays may have put another window in place.
    const i32 chosen = af.peaks.chosen_woi;
    const bool convinces =
        is_sharp(af, nearest, nearest_peak_gate) || is_centre_woi(af.grid, chosen);
    // A corner window has to face the farther peaks even when its peak convinces.
    if (!convinces || is_corner_woi(af.grid, chosen)) consider_farther_peaks(af, position);
}

// ---- Which filter

bool second_peak_is_implausible(const af_state& af, const woi_peaks& peaks) {
    // Positive when the second filter's peak is the nearer one.
    const i32 nearer_by = peaks.second_peak_position - peaks.peak_position;
    const float attenuation =
        calculate_lens_position_attenuation_factor(af.lens_positions, peaks.peak_position, 0.4f);
    // The stronger the attenuation factor, the smaller the tolerance. For a range of 720, a factor
    // of 1 allows 40 steps and a factor of 0.5 allows 80.
    const float tolerance = to_float(std::abs(inf_to_eoc(af.lens_positions))) / (attenuation * 18);
    const bool is_vaguer = peaks.second_peak_interval.width() > peaks.peak_interval.width();
    return (nearer_by >= 0 && is_vaguer) || to_float(nearer_by) >= tolerance;
}

// Compares the intervals of this pass with those of the forward pass, in both directions. A second
// peak that went the opposite way also counts as not having followed the first.
bool only_first_peak_moved(const woi_peaks& now, const woi_peaks& before) {
    return (before.peak_interval.is_below(now.peak_interval) &&
            !before.second_peak_interval.is_below(now.second_peak_interval)) ||
           (now.peak_interval.is_below(before.peak_interval) &&
            !now.second_peak_interval.is_below(before.second_peak_interval));
}

// Of the four estimates, two filters in two passes, it alone lies nearer than the rest.
bool first_peak_stands_alone(const af_state& af, const woi_record& woi) {
    std::array estimates{woi.peaks.peak_position, woi.forward.peak_position,
                         woi.peaks.second_peak_position, woi.forward.second_peak_position};
    std::ranges::sort(estimates);
    // The sort is ascending and larger positions are nearer, hence the order of the names.
    const auto [farthest, unused, runner_up, nearest] = estimates;
    // With a range of 720, estimates of 300, 305, 310 and 345 pass if 345 is this pass's first
    // peak: the spread of 45 exceeds 30, and the lead of 35 is at least 11.
    return nearest == woi.peaks.peak_position &&
           nearest - farthest > part_of_range(af, min_max_peak_diff) &&
           nearest - runner_up >= part_of_range(af, standalone_max_peak_diff) &&
           woi.peaks.second_peak_position - runner_up <=
               part_of_range(af, standalone_next_peak_diff);
}

// Both filters must have fallen from their peaks.
bool second_curve_is_clearer(const woi_record& woi) {
    const woi_course& course = woi.course;
    const i64 peak_2 = course.peak_fv_2;
    // Peak divided by fall, so the smaller quotient marks the deeper fall; the second filter must
    // win by about a third. A fall from 600 to 400 gives 2400 / 600 = 4, one from 1000 to 900
    // gives 10, so the second fell further.
    const bool fell_further = 4 * peak_2 / (3 * (peak_2 - woi.stats.fv_2)) <
                              course.peak_fv / (course.peak_fv - woi.stats.fv_1);
    const i64 gain_2 =
        trunc_to<i32>(to_float(course.fv_base_2) / to_float(course.peak_fv) * to_float(peak_2));
    const bool gained_more =
        course.fv_base < 2 * gain_2 / 3 && course.fv_base < course.peak_fv / 12;
    return fell_further || gained_more;
}

// Tests run from plain to subtle: first what rules the second peak out, then what settles it at
// once, and last how well each filter repeated its forward result.
bool prefers_second_filter(const af_state& af, const woi_record& woi) {
    const woi_peaks& peaks = woi.peaks;
    const i32 farther_by = peaks.peak_position - peaks.second_peak_position;
    if (farther_by == 0 || second_peak_is_implausible(af, peaks)) return false;
    if (only_first_peak_moved(peaks, woi.forward) || woi.ratio.woi_state == woi_at_peak)
        return true;
    // Without a fall in both curves there is nothing to compare. This also keeps the divisors in
    // second_curve_is_clearer from being zero.
    if (woi.course.peak_fv_2 == woi.stats.fv_2 || woi.course.peak_fv == woi.stats.fv_1)
        return false;

    // The filter whose peak moved less between the passes is believed. If the first went from 412
    // to 400 and the second from 398 to 396, 2 < 12 favours the second.
    const i32 first_moved = std::abs(peaks.peak_position - woi.forward.peak_position);
    const i32 second_moved =
        std::abs(peaks.second_peak_position - woi.forward.second_peak_position);
    if (second_moved < first_moved || first_peak_stands_alone(af, woi) ||
        (farther_by > 0 && af.peaks.marked_peak_mask.has(woi.index))) {
        return true;
    }
    // On a tie the second filter needs the clearer curve or a peak farther by at least an
    // eighteenth of the range, 40 steps of 720.
    return second_moved == first_moved &&
           (second_curve_is_clearer(woi) || farther_by >= part_of_range(af, broad_peak_diff));
}

}  // namespace

// False means that this call gave the search up as failed. True does not promise a chosen window:
// it is also the answer when the search had already stopped without one.
bool choose_final_woi(af_state& af, i32 position) {
    list_rising_windows(af);
    // Comes before the failure branch so that a search already stopped is not counted as failed
    // again. The rising windows are listed first, as they may still supply a choice.
    if (!has_chosen_woi(af) && af.search.search_stopped) return true;
    if (!has_chosen_woi(af) || peaks_are_unreliable(af)) {
        af.search.search_stopped = true;
        af.search.search_converged = false;
        // Adds up over searches until af_reinit sets it back to zero.
        ++af.search.failed_search_count;
        return false;
    }
    if (has_alternatives(af, chosen_record(af))) weigh_alternatives(af, position);

    // Fetched only after the alternatives were weighed, since that may have moved the choice.
    woi_record& chosen = chosen_record(af);
    // Only ever set here, never cleared, so a value of true from before stays.
    if (prefers_second_filter(af, chosen)) af.search.use_second_filter_peak = true;

    // A pass that never climbed has nothing to add to what the forward pass found.
    if (chosen.course.fv_drop == 0 && af.peaks.previous_listed_peak_mask.has(chosen.index))
        chosen.peaks.peak_position = chosen.forward.peak_position;
    return true;
}

}  // namespace zeq
