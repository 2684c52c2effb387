/*
 * Chooses exposures when there are no statistics to go by, then judges the frames that come back.
 * Planning spreads totals around a centre and seeds the slot totals from which later smoothing
 * starts. Judging keeps its memory in `ae.cold_start`: a frame's target is damped first, against
 * the best distance of the earlier frames, and then its proposal competes with the stored one,
 * which may replace that distance. The order matters, because the damping must not compare a frame
 * with itself.
 */
#include "ae/cold_start.h"

#include <algorithm>

#include "ae/split.h"

namespace zeq {
namespace {

constexpr float no_aperture = -1;
constexpr float ev_per_natural_log = 1.442695f;

// A frame is trusted in full up to the first share of clipped samples, and not at all from the
// second.
constexpr float trusted_clipping = 0.015f;
constexpr float untrusted_clipping = 0.05f;
constexpr float trust_slope = 28.5714283f;

// The tuned start is not clamped; a remembered total is, and the lower bound wins if the two
// cross. With tuned limits of 100 and 100000, three exposures keep the centre within 200 to 50000.
u32 centre_total(const ae_state& ae, u32 exposure_count) {
    const trec_ae_tuning& tuning = ae_tuning_of(ae);
    if (ae.persistent.last_total == 0) {
        return round_to<u32>(to_float(tuning.cold_start_exposure_time_us) *
                             from_fixed<16>(tuning.cold_start_analog_gain_q16) *
                             from_fixed<16>(tuning.cold_start_digital_gain_q16));
    }
    // A bracket needs room on both sides of its centre.
    const u32 room = exposure_count > 1 ? 2 : 1;
    const u32 lowest = saturate_to<u32>(u64{tuning.cold_start_min_total} * room);
    const u32 highest = tuning.cold_start_max_total / room;
    return std::max(lowest, std::min(wrap_to<u32>(ae.persistent.last_total), highest));
}

// The factor that covers `step` of `steps` equal parts of `ratio`, counted in EV.
float part_of_ratio(float ratio, u32 step, u32 steps) {
    // The result is `ratio` to the power of `step / steps`: for a ratio of 16, step 1 of 2 gives 4
    // and step 2 gives 16.
    const float natural_log = to_float(std::log(double{ratio}));
    const float ev = to_float(step) * natural_log * ev_per_natural_log / to_float(steps);
    return to_float(std::exp2(double{ev}));
}

void start_slot(ae_state& ae, u32 slot, i32 time_us) {
    oq_zeq_exposure_parameters& exposure = *ae.records.exposures[slot].exposure;
    exposure.exposure_time_us = time_us;
    exposure.analog_gain = exposure.digital_gain = 1;
    exposure.aperture_fn = no_aperture;
    exposure.nd_filter_enabled = 0;
    // The whole total sits in the time, with both gains at 1. The slot's totals below are copied
    // from the record, so this update has to come first.
    update_total_target_exposure(ae.module, exposure);

    ae_totals& totals = ae.totals;
    totals.prev_totals[slot] = totals.last_totals[slot] = totals.smoothing_base[slot] =
        exposure.total_target_exposure;
}

float trust_in_frame(float clipped) {
    if (clipped <= trusted_clipping) return 1;
    if (clipped >= untrusted_clipping) return 0;
    // The cubed doubt keeps trust high for long and drops it late: at 3.25 % clipped, `linear` is
    // 0.5 and the trust is still 0.875.
    const float linear = 1 - (clipped - trusted_clipping) * trust_slope;
    const float doubt = 1 - linear;
    return 1 - doubt * doubt * doubt;
}

// Of two that are equally far off, the one that corrects more is better.
bool is_stored_better(const ae_cold_start_state& stored, const ae_proposal& proposal) {
    const float distance = proposal.outcome.distance;
    if (distance != stored.best.distance)
        return std::abs(stored.best.distance) < std::abs(distance);
    // A positive distance means too bright, so the smaller total corrects more; a negative one
    // favours the larger. A complete tie keeps the stored proposal.
    return (distance >= 0 || proposal.total <= stored.best_total) &&
           (distance <= 0 || stored.best_total <= proposal.total);
}

}  // namespace

void start_or_end_bracket(ae_cold_start_state& cold_start, const fsa_frame* frame,
                          u32 exposure_count) {
    if (exposure_count > 1)
        cold_start.count = frame == nullptr ? saturate_to<i32>(exposure_count) : -1;
}

void calculate_cold_start_exposures(ae_state& ae, u32 exposure_count) {
    const trec_ae_tuning& tuning = ae_tuning_of(ae);
    // At least 1, because the centre is a divisor below.
    const u32 centre_us = std::max(centre_total(ae, exposure_count), 1u);
    const float centre = to_float(centre_us);
    const float room_above = to_float(std::max(tuning.cold_start_max_total, 1u)) / centre;
    const float room_below = centre / to_float(std::max(tuning.cold_start_min_total, 1u));

    u32 slot = 0;
    if (exposure_count % 2 == 1) start_slot(ae, slot++, saturate_to<i32>(centre_us));
    const u32 pairs = exposure_count / 2;
    // Steps are even in EV on each side. With a centre of 10000, limits of 100 and 160000 and five
    // exposures, the slots get about 10000, 40000, 1000, 160000 and 100.
    for (u32 pair = 1; pair <= pairs; ++pair) {
        start_slot(ae, slot++, trunc_to<i32>(centre * part_of_ratio(room_above, pair, pairs)));
        start_slot(ae, slot++, trunc_to<i32>(centre / part_of_ratio(room_below, pair, pairs)));
    }
}

void damp_cold_start_target(ae_state& ae, const oq_zeq_histogram& weighted,
                            ae_measurement& measurement) {
    const float distance = propose_total(ae, 0, measurement).outcome.distance;
    const i32 target = measurement.target.target;
    i32& damped = ae.cold_start.smoothed_total;
    // Negative means that no frame has set the damped target yet, so the first one is taken whole.
    // Later, with 100 stored, a target of 60 and a trust of 0.875, it moves by -35 to 65.
    if (damped < 0) {
        damped = target;
    } else if (std::abs(distance) <= std::abs(ae.cold_start.best.distance)) {
        damped +=
            trunc_to<i32>(trust_in_frame(clipped_share(weighted)) * to_float(target - damped));
    }
    measurement.target.target = measurement.target.smoothed_target = damped;
}

void select_best_cold_start_exposure(ae_state& ae, const fsa_frame& frame,
                                     const ae_target_average& target, ae_proposal& proposal) {
    ae_cold_start_state& stored = ae.cold_start;
    if (stored.count == 1) {
        // Twice, so that the trimmed mean keeps it when the first stabilised frame follows.
        const filter_timing timing = target_filter_timing(ae_tuning_of(ae), frame);
        filter_put_value(ae.target.target_filters[0], target.target, timing);
        filter_put_value(ae.target.target_filters[0], target.target, timing);
    }
    // Either way `proposal` leaves as the best so far, so a poor frame late in the bracket cannot
    // displace a good one.
    if (is_stored_better(stored, proposal)) {
        proposal = {stored.best_total, stored.best};
    } else {
        stored.best_total = proposal.total;
        stored.best = proposal.outcome;
    }
    --stored.count;
}

}  // namespace zeq
