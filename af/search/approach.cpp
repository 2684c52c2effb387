// In video a jump of the lens would be seen, so it glides to its last position over several frames.
#include "af/search/search.h"

namespace zeq {
namespace {

struct approach_plan {
    i32 steps = 0;
    bool turns_back = true;
};

i32 round_to_integer(float value) {
    return round_to<i32>(double{value});
}

i32 steps_between(const af_state& af, i32 position, i32 target) {
    return round_to_integer(to_float(std::abs(position - target)) /
                            to_float(af.approach.adjustment_step));
}

// With no peak to aim for. In the dark a close-up is unlikely, so the lens goes further.
i32 blind_steps(const af_state& af, i32 position, i32 usually) {
    const bool near_in_the_dark =
        light_level(af) <= min_lux_level_low_light_reduce_af_video_range &&
        position >= af.lens_positions.position_500;
    return near_in_the_dark ? max_adjustment_steps_num : usually;
}

// Always ends up further out, unless the lens is beyond infinity already.
approach_plan plan_without_peak(const af_state& af, i32 position) {
    if (is_heading_near(af)) return {blind_steps(af, position, 3)};
    if (position < af.lens_positions.position_inf) return {1};
    const i32 last_peak = af.peaks.last_peak_position;
    if (last_peak < 1) return {blind_steps(af, position, 1), false};
    return {last_peak < position ? steps_between(af, position, last_peak) : 0, false};
}

approach_plan plan_after_interruption(const af_state& af, i32 position) {
    if (is_heading_far(af)) return {0};
    if (position < af.lens_positions.position_1200 &&
        2 * af.common.fv_decrease_counts.medium < af.selection.valid_woi_count) {
        return {1};
    }
    return {steps_between(af, position, woi_at(af, af.peaks.chosen_woi).peaks.peak_position)};
}

approach_plan plan_to_final_peak(const af_state& af, i32 position) {
    const i32 peak = final_peak_position(af);
    const bool has_passed_it =
        i64{position - af.lens.previous_lens_position} * (position - peak) > 0;
    return {steps_between(af, position, peak), has_passed_it};
}

approach_plan plan_approach(const af_state& af, i32 position) {
    if (!has_chosen_woi(af)) return plan_without_peak(af, position);
    return af.search.search_converged ? plan_to_final_peak(af, position)
                                      : plan_after_interruption(af, position);
}

// True when the lens has to turn for them.
bool calculate_adjustment_steps_num(af_state& af, i32 position) {
    i32& step = af.approach.adjustment_step;
    step = std::max(1, af.search.reference_step / 4);
    const approach_plan plan = plan_approach(af, position);
    if (plan.steps == 0) step = 0;
    if (plan.steps > max_adjustment_steps_num)
        step = round_to_integer(to_float(plan.steps * step) * (1.0f / max_adjustment_steps_num));
    af.approach.adjustment_steps_left =
        wrap_to<i8>(std::min<i32>(plan.steps, max_adjustment_steps_num));
    return plan.turns_back;
}

}  // namespace

void begin_video_approach(af_state& af, i32 position) {
    if (calculate_adjustment_steps_num(af, position))
        af.search.search_direction = opposite(af.search.search_direction);
    step_lens(af, position, af.approach.adjustment_step);
}

void do_incremental_lens_adjustment(af_state& af, i32 position) {
    --af.approach.adjustment_steps_left;
    step_lens(af, position, af.approach.adjustment_step);
}

}  // namespace zeq
