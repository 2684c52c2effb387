// The list of convincing peaks, from near to far, and look-ups among the windows' peaks.
#include "af/descriptors/descriptors.h"

namespace zeq {
namespace {

// A pass that has come a long way has seen more noise, and asks more of a peak: from 1 to 2.5, by
// the quarters of the focus range that the pass has covered.
float demand_factor(const af_state& af) {
    // The factor stays at 1 for the first quarter of the range, is 2 at half of it, and stops
    // growing at 62.5 percent.
    const float quarters = 4 * share_of_focus_range(af.lens_positions, pass_travel(af));
    return std::clamp(quarters, 1.0f, 2.5f);
}

float demanded_height(const af_state& af, i32 fv) {
    return demand_factor(af) * to_float(fv);
}

// A fifth of the demanded height, the factor taken first.
float fifth_of_demanded_height(const af_state& af, i32 fv) {
    // Floating-point products depend on their order, so dividing demanded_height by five could
    // round differently and tip a close comparison.
    return 0.2f * demand_factor(af) * to_float(fv);
}

bool filters_agree(const af_state& af, const woi_record& woi) {
    const woi_peaks& peaks = woi.peaks;
    const float attenuation =
        calculate_lens_position_attenuation_factor(af.lens_positions, peaks.peak_position, 0.4f);
    // Scaling the gap avoids a division by the tolerance. An attenuation of 1 gives 18 parts, so
    // with a range of 360 the gap may run from -20 to 19 positions; an attenuation of 0.5 gives 9
    // parts and doubles that tolerance.
    const i32 parts = wrap_to<u8>(trunc_to<i32>(attenuation * 18));
    const i32 gap = (peaks.peak_position - peaks.second_peak_position) * parts;
    const i32 range = inf_to_85(af.lens_positions);
    // One of the three is enough: a small gap, overlapping intervals, or a mark on the window.
    return (-range <= gap && gap < range) ||
           peaks.peak_interval.overlaps(peaks.second_peak_interval) ||
           af.peaks.marked_peak_mask.has(woi.index);
}

bool passes_agree(const af_state& af, const woi_record& woi) {
    // Intervals that miss each other are forgiven if the peaks lie within 1/22 of the range, 20
    // positions for a range of 440.
    return woi.peaks.peak_interval.overlaps(woi.forward.peak_interval) ||
           std::abs(woi.peaks.peak_position - woi.forward.peak_position) <=
               std::abs(inf_to_85(af.lens_positions)) / 22;
}

bool is_first_sighting(const af_state& af, const woi_record& woi) {
    return is_forward_pass(af) && af.peaks.previous_listed_peak_mask.word_of(woi.index) == 0;
}

// A sharp window deserves it, and a face or a still cannot afford to be choosy.
bool has_benefit_of_doubt(const af_state& af, const woi_record& woi) {
    return !woi.ratio.woi_hold_flag || af.area.face_window_active || is_still(af);
}

bool climbed_to_peak(const af_state& af, const woi_record& woi) {
    const woi_course& course = woi.course;
    const float height = demanded_height(af, course.peak_fv);
    const float climb = to_float(course.fv_drop);
    // For a peak of 4800 and a demand factor of 1, a climb of more than 960 settles it; with the
    // factor at 2.5 it takes more than 2400.
    if (climb > fifth_of_demanded_height(af, course.peak_fv)) return true;
    // Smaller evidence is admitted only for the two lowest sample states. For the same peak and a
    // factor of 1, that is standing more than 150 above the low, or climbing more than 100 with
    // the benefit of the doubt.
    if (course.sample_state < 2) {
        const bool stands_out = to_float(course.peak_fv - course.fv_low) > height / 32 &&
                                woi.change.fv_fall_1 > 0 && !woi.ratio.woi_reverse_flag;
        if ((stands_out && is_first_sighting(af, woi)) ||
            course.forward_fv_drop > course.fv_high / 18 ||
            (climb > height / 48 && has_benefit_of_doubt(af, woi))) {
            return true;
        }
    }
    // The last resort needs a clearly sharp window; outside video it must also have climbed at
    // least a little.
    return woi.ratio.woi_rise_flag && (course.fv_drop > 0 || is_video(af));
}

bool fell_from_peak(const af_state& af, const woi_record& woi) {
    const woi_ratio& ratio = woi.ratio;
    const float height = demanded_height(af, woi.course.peak_fv);
    const float fall = to_float(woi.course.peak_fv - woi.stats.fv_1);
    // Video does not wait for a fall. The strict comparison shuts out the undecided weight of 0.5,
    // so such a window has to prove itself by its fall: for a peak of 6800 and a factor of 1, over
    // 1360, 161 or 100 depending on the flags.
    return is_video(af) || (ratio.step_weight > 0.5f && ratio.woi_state != woi_no_evidence) ||
           fall > fifth_of_demanded_height(af, woi.course.peak_fv) ||
           (fall > height / 42 && !ratio.woi_reverse_flag) ||
           (fall > height / 68 && (has_benefit_of_doubt(af, woi) || is_first_sighting(af, woi)));
}

bool is_needless_highlight(const af_state& af, const woi_record& woi) {
    if (!is_saturated(af, woi) || !has_enough_unsaturated_wois(af)) return false;
    // Depends on the windows handled so far: once one peak has been chosen, peaks no longer count
    // as scarce and later saturated windows need a pronounced peak.
    const bool peaks_are_scarce =
        !has_chosen_woi(af) && af.selection.valid_woi_count < af.grid.woi_count_half;
    const bool has_pronounced_peak = to_float(woi.course.fv_high - woi.course.fv_low) >
                                     demanded_height(af, woi.course.fv_high) / 7;
    return !peaks_are_scarce && !has_pronounced_peak;
}

// The reverse pass only confirms peaks; it finds no new ones.
bool may_be_listed(const af_state& af, const woi_record& woi) {
    // A marked window gets in on either pass, even if it was not listed before.
    return is_forward_pass(af) || af.peaks.previous_listed_peak_mask.has(woi.index) ||
           af.peaks.marked_peak_mask.has(woi.index);
}

// Behind its equals. A full list loses its farthest entry.
void insert_peak(focus_peak_descriptors& all, listed_peak peak) {
    const std::span<listed_peak> list = all.peak_list;
    // The count goes on past the capacity of the list, so it is capped before it serves as an
    // index.
    size_t slot = std::min<size_t>(all.listed_peak_count, list.size());
    // The strict comparison keeps equals in order: adding another 700 to 900, 700, 500 moves only
    // the 500 down.
    for (; slot > 0 && list[slot - 1].position < peak.position; --slot) {
        if (slot < list.size()) list[slot] = list[slot - 1];
    }
    if (slot < list.size()) list[slot] = peak;
    // Mask and count are updated even when a full list had no slot for the peak, so the count can
    // exceed the number of stored entries and readers must cap it.
    all.listed_peak_mask.add(peak.woi);
    ++all.listed_peak_count;
}

}  // namespace

bool find_true_peaks(af_state& af, const woi_record& woi) {
    const bool is_true_peak = filters_agree(af, woi) && passes_agree(af, woi) &&
                              climbed_to_peak(af, woi) && fell_from_peak(af, woi) &&
                              !is_needless_highlight(af, woi) && may_be_listed(af, woi);
    if (!is_true_peak) return false;
    const i32 position = woi.peaks.peak_position;
    // The chosen window is the one with the nearest listed peak, that is, the highest position; on
    // a tie the earlier one stays. Testing for a choice first keeps woi_at from being asked for a
    // window that was never chosen.
    if (!has_chosen_woi(af) || position > woi_at(af, af.peaks.chosen_woi).peaks.peak_position)
        af.peaks.chosen_woi = woi.index;
    insert_peak(af.peaks, {position, woi.index});
    return true;
}

std::optional<i32> is_valid_peak(const af_state& af, const window_mask& mask,
                                 const woi_record& woi) {
    const focus_peak_descriptors& all = af.peaks;
    const i32 peak = woi.peaks.peak_position;
    const i32 forward_peak = woi.forward.peak_position;
    // A peak listed in this pass is returned even if the window is outside the mask.
    if (all.listed_peak_mask.has(woi.index)) return peak;
    if (!mask.has(woi.index)) return std::nullopt;

    // With a range of 1000 the two peaks must lie less than 50 apart; a forward peak of 0 skips
    // that test.
    const bool close = forward_peak == 0 || to_float(std::abs(peak - forward_peak)) <
                                                0.05f * to_float(inf_to_eoc(af.lens_positions));
    if (close && all.previous_listed_peak_mask.has(woi.index)) return forward_peak;
    // The order sets the preference: a peak listed on the earlier pass comes before one that is
    // merely reliable now, and an earlier reliable one comes last.
    if (all.reliable_peak_mask.has(woi.index)) return peak;
    if (close && all.previous_reliable_peak_mask.has(woi.index)) return forward_peak;
    return std::nullopt;
}

i32 find_nearest_neighbor_peak(const af_state& af, const window_mask& mask, const woi_record& woi,
                               i32 default_position, i32& misses) {
    const i32 width = af.grid.woi_grid_width;
    // The limit itself is excluded: a grid 16 wide is searched at radius 1 alone, one 30 wide at
    // radii 1 to 3.
    const float radius_limit = std::max(2.0f, 0.12f * to_float(width));
    i64 sum = 0;
    i32 found = 0;
    for (i32 radius = 1; to_float(radius) < radius_limit && found < 2; ++radius) {
        // Each larger square contains the smaller ones, so the tally restarts; carrying it over
        // would count the inner windows twice.
        sum = 0;
        found = 0;
        for (const woi_record& other : af.wois) {
            // Rows and columns are compared separately, so the end of one row is not next to the
            // start of the following one. The window itself, at distance 0, takes part too.
            const i32 distance = std::max(std::abs(other.index / width - woi.index / width),
                                          std::abs(other.index % width - woi.index % width));
            const std::optional<i32> peak = is_valid_peak(af, mask, other);
            if (distance > radius || !peak) continue;
            sum += *peak;
            ++found;
        }
    }
    // The search stops at two peaks, but a single one found at the widest radius is still used.
    // Peaks at 500 and 520 give 510.
    if (found != 0) return saturate_to<i32>(sum / found);
    ++misses;
    return default_position + 1;
}

i32 find_closest_extrapolated_lens_position(const af_state& af, const window_mask& mask) {
    // Nearer means a higher position. The result stays 0 if the mask holds no window or no
    // extrapolated position is above 0.
    i32 nearest = 0;
    for (const woi_record& woi : af.wois) {
        if (mask.has(woi.index)) nearest = std::max(nearest, woi.ratio.extrapolated_peak_position);
    }
    return nearest;
}

}  // namespace zeq
