// The course of each window's focus values through a search.
#include "af/descriptors/descriptors.h"

namespace zeq {
namespace {

// Runs before the vote of the same frame, so peak_fv and fv_low already include the present
// sample, and the differences later taken from them cannot be negative.
void follow_course(woi_course& course, const af_statistics& stats, const woi_change& change) {
    course.fv_high = std::max(course.fv_high, stats.fv_1);
    course.fv_low = std::min(course.fv_low, stats.fv_1);
    course.fv_low_2 = std::min(course.fv_low_2, stats.fv_2);
    course.peak_fv = std::max(course.peak_fv, stats.fv_1);
    course.peak_fv_2 = std::max(course.peak_fv_2, stats.fv_2);

    if (change.fv_fall_1 > 0) {
        // The value before a fall is a local top, and fall_peak_fv keeps the highest of these. If
        // the last step of 100, 140, 120 counts as a fall, it becomes 140 and the depth 20.
        course.fall_peak_fv = std::max(course.fall_peak_fv, change.previous_fv_1);
        course.fv_fall_depth = std::max(course.fv_fall_depth, course.peak_fv - stats.fv_1);
    }
    // Counts a climb back over the highest such top. With a top of 140, going from 130 to 145
    // counts once; the next frame adds nothing, since 145 is no longer below 140.
    if (change.previous_fv_1 < course.fall_peak_fv && course.fall_peak_fv <= stats.fv_1)
        ++course.sample_state;
    if (change.fv_rise_1 > 0) {
        if (course.peak_fv > course.fall_peak_fv)
            course.fv_drop = course.peak_fv - course.fall_peak_fv;
        course.fv_base = std::max(course.fv_base, stats.fv_1 - course.fv_low);
    }
    if (change.fv_rise_2 > 0)
        course.fv_base_2 = std::max(course.fv_base_2, stats.fv_2 - course.fv_low_2);
}

// The further below its peak a window is, the more it has to rise.
bool votes_rising(const woi_record& woi) {
    const i32 fv = woi.stats.fv_1;
    const i32 rise = woi.change.fv_rise_1;
    const i32 below_peak = woi.course.peak_fv - fv;
    // The alternatives trade a larger rise for looser conditions. At 6800 with a peak of 7200, a
    // rise of 130 passes the first, being over 6800 / 68 = 100 and over 0.3 * 400 = 120.
    return (rise > fv / 68 && to_float(rise) > 0.3f * to_float(below_peak)) ||
           (rise > fv / 32 && !woi.ratio.woi_hold_flag) ||
           (rise > fv / 18 && rise > below_peak / 8) || rise > fv / 8;
}

bool votes_falling(const af_state& af, const woi_record& woi, i32 position) {
    const i32 fv = woi.stats.fv_1;
    const i32 fall = woi.change.fv_fall_1;
    const i32 peak = woi.course.peak_fv;
    // Lets a small fall count only late in the travel: beyond position_950 when heading near,
    // below position_100 otherwise.
    const bool well_under_way = is_heading_near(af) ? position > af.lens_positions.position_950
                                                    : position < af.lens_positions.position_100;
    // Makes a falling vote stick. With a peak of 1800, a value of 1690 keeps it without a further
    // fall, because 110 exceeds 1800 / 18 = 100.
    const bool keeps_falling = woi.change.previous_direction_vote == vote_falling &&
                               (fall > 0 || peak - fv > peak / 18) && !af.search.reverse_needed;
    return (fall > fv / 82 && woi.ratio.woi_state >= woi_at_peak && well_under_way) ||
           (fall > fv / 32 && !woi.ratio.woi_hold_flag) || fall > fv / 18 || keeps_falling;
}

// Rising is tested first, so a sufficient rise ends a falling vote that keeps_falling would carry
// on.
woi_vote direction_vote_of(const af_state& af, const woi_record& woi, i32 position) {
    if (votes_rising(woi)) return vote_rising;
    return votes_falling(af, woi, position) ? vote_falling : vote_undecided;
}

void accumulate_turns(const af_state& af, woi_change& change) {
    const bool lens_goes_to_and_fro = af.results.status == oq_zeq_af_status_local_search ||
                                      (!is_forward_pass(af) && af.search.search_start_flag);
    // A step without a rise counts as -1, even when the value stayed flat.
    const i32 step = change.fv_rise_1 > 0 ? 1 : -1;
    change.turn_accumulator = lens_goes_to_and_fro ? change.turn_accumulator + step : 0;
}

// The classes are cumulative. For a whole of 3200 the limits are 100, 133, 177 and 457, so an
// amount of 150 is both small and medium.
change_tests classes_of(i32 amount, i32 whole) {
    return {.small = amount > whole / 32,
            .medium = amount > whole / 24,
            .large = amount > whole / 18,
            .huge = amount > whole / 7};
}

void count_course(af_state& af, const woi_course& course) {
    search_state_descriptors& all = af.course;
    change_tests gain = classes_of(course.fv_base, course.peak_fv);
    gain.medium = gain.small;  // a gain has no class at a 24th
    count_change(all.search_state_counts_1, gain);

    const change_tests depth = classes_of(course.fv_fall_depth, course.peak_fv);
    count_change(all.search_state_counts_2, depth);
    if (is_forward_pass(af) && is_heading_near(af))
        count_change(all.forward_near_depth_counts, depth);

    count_change(all.search_state_counts_3,
                 classes_of(course.fv_high - course.fv_low, course.fv_high));
}

}  // namespace

void calculate_luminance_change_num(af_state& af, const woi_record& woi) {
    const i32 change = woi.change.luma_change;
    const i32 luma = woi.stats.luma_sum;
    count_change(af.common.luminance_change_counts, {.small = change > luma / 48,
                                                     .medium = change > luma / 32,
                                                     .large = change > luma / 18,
                                                     .huge = change > luma / 12});
}

void calculate_search_state_statistics_descriptors(af_state& af, woi_record& woi, i32 position) {
    follow_course(woi.course, woi.stats, woi.change);
    // Must come before the new vote, which reads the old one through keeps_falling.
    woi.change.previous_direction_vote = woi.change.direction_vote;
    woi.change.direction_vote = direction_vote_of(af, woi, position);
    accumulate_turns(af, woi.change);
    calculate_luminance_change_num(af, woi);
    analyze_woi_reliability_peak_independent(af, woi, position);
    count_course(af, woi.course);
}

}  // namespace zeq
