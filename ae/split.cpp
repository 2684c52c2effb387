#include "ae/split.h"

#include <algorithm>

#include "ae/levels.h"
#include "ae/sensor.h"

namespace zeq {
namespace {

// The light pulses twice in each mains cycle.
constexpr i32 period_50hz_us = 10000;
constexpr i32 period_60hz_us = 8333;

// From these shares of a period a time is rounded up. One that was rounded up before stays there a
// little longer, so that it does not flutter.
constexpr float share_to_round_up = 0.9f;
constexpr float share_to_stay_up = 0.8f;

// The limits as the split uses them. No gain is 0, and neither is `longest_us`.
struct split_curve {
    i32 min_time_us;
    i32 step1_us;
    i32 step2_us;
    i32 max_time_us;
    i32 longest_us;  // that also fits into a frame
    float step1_gain;
    float step2_gain;
    float max_analog;
    float min_digital;
    float max_digital;
    float min_gain;  // analog times digital; never above `max_gain`
    float max_gain;
};

u32 longest_time_us(const ae_exposure_limits& limits) {
    return std::min(limits.max_exposure_time_us, limits.max_frame_time_us);
}

split_curve curve_of(const ae_exposure_limits& limits) {
    const auto factor = [](u32 gain_q16) { return from_fixed<16>(std::max(gain_q16, 1u)); };
    const float min_gain = factor(limits.min_digital_gain) * factor(limits.min_analog_gain);
    const float max_gain = factor(limits.max_analog_gain) * factor(limits.max_digital_gain);
    return {.min_time_us = saturate_to<i32>(limits.min_exposure_time_us),
            .step1_us = saturate_to<i32>(limits.step1_exposure_time_us),
            .step2_us = saturate_to<i32>(limits.step2_exposure_time_us),
            .max_time_us = saturate_to<i32>(limits.max_exposure_time_us),
            .longest_us = std::max(saturate_to<i32>(longest_time_us(limits)), 1),
            .step1_gain = factor(limits.step1_analog_gain),
            .step2_gain = factor(limits.step2_analog_gain),
            .max_analog = factor(limits.max_analog_gain),
            .min_digital = factor(limits.min_digital_gain),
            .max_digital = factor(limits.max_digital_gain),
            .min_gain = std::min(min_gain, max_gain),
            .max_gain = max_gain};
}

struct time_and_gain {
    i32 time_us;
    float gain;  // analog times digital
};

// As the light falls, time and analog gain rise by turns through the two break points, then
// together; the digital gain comes last.
time_and_gain follow_curve(const split_curve& curve, i32 total) {
    const float wanted = to_float(total);
    const float step1 = to_float(curve.step1_us);
    const float step2 = to_float(curve.step2_us);
    const float longest = to_float(curve.longest_us);
    const float step2_total = curve.step2_gain * step2;
    const float analog_total = curve.max_analog * longest;

    if (total <= curve.step1_us) return {total, 1};
    if (total <= round_to<i32>(curve.step1_gain * step1)) return {curve.step1_us, wanted / step1};
    if (total <= round_to<i32>(curve.step1_gain * step2))
        return {round_to<i32>(wanted / curve.step1_gain), curve.step1_gain};
    if (total <= round_to<i32>(step2_total)) return {curve.step2_us, wanted / step2};
    if (total < round_to<i32>(analog_total)) {
        const i32 time_us =
            trunc_to<i32>((step2 * (analog_total - wanted) + (wanted - step2_total) * longest) /
                          (analog_total - step2_total));
        return {time_us, wanted / to_float(time_us)};
    }
    return {curve.longest_us, curve.max_analog * (wanted / analog_total)};
}

// The limits that were hit. What one quantity loses at its limit the other makes up, unless it has
// already hit its own on that side.
struct limit_marks {
    bool time_at_min = false;
    bool time_at_max = false;
    bool gain_at_min = false;
    bool gain_at_max = false;
};

void limit_time(const split_curve& curve, time_and_gain& split, limit_marks& marks) {
    const auto move_to = [&](i32 limit_us, bool gain_bound) {
        if (!gain_bound) split.gain = split.gain * to_float(split.time_us) / to_float(limit_us);
        split.time_us = limit_us;
    };
    if (split.time_us < curve.min_time_us) {
        move_to(curve.min_time_us, marks.gain_at_min);
        marks.time_at_min = true;
    }
    if (split.time_us > curve.max_time_us) {
        move_to(curve.max_time_us, marks.gain_at_max);
        marks.time_at_max = true;
    }
}

// False when the gain was within its limits. One that is not a number counts as too low.
bool limit_gain(const split_curve& curve, bool time_fixed, time_and_gain& split,
                limit_marks& marks) {
    const auto move_to = [&](float limit, bool time_bound) {
        if (!time_bound && !time_fixed)
            split.time_us = trunc_to<i32>(to_float(split.time_us) * split.gain / limit);
        split.gain = limit;
    };
    if (split.gain >= curve.min_gain && split.gain <= curve.max_gain) return false;
    if (split.gain > curve.max_gain) {
        move_to(curve.max_gain, marks.time_at_max);
        marks.gain_at_max = true;
    } else {
        move_to(curve.min_gain, marks.time_at_min);
        marks.gain_at_min = true;
    }
    return true;
}

// Brings time and gain into their ranges, and prefers analog gain to digital.
void apply_within_limits(const split_curve& curve, bool time_fixed, time_and_gain split,
                         oq_zeq_exposure_parameters& exposure) {
    // Two rounds mark both ends of the gain. More could only chase a rounding error for ever.
    constexpr int max_rounds = 4;
    limit_marks marks;
    limit_time(curve, split, marks);
    for (int round = 0; round < max_rounds && limit_gain(curve, time_fixed, split, marks); ++round)
        limit_time(curve, split, marks);

    exposure.exposure_time_us = split.time_us;
    if (split.gain > curve.max_analog * curve.min_digital) {
        exposure.analog_gain = curve.max_analog;
        exposure.digital_gain = std::min(curve.max_digital, split.gain / curve.max_analog);
    } else {
        exposure.analog_gain = split.gain / curve.min_digital;
        exposure.digital_gain = curve.min_digital;
    }
}

// False when the mode or too short a time leaves the exposure as it is.
bool round_to_flicker_period(oq_zeq_flicker_mode mode, const ae_exposure_limits& limits,
                             i32 last_time_us, oq_zeq_exposure_parameters& exposure) {
    if (mode != oq_zeq_flicker_mode_50hz && mode != oq_zeq_flicker_mode_60hz) return false;
    const i32 period_us = mode == oq_zeq_flicker_mode_50hz ? period_50hz_us : period_60hz_us;
    const i32 time_us = exposure.exposure_time_us;
    if (time_us <= period_us) return false;

    const i64 down_us = time_us - time_us % period_us;
    const i64 up_us = down_us + period_us;
    const bool up =
        increase_limited_exposure_time(exposure, limits, period_us, up_us, last_time_us);
    exposure.exposure_time_us = saturate_to<i32>(up ? up_us : down_us);
    exposure.analog_gain =
        exposure.analog_gain * to_float(time_us) / to_float(exposure.exposure_time_us);
    return true;
}

}  // namespace

void update_total_target_exposure(const ae_module& module, oq_zeq_exposure_parameters& exposure) {
    float total =
        to_float(exposure.exposure_time_us) * exposure.analog_gain * exposure.digital_gain;
    // The frame analysis reads the same transmission on another scale.
    if (exposure.nd_filter_enabled != 0 && module.cmc_optics_section != nullptr)
        total *= ae_fraction(module.cmc_optics_section->nd_transmission);
    if (exposure.aperture_fn > 0 && module.f_number)
        total *=
            *module.f_number * *module.f_number / (exposure.aperture_fn * exposure.aperture_fn);
    exposure.total_target_exposure = round_to<i32>(total);
}

bool increase_limited_exposure_time(const oq_zeq_exposure_parameters& exposure,
                                    const ae_exposure_limits& limits, i32 period_us,
                                    i64 rounded_up_us, i32 last_time_us) {
    if (rounded_up_us > longest_time_us(limits)) return false;

    // The gain must be able to give back what the time grows by.
    const auto reaches = [&](float share_of_period) {
        const i32 remainder_us = exposure.exposure_time_us % period_us;
        return to_float(remainder_us) >= share_of_period * to_float(period_us) &&
               exposure.analog_gain >= 1 / share_of_period;
    };
    const bool was_rounded_up =
        last_time_us > exposure.exposure_time_us && last_time_us % period_us == 0;
    return reaches(share_to_round_up) || (was_rounded_up && reaches(share_to_stay_up));
}

void split_exposure(ae_state& ae, const ae_request& request, const ae_exposure_limits& limits,
                    u32 slot, i32 total) {
    const oq_zeq_ae_exposure_result& entry = ae.records.exposures[slot];
    oq_zeq_exposure_parameters& exposure = *entry.exposure;
    const split_curve curve = curve_of(limits);
    bool time_fixed = request.manual_time;
    apply_within_limits(curve, time_fixed, follow_curve(curve, total), exposure);

    if (!request.manual_time) {
        i32& last_time_us = ae.last_exposure_time[slot];
        time_fixed = round_to_flicker_period(ae.results.flicker_reduction_mode, limits,
                                             last_time_us, exposure);
        const float gain = exposure.analog_gain * exposure.digital_gain;
        apply_within_limits(curve, time_fixed, {exposure.exposure_time_us, gain}, exposure);
        last_time_us = exposure.exposure_time_us;
    }
    update_total_target_exposure(ae.module, exposure);

    if (request.sensor != nullptr) {
        limit_and_redistribute_sensor({.module = ae.module,
                                       .sensor = *request.sensor,
                                       .limits = limits,
                                       .time_step = ae.time_step,
                                       .manual_gain = request.manual_gain.has_value(),
                                       .time_fixed = time_fixed,
                                       .stabilised_total = ae.totals.prev_totals[slot]},
                                      exposure, *entry.sensor_exposure);
        update_total_target_exposure(ae.module, exposure);
    }
    exposure.iso =
        trunc_to<i32>(exposure.analog_gain * exposure.digital_gain * to_float(ae.module.base_iso));
}

}  // namespace zeq
