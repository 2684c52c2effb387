// Seven criteria by which a window's curve is not that of a lens passing a peak. A window that is
// dropped stays out until the next search.
#include "af/descriptors/descriptors.h"

namespace zeq {
namespace {

bool keep_unless(af_state& af, const woi_record& woi, bool is_unreliable) {
    if (is_unreliable) set_woi_to_invalid(af, woi);
    return !is_unreliable;
}

// ---- Criterion a: the curve stays flat while those of other windows do not

bool is_ready_to_judge_flatness(const af_state& af, i32 position) {
    if (af.results.status != oq_zeq_af_status_extended_search || af.area.face_window_active)
        return false;
    const lens_position_table& table = af.lens_positions;
    if (is_heading_near(af)) return is_nearer_than(table, far_near_threshold_far, position);
    return !is_video(af) || is_farther_than(table, far_near_threshold_far, position);
}

// The flatter the curve, the sooner the search gives up on it.
bool stays_flat(const af_state& af, const woi_record& woi, i32 position) {
    const lens_position_table& table = af.lens_positions;
    const change_counts& ranges = af.course.search_state_counts_3;
    const i32 fv = woi.stats.fv_1;
    const i32 range = woi.course.fv_high - woi.course.fv_low;
    const i32 frames = af.search.extended_search_iterations;
    const bool rising = woi.change.fv_rise_1 > 0;
    const auto is_past = [&](float going_near) {
        return is_heading_near(af) ? is_nearer_than(table, going_near, position)
                                   : is_farther_than(table, far_near_threshold_near, position);
    };

    if (range < fv / 32 && ranges.small > af.grid.woi_count_quarter) {
        const i32 video_patience = af.search.reverse_needed ? 4 : 3;
        return (rising && fv < af.tuned.contrast_levels.c4 && range < fv / 42) ||
               frames > (is_video(af) ? video_patience : 2);
    }
    if (range < fv / 18 && !is_video(af) && ranges.large > af.grid.woi_count_quarter) {
        const i32 patience = (is_forward_pass(af) ? 3 : 5) + (range < fv / 24 ? 0 : 1);
        return is_saturated(af, woi) || frames >= patience;
    }
    if (range < fv / 8 && ranges.large > af.grid.woi_count_third) {
        const bool use_allows = is_for_stills(af) || (is_preview(af) && range < fv / 12);
        return use_allows && is_past(far_near_threshold_near) && is_forward_pass(af) &&
               frames > (rising ? 4 : 5);
    }
    return range < woi.course.fv_high / 7 && ranges.huge > af.grid.woi_count_quarter &&
           is_forward_pass(af) && is_for_stills(af) && frames > 5 &&
           is_past(deep_macro_threshold_far);
}

bool analyze_woi_reliability_criterion_a(af_state& af, const woi_record& woi, i32 position) {
    return keep_unless(af, woi,
                       is_ready_to_judge_flatness(af, position) && stays_flat(af, woi, position));
}

// ---- Criterion b: it keeps rising, or falling, whichever way the lens goes

bool analyze_woi_reliability_criterion_b(af_state& af, const woi_record& woi) {
    constexpr i32 one_sided_frames = 4;
    return keep_unless(af, woi, std::abs(woi.change.turn_accumulator) == one_sided_frames);
}

// ---- Criterion c: the second pass finds both filters' peaks elsewhere

bool both_below(const woi_peaks& lower, const woi_peaks& upper) {
    return lower.peak_interval.is_below(upper.peak_interval) &&
           lower.second_peak_interval.is_below(upper.second_peak_interval);
}

// By a `parts`-th of the range. Close to the far stop, positions tell too little to differ.
bool lie_apart(const lens_position_table& table, const woi_peaks& lower, const woi_peaks& upper,
               i32 parts) {
    const i32 overtravel = table.position_inf - table.position_soc;
    const bool clear_of_stop = upper.peak_position > table.position_soc + (3 * overtravel >> 2) ||
                               lower.peak_position > middle_of_overtravel(table);
    const i32 shift = std::min(upper.peak_position - lower.peak_position,
                               upper.second_peak_position - lower.second_peak_position);
    return clear_of_stop && parts * shift >= std::abs(inf_to_85(table));
}

bool peak_has_moved(const af_state& af, const woi_record& woi) {
    const lens_position_table& table = af.lens_positions;
    const i32 peak = woi.peaks.peak_position;
    const i32 parts = wrap_to<u8>(
        trunc_to<i32>(calculate_lens_position_attenuation_factor(table, peak, 0.4f) * 22));
    if (both_below(woi.forward, woi.peaks) && af.peaks.peak_found_mask.has(woi.index)) {
        return lie_apart(table, woi.forward, woi.peaks, parts) ||
               (is_saturated(af, woi) && lie_apart(table, woi.forward, woi.peaks, 28));
    }
    return both_below(woi.peaks, woi.forward) && peak >= table.position_inf &&
           lie_apart(table, woi.peaks, woi.forward, parts);
}

// ---- Criterion d: it falls because its brightness changes

bool brightness_jumps(const af_state& af, const woi_record& woi) {
    const float noise = noise_factor(to_float(woi.stats.luma_sum));
    const float luma = to_float(woi.stats.luma_sum) * noise;
    const float change = to_float(woi.change.luma_change);
    const float before = to_float(woi.change.previous_luma_change);
    const auto part = [](float whole, float divisor) { return whole * (1 / divisor); };

    if (is_video(af)) {
        const bool hardly_rises =
            to_float(woi.change.fv_rise_1) < part(noise * to_float(woi.stats.fv_1), 68);
        if (change + before > part(luma, 12) || change > part(luma, 18) ||
            (change > 4 * before * noise && before > part(luma, 68)) ||
            (change > part(luma, 24) && hardly_rises)) {
            return true;
        }
    }
    const bool is_lenient = is_for_stills(af) || af.still.saturation_check_inhibit;
    return change > part(luma, is_lenient ? 7 : 12);
}

bool analyze_woi_reliability_criterion_d(af_state& af, const woi_record& woi) {
    return keep_unless(
        af, woi,
        !af.scene.normalization_needed && woi.change.fv_fall_1 > 0 && brightness_jumps(af, woi));
}

// ---- Criterion e: a highlight has hardly fallen, though the lens is far past its peak

bool analyze_woi_reliability_criterion_e(af_state& af, const woi_record& woi, i32 position) {
    const bool applies = af.results.status == oq_zeq_af_status_extended_search &&
                         is_heading_far(af) && is_saturated(af, woi) &&
                         position > af.lens_positions.position_inf;
    const i32 range = std::abs(inf_to_85(af.lens_positions));
    const i32 past_peak = woi.peaks.peak_position - position;
    const i32 peak_fv = woi.course.peak_fv;
    const i32 drop = peak_fv - woi.stats.fv_1;
    const bool lingers = (drop < peak_fv / 7 && 6 * past_peak >= range) ||
                         (drop < peak_fv / 12 && past_peak >= range / 8);
    return keep_unless(af, woi, applies && lingers);
}

// ---- Criterion f: this pass's peak is not as high as the search's

bool analyze_woi_reliability_criterion_f(af_state& af, const woi_record& woi, i32 position) {
    const float peak_fv = to_float(woi.course.peak_fv);
    const float highest = to_float(woi.course.fv_high);
    const bool differs = peak_fv < 0.8f * highest || peak_fv > 1.8f * highest;
    return keep_unless(af, woi, differs && position != woi.peaks.peak_position);
}

// ---- Criterion g: the curve must turn when the lens turns, and only then

bool ignores_turn(const af_state& af, const woi_record& woi) {
    const woi_change& change = woi.change;
    const i32 fv = woi.stats.fv_1;
    const bool same_vote = change.previous_direction_vote != vote_undecided &&
                           change.previous_direction_vote == change.direction_vote;
    const bool peak_was_seen = woi.ratio.woi_state >= woi_at_peak ||
                               woi.ratio.previous_woi_state >= woi_at_peak ||
                               af.peaks.previous_listed_peak_mask.has(woi.index);
    const bool fell_both_ways =
        (change.fv_fall_1 > fv / 42 && change.previous_fv_fall_1 > 0) ||
        (change.fv_fall_1 > 0 && change.previous_fv_fall_1 > fv / (peak_was_seen ? 48 : 32));
    const bool has_evidence = woi.ratio.woi_state != woi_no_evidence;
    const bool rose_both_ways =
        (change.fv_rise_1 > fv / (has_evidence ? 42 : 32) && change.previous_fv_rise_1 > 0) ||
        (change.fv_rise_1 > 0 && change.previous_fv_rise_1 > fv / 42);
    return same_vote || fell_both_ways || rose_both_ways;
}

bool judge_at_turn(af_state& af, const woi_record& woi) {
    const i32 fv = woi.stats.fv_1;
    const i32 rise = woi.change.fv_rise_1;
    const i32 fall_before = woi.change.previous_fv_fall_1;
    const bool barely_recovers =
        rise > 0 && rise < fv / 54 && fall_before > fv / 42 && 6 * rise < fall_before;
    if (barely_recovers) {
        af.selection.excluded_woi_mask.add(woi.index);
        ++af.selection.direction_change_count_2;
    }
    const bool is_unreliable = ignores_turn(af, woi);
    if (is_unreliable) ++af.selection.direction_change_count_2;
    return keep_unless(af, woi, is_unreliable);
}

bool rises_again(const af_state& af, const woi_record& woi) {
    if (woi.change.previous_direction_vote != vote_falling) return false;
    const bool votes_up = woi.change.direction_vote == vote_rising &&
                          af.scene.normalization_state != brightness_trend::brighter;
    const bool was_at_peak = (woi.ratio.woi_state_history & 1u << woi_at_peak) != 0;
    const bool climbed_back = (woi.course.sample_state & 2) != 0;
    return votes_up || (was_at_peak && climbed_back && woi.change.fv_rise_1 > 0);
}

bool judge_between_turns(af_state& af, const woi_record& woi) {
    woi_selection& selection = af.selection;
    if (selection.excluded_woi_mask.has(woi.index)) {
        const bool recovers =
            woi.change.fv_fall_1 <= 0 && woi.change.fv_rise_1 >= woi.stats.fv_1 / 96;
        if (!keep_unless(af, woi, !recovers)) return false;
        selection.excluded_woi_mask.remove(woi.index);
    }
    if (rises_again(af, woi)) {
        ++selection.direction_change_count_1;
        return false;
    }
    const bool has_third_peak = woi.course.sample_state == 3 && !is_video(af);
    if (has_third_peak) ++selection.direction_change_count_1;
    return keep_unless(af, woi, has_third_peak);
}

bool analyze_woi_reliability_criterion_g(af_state& af, const woi_record& woi, i32 position) {
    if (af.search.search_direction != af.search.previous_search_direction)
        return !af.search.reverse_needed || judge_at_turn(af, woi);
    const lens_position_table& table = af.lens_positions;
    return position >= std::min(table.position_100, table.position_eoc) ||
           judge_between_turns(af, woi);
}

}  // namespace

void set_woi_to_invalid(af_state& af, const woi_record& woi) {
    if (!is_valid(af, woi)) return;
    af.selection.valid_woi_mask.remove(woi.index);
    --af.selection.valid_woi_count;
    if (!is_saturated(af, woi)) --af.selection.valid_unsaturated_woi_count;
}

bool analyze_woi_reliability_criterion_c(af_state& af, const woi_record& woi) {
    const bool has_turned = !is_forward_pass(af) || has_local_flag(af, local_turned_without_peak);
    return keep_unless(af, woi, has_turned && !af.search.reverse_needed && peak_has_moved(af, woi));
}

bool analyze_woi_reliability_peak_independent(af_state& af, const woi_record& woi, i32 position) {
    return analyze_woi_reliability_criterion_b(af, woi) &&
           analyze_woi_reliability_criterion_d(af, woi) &&
           analyze_woi_reliability_criterion_g(af, woi, position);
}

bool analyze_woi_reliability_peak_dependent(af_state& af, const woi_record& woi, i32 position) {
    return analyze_woi_reliability_criterion_a(af, woi, position) &&
           analyze_woi_reliability_criterion_c(af, woi) &&
           analyze_woi_reliability_criterion_e(af, woi, position) &&
           analyze_woi_reliability_criterion_f(af, woi, position);
}

}  // namespace zeq
