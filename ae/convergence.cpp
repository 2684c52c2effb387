/*
 * Turns a measured level and its target into a new total, judges how far off the frame is, and
 * filters the way there. A proposal scales the frame's total by the ratio of smoothed target to
 * level. Recording it stores the outcome that the slot's threshold update reads, so it must
 * precede the stabilising step. The per-slot totals, thresholds and stabilisers in the state carry
 * the result to the next run.
 */
#include "ae/convergence.h"

#include <algorithm>
#include <numbers>

namespace zeq {
namespace {

// A nearly black frame says little about how much light is missing.
constexpr float max_dark_ratio = 8;

// Up to this many time steps, and up to this many bins from the target, a distance counts in part.
constexpr u64 few_time_steps = 10;
constexpr i64 few_bins = 4;

constexpr float max_stage_gain = 1.1f;
constexpr float stage_gain_falloff = 0.9f;

// Relies on a level of at least 1. Between the knees the capped and the full ratio are blended:
// with knees at 4 and 8, a level of 5 and a target of 160, the ratio is 32, the cap 8 and the
// result 14. Equal knees never reach the division, as one of the two returns catches every level.
float exposure_ratio(const ae_target_average& target, float level) {
    const float ratio = to_float(target.smoothed_target) / level;
    const float capped = std::min(ratio, max_dark_ratio);
    if (level <= target.dark_knee_low) return capped;
    if (level >= target.dark_knee_high) return ratio;
    return ((level - target.dark_knee_low) * ratio + (target.dark_knee_high - level) * capped) /
           (target.dark_knee_high - target.dark_knee_low);
}

// Positive means too bright. Only one reduction applies, and the time step goes first: with a step
// of 10 and a total of 50, half the EV counts. For larger totals, level 66 against target 64 is
// two bins off, so half of 0.044 EV counts.
float distance_in_ev(u32 level, i32 target, u32 total, u32 time_step) {
    const i64 bins_off = std::abs(i64{level} - target);
    if (total <= time_step || bins_off <= 1) return 0;

    const float ev = to_float(std::log(static_cast<double>(level) / target) * std::numbers::log2e);
    const u64 coarse_total = few_time_steps * time_step;
    if (total <= coarse_total) return ev * (to_float(total) / to_float(coarse_total));
    return bins_off <= few_bins ? ev * (to_float(bins_off) / to_float(few_bins)) : ev;
}

// Once converged, the threshold may be wider, so that small changes of the scene are ignored.
void update_threshold(ae_state& ae, u64 timestamp, u32 slot, bool restart) {
    const trec_ae_tuning& tuning = ae_tuning_of(ae);
    const oq_zeq_ae_exposure_result& result = ae.records.exposures[slot];
    float& threshold = ae.convergence.convergence_threshold[slot];
    u64& face_seen = ae.faces.face_seen_timestamp[slot];

    // Gives hysteresis: with 0.1 EV as base and 0.25 EV once converged, a later distance of 0.2
    // still passes, while 0.3 restores 0.1. A frame between the two targets has distance 0 without
    // being converged, and leaves the threshold alone.
    const bool converged = result.converged != 0;
    const bool lost = !converged && std::abs(result.distance_from_convergence) > threshold;
    if (restart || lost) {
        threshold = threshold_in_ev(tuning.convergence_threshold);
        face_seen -= tuning.face_hold_time_us;  // ends the hold on the faces
    } else if (converged) {
        const bool on_face = ae_has_feature(ae, ae_feature_face_priority) &&
                             timestamp - face_seen <= tuning.face_hold_time_us;
        threshold =
            threshold_in_ev(on_face ? tuning.face_converged_threshold : tuning.converged_threshold);
    }
}

}  // namespace

i32 calculate_total_target_exposure(ae_target_history& history, const ae_measurement& measurement) {
    const float ratio = exposure_ratio(measurement.target, to_float(measurement.level));
    const i32 total = trunc_to<i32>(to_float(wrap_to<u32>(measurement.frame_total)) * ratio);
    history.current().total_history = wrap_to<u32>(total);
    return total;
}

ae_convergence convergence(u32 level, const ae_target_average& target, u32 total, u32 time_step,
                           float threshold) {
    const auto [lower, upper] = std::minmax(target.target, target.smoothed_target);
    // The smoothed target is still on its way here, and the level lies on that way, so there is
    // nothing to correct yet. The comparison helpers are needed because `level` is unsigned and
    // the targets are signed.
    if (std::cmp_greater(level, lower) && std::cmp_less(level, upper)) return {0, false};
    const float distance = distance_in_ev(level, target.target, total, time_step);
    return {distance, std::abs(distance) <= threshold};
}

ae_convergence judge_total(const ae_state& ae, u32 slot, const ae_target_average& target, u32 level,
                           i32 total) {
    return convergence(level, target, wrap_to<u32>(total), wrap_to<u32>(ae.time_step),
                       ae.convergence.convergence_threshold[slot]);
}

ae_proposal propose_total(ae_state& ae, u32 slot, const ae_measurement& measurement) {
    // Even a proposal made just to be judged overwrites the current history entry. The outcome is
    // judged with the new total, not with the frame's.
    const i32 total = calculate_total_target_exposure(ae.target.history, measurement);
    return {total, judge_total(ae, slot, measurement.target, measurement.level, total)};
}

void record_proposal(ae_state& ae, u32 slot, const ae_proposal& proposal) {
    oq_zeq_ae_exposure_result& result = ae.records.exposures[slot];
    result.distance_from_convergence = proposal.outcome.distance;
    result.converged = proposal.outcome.converged ? 1 : 0;
    ae.totals.last_totals[slot] = proposal.total;
}

i32 update_and_stabilize_exposure(ae_state& ae, const fsa_frame& frame, u32 slot, i32 total,
                                  bool restart) {
    update_threshold(ae, frame.timestamp, slot, restart);
    const i32 previous = ae.totals.prev_totals[slot];
    // Without a weighted histogram the total passes unfiltered, and the stabiliser keeps its
    // stages.
    if (fsa_weighted_histogram(&frame, slot) != nullptr) {
        total = stabilize_total_target_exposure(
            ae.stabilisers[slot], ae_tuning_of(ae).stabilisation_gain, total, previous);
    }
    ae.totals.smoothing_base[slot] = previous;
    ae.totals.prev_totals[slot] = total;
    return total;
}

void jump_to_total(ae_state& ae, u32 slot, i32 total) {
    ae.totals.smoothing_base[slot] = ae.totals.prev_totals[slot] = total;
    // The next stabilising call then fills the stages with its own input instead of blending in
    // values from before the jump.
    ae.stabilisers[slot].valid = false;
}

i32 stabilize_total_target_exposure(ae_stabiliser& stabiliser, u16 gain_q8, i32 total,
                                    i32 previous) {
    float value = to_float(total);
    if (!stabiliser.valid) stabiliser.stages.fill(value);
    stabiliser.valid = true;

    // 256 stands for a gain of 1. With 128 the stages use 0.5, 0.45 and 0.405: settled at 1000 and
    // given 2000, they reach 1500, 1225 and 1091, and 1091 is the filtered total.
    float gain = std::min(from_fixed<8>(gain_q8), max_stage_gain);
    for (float& stage : stabiliser.stages) {
        stage = gain * value + (1 - gain) * stage;
        value = stage;
        gain *= stage_gain_falloff;
    }

    const i32 filtered = trunc_to<i32>(value);
    const i32 change = saturate_to<i32>(i64{filtered} - previous);
    // A reversal returns the old total but clears the direction, so the next change passes
    // whichever way it goes. The stages have moved on meanwhile. The product is taken in 64 bits
    // because two 32-bit changes could overflow.
    const bool reverses = i64{change} * stabiliser.direction < 0;
    stabiliser.direction = reverses ? 0 : change;
    return reverses ? previous : filtered;
}

}  // namespace zeq
