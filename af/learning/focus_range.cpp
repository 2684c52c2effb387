// Corrects the position table from where searches end and where the lens still changes the image.
// One finished search makes at most one kind of correction.
#include "af/learning/learning.h"

namespace zeq {
namespace {

// How likely a search that ended at `position` looked at infinity: a logistic curve from nearly 1,
// a gravity offset below infinity, to nearly 0 at the infinity boundary.
float infinity_weight(const lens_position_table& table, const af_optomechanics& optomechanics,
                      i32 position) {
    // The curve crosses one half at 0.64 of the width. At the start the exponent is 0.64 / 0.12 =
    // 5.3, a weight of about 0.995; at the boundary it is -0.36 / 0.12 = -3, a weight of about
    // 0.05.
    constexpr float midpoint = 0.64f;
    constexpr float softness = 0.12f;
    const i32 start =
        std::max(table.position_soc, table.position_inf - optomechanics.lens_offset_horz_to_down);
    const float width = to_float(infinity_boundary(table, optomechanics) - start);
    // A width of 0 would divide by zero. With a steepness of 0 the weight is one half everywhere.
    const float steepness = width != 0 ? 1 / (softness * width) : 0;
    const double exponent = (to_float(start - position) + midpoint * width) * steepness;
    return 1 - 1 / (to_float(std::exp(exponent)) + 1);
}

// The estimate is the weighted mean of the end positions: 100 at weight 0.75 and 200 at weight
// 0.25 give 125. A result of 0 means no estimate, and follow_learned_infinity then does nothing.
void estimate_infinity(final_positions& finals) {
    finals.flp_infinity_estimate =
        finals.flp_weight_sum != 0 ? trunc_to<u16>(finals.flp_weighted_sum / finals.flp_weight_sum)
                                   : 0;
}

// The three anchors of the table while they are being corrected, with the evidence for it.
struct range_correction {
    // These are references, so the objects behind them must outlive the correction.
    const lens_position_table& before;
    const af_optomechanics& optomechanics;
    const calibration_data& data;
    const calibration_parameters& parameters;

    i64 measured_start = 0;  // of the stretch in which the lens changes the image
    i64 measured_end = 0;
    i64 soc = before.position_soc;
    i64 inf = before.position_inf;
    i64 eoc = before.position_eoc;
    focus_range_moves moved{};

    void move_inf(i64 position) {
        inf = position;
        // Compared with the original anchor, so a step that was damped to 0 does not count as a
        // move and leaves the turn to the next kind of correction.
        moved.inf = inf != before.position_inf;
    }
    void move_eoc(i64 position) {
        eoc = position;
        moved.eoc = eoc != before.position_eoc;
    }
    [[nodiscard]] i64 share_of_travel(float share) const {
        return trunc_to<i32>(share * to_float(optomechanics.lens_range_upper_limit -
                                              optomechanics.lens_range_lower_limit));
    }
    // As much of a positive gap as the number of finished searches justifies.
    [[nodiscard]] i64 damped(i64 gap) const {
        // The step grows with the natural logarithm of searches times gap: 20 searches and a gap
        // of 50 allow ln 1000 = 6.9, cut to 6. The floor of 1 keeps the logarithm from going below
        // 0.
        const u32 evidence = std::max(1u, data.finals.flp_count * wrap_to<u32>(gap));
        return std::min(gap, trunc_to<i64>(std::log(evidence)));
    }
};

// Shares of the lens's whole travel.
constexpr float min_inf_to_eoc = 0.2f;
constexpr float min_soc_to_eoc = 0.45f;
constexpr float ample_soc_to_eoc = 0.55f;

void widen_to_measured_ends(range_correction& range) {
    // Widening is not damped; the end goes to the measured value in one step.
    if (range.eoc < range.measured_end) range.move_eoc(range.measured_end);
    if (range.soc > range.measured_start) {
        range.soc = range.measured_start;
        range.moved.soc = true;
    }
}

// The anchor with more room behind it gives way.
void keep_infinity_from_near_end(range_correction& range) {
    const i64 min_gap = range.share_of_travel(min_inf_to_eoc);
    if (range.eoc - range.inf >= min_gap) return;
    const i64 upper = range.optomechanics.lens_range_upper_limit;
    const i64 lower = range.optomechanics.lens_range_lower_limit;
    // With limits 0 and 1000, the least gap is 200. For infinity at 300 and the end at 450, 550 is
    // free above and 300 below, so the end moves to 500. For 700 and 850 only 150 is free above,
    // so infinity moves down to 650.
    if (upper - range.eoc < range.inf - lower) {
        range.move_inf(
            std::max(range.eoc - min_gap, lower + range.optomechanics.lens_offset_up_to_horz));
    } else {
        range.move_eoc(std::min(range.inf + min_gap, upper));
    }
}

// Infinity cannot lie where the lens has no effect, nor below every search's end.
void raise_infinity_to_evidence(range_correction& range) {
    const calibration_data& data = range.data;
    const u32 samples = std::max(data.calibration_total_low[clear_fv_change],
                                 data.calibration_total_high[clear_fv_change]);
    i64 rise = 0;
    // The measured start counts only if it lies between infinity and the near end and enough
    // samples of the clear class back it.
    if (range.inf < range.measured_start && range.measured_start < range.eoc &&
        hundredth_of_samples(samples) != 0) {
        rise = range.damped(range.measured_start - range.inf);
    }
    if (data.finals.flp_min > range.inf)
        rise = std::max(rise, range.damped(data.finals.flp_min - range.inf));
    range.move_inf(range.inf + rise);
}

void follow_learned_infinity(range_correction& range) {
    const final_positions& finals = range.data.finals;
    const i64 estimate = finals.flp_infinity_estimate;
    // The ceiling for infinity in both branches below.
    const i64 highest = range.measured_start + range.optomechanics.lens_offset_horz_to_down;
    if (estimate > range.inf && range.inf != highest) {
        range.move_inf(std::min(range.inf + range.damped(estimate - range.inf), highest));
    } else if (estimate > 0 && estimate < range.inf) {
        // Far scenes are common. When few searches end near infinity, it must be set too low.
        const bool often_at_infinity = finals.flp_weight_sum > 0.1f * to_float(finals.flp_count);
        // Half a percent of the distance to the near end, but at least 1, so a short range still
        // creeps. A distance of 500 gives 2.
        const i64 creep = std::max(1, trunc_to<i32>(0.005f * to_float(range.eoc - range.inf)));
        // With 200 searches the limit is a weight sum of 20. A sum of 30 lowers infinity by a
        // damped step towards the estimate; a sum of 10 raises it by the creep.
        const i64 step = often_at_infinity ? -range.damped(range.inf - estimate) : creep;
        range.move_inf(std::min(range.inf + step, highest));
    }
}

void pull_in_near_end(range_correction& range) {
    if (hundredth_of_samples(range.data.calibration_total_high[clear_fv_change]) == 0) return;
    const i64 last_with_effect = range.parameters.high[clear_fv_change].scan_start;
    const i64 without_effect = range.parameters.high[small_fv_change].list_mean;
    // The highest position that still shows a clear change must lie below the near end and below
    // the mean of the small-change positions; otherwise the two classes overlap too much to tell.
    if (last_with_effect < std::min(range.eoc, without_effect)) {
        range.move_eoc(range.eoc - range.damped(range.eoc - last_with_effect));
        // A step damped to 0 leaves the flag unset, and the general target below gets its chance.
        if (range.moved.eoc) return;
    }
    const i64 target =
        std::max(range.measured_end, range.soc + range.share_of_travel(ample_soc_to_eoc));
    if (range.eoc > target) range.move_eoc(range.eoc - range.damped(range.eoc - target));
}

void limit_near_end_move(range_correction& range) {
    const i64 min_span = range.share_of_travel(min_soc_to_eoc);
    if (range.eoc - range.soc >= min_span) return;
    // A range that was too short before keeps its old end; otherwise the move stops at the least
    // span. With a span of 450 and a start at 100, moving the end from 600 to 500 yields 550, but
    // moving it from 520 to 500 leaves 520.
    const bool was_short = range.before.position_eoc - range.soc < min_span;
    range.eoc = was_short ? range.before.position_eoc : range.soc + min_span;
}

// The start of the range and infinity move together.
void limit_far_end_move(range_correction& range) {
    const lens_position_table& before = range.before;
    if (range.moved.soc) {
        // Infinity keeps its distance from the start, so both shift by the same amount.
        range.inf += range.soc - before.position_soc;
    } else {
        const i64 sag = range.optomechanics.lens_offset_up_to_horz;
        range.soc += range.inf - before.position_inf;
        // Keeps at least the offset between start and infinity, provided that this leaves the
        // start above 0.
        if (range.inf - range.soc < sag && range.inf > sag) range.soc = range.inf - sag;
    }
    const i64 min_span = range.share_of_travel(min_soc_to_eoc);
    if (range.eoc - range.soc >= min_span) return;
    const bool was_short = range.eoc - before.position_soc < min_span;
    range.soc = was_short ? before.position_soc : range.eoc - min_span;
    // The start was just set by the span limit, so infinity is placed at its old distance from it
    // again.
    range.inf = range.soc + (before.position_inf - before.position_soc);
}

void scale_distance_entries(lens_position_table& table, i64 pivot, i32 old_end, i64 new_end) {
    // All but the start, infinity and the end.
    for (const auto field : std::span(lens_position_fields).subspan(2, 7)) {
        // Each entry keeps its relative place between the pivot, which stays put, and the end that
        // moved.
        table.*field = scale_range(table.*field, bounded_lens_position(pivot), old_end,
                                   bounded_lens_position(new_end));
    }
}

void move_totals_across_boundary(calibration_data& data, i32 boundary) {
    const i32 old_boundary = data.calibration_infinity_position;
    const bool moves_down = boundary < old_boundary;
    auto& from = moves_down ? data.calibration_total_low : data.calibration_total_high;
    auto& to = moves_down ? data.calibration_total_high : data.calibration_total_low;
    const i32 last = std::min(std::max(boundary, old_boundary), data.last_position());
    // Positions up to and including the boundary belong to the low totals. If it moves from 120 to
    // 100, positions 101 to 120 change from low to high; an unchanged boundary moves nothing.
    for (i32 position = std::min(boundary, old_boundary) + 1; position <= last; ++position) {
        const position_calibration& record = data.at(position);
        const fv_change_class change = fv_change_class_of(record.calibration_fv_change);
        transfer_samples(from[change], to[change], record.calibration_sample_count);
    }
}

}  // namespace

void init_calibration_data(calibration_data& data, const lens_position_table& table,
                           const af_optomechanics& optomechanics) {
    // Starts at the top so that the first finished search can lower it.
    data.finals.flp_min = saturate_to<u16>(optomechanics.lens_range_upper_limit);
    data.calibration_infinity_position = saturate_to<u16>(infinity_boundary(table, optomechanics));
}

void add_flp(af_state& af, i32 position) {
    calibration_data& data = af.learning.data;
    if (!data.covers(position)) return;
    final_positions& finals = data.finals;
    ++data.at(position).flp_histogram;
    ++finals.flp_count;
    finals.flp_min = std::min(finals.flp_min, wrap_to<u16>(position));
    finals.flp_max = std::max(finals.flp_max, wrap_to<u16>(position));
    // Searches beyond the boundary are counted but get no weight. The weight sum divided by the
    // count therefore shows how often searches end near infinity, which follow_learned_infinity
    // relies on.
    if (position > infinity_boundary(af.lens_positions, af.optomechanics)) return;

    const float weight = infinity_weight(af.lens_positions, af.optomechanics, position);
    finals.flp_weight_sum += weight;
    finals.flp_weighted_sum += weight * to_float(position);
    estimate_infinity(finals);
}

focus_range_moves update_focus_range_parameters(lens_position_table& table,
                                                const af_optomechanics& optomechanics,
                                                const af_learning& learning) {
    // A copy, because the table is overwritten entry by entry while the limits still compare with
    // the old anchors.
    const lens_position_table before = table;
    const range_end& low = learning.parameters.low[clear_fv_change];
    const range_end& high = learning.parameters.high[clear_fv_change];
    range_correction range{.before = before,
                           .optomechanics = optomechanics,
                           .data = learning.data,
                           .parameters = learning.parameters,
                           .measured_start = std::max<u32>(low.list_mean, low.end_position),
                           .measured_end = std::min<u32>(high.list_mean, high.end_position)};

    widen_to_measured_ends(range);
    if (!range.moved.any()) keep_infinity_from_near_end(range);
    // Before the first finished search flp_min still holds its starting value, which would look
    // like evidence for a high infinity.
    if (learning.data.finals.flp_count != 0) {
        if (!range.moved.any()) raise_infinity_to_evidence(range);
        if (!range.moved.any()) follow_learned_infinity(range);
        if (!range.moved.any()) pull_in_near_end(range);
    }

    // The near end is settled first because it is the pivot of the second scaling. Infinity still
    // has its old value here: the corrections that move the end leave it alone, and
    // limit_far_end_move shifts it only later.
    if (range.moved.eoc) {
        limit_near_end_move(range);
        scale_distance_entries(table, range.inf, before.position_eoc, range.eoc);
    }
    if (range.moved.soc || range.moved.inf) {
        limit_far_end_move(range);
        scale_distance_entries(table, range.eoc, before.position_inf, range.inf);
    }
    table.position_soc = bounded_lens_position(range.soc);
    table.position_inf = bounded_lens_position(range.inf);
    table.position_eoc = bounded_lens_position(range.eoc);
    // The flags tell which anchors a correction set out to move. The limits write the anchors
    // directly and leave the flags as they are, so a start that merely followed infinity is not
    // flagged.
    return range.moved;
}

void update_infinity_position(calibration_data& data, const lens_position_table& table,
                              const af_optomechanics& optomechanics) {
    const u16 boundary = saturate_to<u16>(infinity_boundary(table, optomechanics));
    // Reads the old boundary from the data, so it must run before the new one is stored.
    move_totals_across_boundary(data, boundary);
    data.calibration_infinity_position = boundary;

    final_positions& finals = data.finals;
    // The weights depend on the table, so the sums gathered by add_flp no longer fit a changed one
    // and are rebuilt from the histogram.
    finals.flp_weight_sum = 0;
    finals.flp_weighted_sum = 0;
    // The position is signed, so with a flp_min of 0 the loop ends at -1 instead of wrapping
    // round.
    for (i32 position = std::min<i32>(boundary, data.last_position()); position >= finals.flp_min;
         --position) {
        const float searches = to_float(data.at(position).flp_histogram);
        if (searches == 0) continue;
        const float weight = infinity_weight(table, optomechanics, position);
        finals.flp_weight_sum += searches * weight;
        finals.flp_weighted_sum += to_float(position) * searches * weight;
    }
    estimate_infinity(finals);
}

i32 scale_range(i32 entry, i32 pivot, i32 old_end, i32 new_end) {
    // A span of 0 has no proportion to keep and would divide by zero.
    if (old_end == pivot) return entry;
    // The absolute values make this work with the pivot on either side. Entry 300 with pivot 100
    // and an end going from 500 to 540 shifts by 40 * 200 / 400 = 20, to 320.
    const double shift = to_float(new_end - old_end) * to_float(std::abs(entry - pivot)) /
                         to_float(std::abs(old_end - pivot));
    return bounded_lens_position(i64{entry} + round_to<i32>(shift));
}

}  // namespace zeq
