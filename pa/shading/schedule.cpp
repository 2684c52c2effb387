#include "pa/shading/schedule.h"

#include <algorithm>
#include <cstring>

#include "pa/shading/weights.h"

namespace zeq {
namespace {

constexpr u16 transition_steps = 3;

// A change of light waits this long after the last update.
constexpr u64 min_update_interval_us = 100000;

// True when it differs from the last one. A request without a sensor frame keeps the last.
bool take_frame_configuration(lsc_adaptation_state& adaptation, const lsc_request& request) {
    bool changed = request.lsc_frame_id != adaptation.lsc_frame_id;
    adaptation.lsc_frame_id = request.lsc_frame_id;
    if (const oq_zeq_sensor_frame_params* const sensor_frame = request.sensor_frame) {
        changed |=
            std::memcmp(sensor_frame, &adaptation.sensor_frame_copy, sizeof *sensor_frame) != 0;
        adaptation.sensor_frame_copy = *sensor_frame;
    }
    return changed;
}

bool light_changed(const lsc_adaptation_state& adaptation, u32 cct, u16 cct_tolerance) {
    const i64 change = wrap_to<i32>(cct - adaptation.output_cct);
    return std::abs(change) >= lsc_cct_threshold(cct, cct_tolerance);
}

// Each step averages the weights in force with a point on the way from the old target to the new
// one, so they end short of it.
bool step_transition(lsc_adaptation_state& adaptation) {
    constexpr int progress_bits = 10;
    constexpr u32 whole_way = 1 << progress_bits;
    constexpr int scale_bits = 12;

    const u32 progress = whole_way * ++adaptation.transition_step / transition_steps;
    const std::span<u16> weights = adaptation.current_weights;
    for (size_t table = 0; table < weights.size(); ++table) {
        const u32 on_the_way = adaptation.previous_weights[table] * (whole_way - progress) +
                               adaptation.target_weights[table] * progress;
        weights[table] += wrap_to<u16>((on_the_way + whole_way / 2) >> progress_bits);
    }

    const u32 sum = weight_sum(weights);
    if (sum == 0) return false;
    const auto scale = trunc_to<u32>(to_float(unity_weight << scale_bits) / to_float(sum));
    for (u16& weight : weights)
        weight = wrap_to<u16>((weight * scale + (1 << scale_bits) / 2) >> scale_bits);
    return true;
}

}  // namespace

shading_adaptor_params shading_adaptor_init_params(const trec_tuning* tuning) {
    if (tuning == nullptr || !tuning->pa_record) return {};
    constexpr u32 us_per_ms = 1000;
    const trec_pa_tuning& record = *tuning->pa_record;
    return {.shading_mode = lsc_shading_mode{record.shading_mode},
            .cct_tolerance = record.cct_tolerance_q16,
            .refresh_period_us = record.refresh_period_ms * us_per_ms,
            .transition_period_us =
                std::min(record.transition_period_ms, record.refresh_period_ms) * us_per_ms};
}

u32 lsc_cct_threshold(u32 cct, u16 cct_tolerance) {
    // A kelvin changes the colour less and less as the temperature rises.
    constexpr double growth_exponent = 1.4f;
    const float at_1000_k = from_fixed<16>(1000) * to_float(cct_tolerance);
    const double kilokelvin = to_float(cct) * 0.001f;
    return trunc_to<u32>(std::round(at_1000_k * to_float(std::pow(kilokelvin, growth_exponent))));
}

lsc_update lsc_update_needed(lsc_adaptation_state& adaptation, const shading_adaptor_params& params,
                             const lsc_request& request, u64 timestamp_us) {
    if (params.shading_mode == shading_mode_off) return lsc_update::none;
    adaptation.frame_changed = take_frame_configuration(adaptation, request);

    // The difference wraps, so a clock that was set back holds nothing up.
    const u64 last_update_us =
        adaptation.frame_changed ? adaptation.weights_time_us : adaptation.output_time_us;
    const bool follow_light = timestamp_us - last_update_us > min_update_interval_us &&
                              light_changed(adaptation, request.cct, params.cct_tolerance);
    const bool needs_weights = follow_light || weight_sum(adaptation.current_weights) == 0;
    if (needs_weights || adaptation.frame_changed) {
        adaptation.transition_pending = false;
        return needs_weights ? lsc_update::full : lsc_update::rebuild;
    }

    if (timestamp_us > adaptation.weights_time_us + params.refresh_period_us) {
        adaptation.transition_step = 0;
        adaptation.transition_pending = true;
        return lsc_update::full;
    }
    const bool steps_remain = adaptation.transition_pending && params.transition_period_us > 0 &&
                              adaptation.transition_step < transition_steps;
    return steps_remain ? lsc_update::transition_step : lsc_update::none;
}

bool advance_lsc_weights(lsc_adaptation_state& adaptation, u32 transition_period_us,
                         u64 timestamp_us) {
    if (!adaptation.transition_pending || transition_period_us == 0) {
        std::ranges::copy(adaptation.target_weights, adaptation.current_weights.begin());
        return weight_sum(adaptation.current_weights) != 0;
    }
    // The first step falls on the start of the period and the last on its end.
    const u64 delay_us =
        u64{transition_period_us} * adaptation.transition_step / (transition_steps - 1);
    return timestamp_us >= adaptation.weights_time_us + delay_us && step_transition(adaptation);
}

bool lsc_table_outdated(const lsc_adaptation_state& adaptation) {
    constexpr u32 largest_ignored_change = 15;
    // What one table gains the others lose, so a loss counts only as 1.
    u32 change = 0;
    for (size_t table = 0; table < adaptation.current_weights.size(); ++table) {
        const u32 now = adaptation.current_weights[table];
        const u32 built = adaptation.output_weights[table];
        change += now >= built ? now - built : 1;
    }
    return change > largest_ignored_change || adaptation.frame_changed;
}

}  // namespace zeq
