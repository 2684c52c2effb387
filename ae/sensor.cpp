/*
 * Fits an exposure to the steps that the sensor can really make, and rewrites it with the values
 * that the chosen codes stand for. limit_and_redistribute_sensor settles the analog gain first,
 * then the time, then the digital gain, so that each takes up what the coarser one before it
 * missed. With a manual gain the digital part is settled before the time instead. Conversions go
 * to sensor units and back again, because the next step needs the value reached and not the one
 * wanted.
 */
#include "ae/sensor.h"

#include <algorithm>

namespace zeq {
namespace {

// A gain code with the gain read back from it, so that errors are measured against what the sensor
// will do.
struct analog_setting {
    u16 code = 0;
    float gain = 1;
};

analog_setting setting_of(const oq_cmc_analog_gain& section, u16 code) {
    analog_setting setting{code};
    oq_exc_sensor_units_to_analog_gain(&section, code, &setting.gain);
    return setting;
}

analog_setting neighbour_of(const oq_cmc_analog_gain& section, u16 code, i32 direction) {
    u16 neighbour = code;
    oq_exc_get_analog_gain_code(&section, code, direction, &neighbour);
    return setting_of(section, neighbour);
}

analog_setting choose_analog_gain(const ae_sensor_fit& fit,
                                  const oq_zeq_exposure_parameters& exposure) {
    const oq_cmc_analog_gain& section = *fit.module.cmc_analog_gain_section;
    // The subtraction is done in 64 bits, since the difference of two unsigned values would wrap
    // when the setting is the lower one.
    const auto error_q16 = [&](const analog_setting& setting) {
        return std::abs(i64{gain_in_q16(setting.gain)} - gain_in_q16(exposure.analog_gain));
    };
    const auto total_with = [&](const analog_setting& setting) {
        return trunc_to<i32>(setting.gain * to_float(exposure.exposure_time_us) *
                             exposure.digital_gain);
    };

    u16 code = 0;
    oq_exc_analog_gain_to_sensor_units(&section, exposure.analog_gain, &code);
    const analog_setting found = setting_of(section, code);
    // A manual gain takes the converted code as it is and is not steered towards the stabilised
    // total.
    if (error_q16(found) == 0 || fit.manual_gain) return found;

    // While the exposure is still on its way, the gain is rounded in that direction.
    const analog_setting higher = neighbour_of(section, code, +1);
    const analog_setting lower = neighbour_of(section, code, -1);
    // At 10000 us and a digital gain of 1, a higher step of 2.125 gives a total of 21250. If the
    // stabilised total is 30000, even that falls short, so the higher step is taken. Once the goal
    // lies between the neighbours' totals, the smallest error decides, and a tie keeps the code
    // found.
    if (total_with(higher) < fit.stabilised_total) return higher;
    if (total_with(lower) > fit.stabilised_total) return lower;
    if (error_q16(higher) < error_q16(found)) return higher;
    return error_q16(lower) < error_q16(found) ? lower : found;
}

// Sets the digital gain to the sensor's nearest to `wanted` / `reached`, if it has any.
void make_up_digitally(const oq_cmc_digital_gain* section, float wanted, float reached,
                       oq_zeq_exposure_parameters& exposure, u16& code) {
    if (section == nullptr) return;
    if (reached != 0) exposure.digital_gain = wanted / reached;
    // To a code and back, so that `exposure` ends up with the gain that the code gives.
    oq_exc_digital_gain_to_sensor_units(section, exposure.digital_gain, &code);
    oq_exc_sensor_units_to_digital_gain(section, code, &exposure.digital_gain);
}

// The share of a time step from which a time is rounded up. With few lines, one more is a large
// jump in brightness, so it takes more than half.
float round_up_share(u16 lines) {
    constexpr i32 many_lines = 10;
    if (lines < 2) return 0.95f;
    // 4 lines give 6 * 0.05 + 0.5 = 0.8 of a step, and from 10 lines on it is half a step.
    return lines < many_lines ? to_float(many_lines - lines) * 0.05f + 0.5f : 0.5f;
}

i64 shortfall_us(const ae_sensor_fit& fit, ae_integration integration, i32 time_us) {
    return i64{time_us} - integration_time_us(fit.sensor, integration);
}

ae_integration choose_integration(const ae_sensor_fit& fit, i32 time_us) {
    ae_integration integration = integration_for(fit.module.cmc_sensor_limits, fit.sensor, time_us);
    if (fit.time_fixed) return integration;
    const float tolerance_us = to_float(fit.time_step) * round_up_share(integration.coarse) + 0.5f;
    // With a step of 30 us and 4 lines the tolerance is 30 * 0.8 + 0.5 = 24.5 us, so a time that
    // is 25 us short gets one more line. A fixed time has returned above and is not lengthened.
    if (to_float(shortfall_us(fit, integration, time_us)) > tolerance_us)
        integration.coarse = saturate_to<u16>(integration.coarse + 1);
    return integration;
}

// When the sensor runs out of lines, only longer lines reach the time.
std::optional<u16> extended_line_length(const ae_sensor_fit& fit, ae_integration integration,
                                        i32 time_us) {
    const oq_cmc_sensor_limits* const limits = fit.module.cmc_sensor_limits;
    const oq_exc_sensor_descriptor& sensor = fit.sensor;
    // Besides needing room for longer lines, this keeps the division by max_coarse_lines below
    // from dividing by 0.
    if (limits == nullptr || limits->max_coarse_lines == 0 ||
        limits->max_line_length < sensor.line_length) {
        return std::nullopt;
    }
    const bool out_of_lines =
        integration.coarse >= limits->max_coarse_lines - sensor.coarse_integration_margin;
    const i64 missing_us = shortfall_us(fit, integration, time_us);
    if (!out_of_lines || missing_us <= fit.time_step) return std::nullopt;

    // The missing time is turned into pixels and spread over the lines. 1000 us at 100 pixels per
    // microsecond are 100000 pixels; over 2000 lines that is 50 each, and 1 more makes up for the
    // fraction cut off.
    const u64 missing_pixels = trunc_to<u32>(to_float(missing_us) * sensor.pixel_clock);
    const u64 length = sensor.line_length + 1u + missing_pixels / limits->max_coarse_lines;
    return saturate_to<u16>(std::min<u64>(length, limits->max_line_length));
}

// Writes the integration and the frame's size, and returns the time that they give.
i32 set_timing(const ae_sensor_fit& fit, i32 time_us, oq_zeq_sensor_exposure_parameters& codes) {
    const oq_cmc_sensor_limits* const limits = fit.module.cmc_sensor_limits;
    const auto lines_in = [&](u32 frame_time_us) {
        return integration_for(limits, fit.sensor, saturate_to<i32>(frame_time_us)).coarse;
    };
    const u16 coarse_max = lines_in(fit.limits.max_frame_time_us);
    const u16 coarse_min = lines_in(fit.limits.min_frame_time_us);

    ae_integration integration = choose_integration(fit, time_us);
    integration.coarse = std::min(integration.coarse, coarse_max);
    oq_exc_sensor_descriptor timing = fit.sensor;
    if (const std::optional<u16> length = extended_line_length(fit, integration, time_us)) {
        timing.line_length = *length;
        // Longer lines hold more time, so the line count has to be worked out again.
        integration = integration_for(limits, timing, time_us);
    }

    codes.fine_integration_time = integration.fine;
    codes.coarse_integration_time = integration.coarse;
    codes.line_length = timing.line_length;
    // The frame needs the margin on top of the integration. With a margin of 10, 500 lines and a
    // coarse_min of 1000 it gets 1010 lines, so a short exposure does not push the frame below its
    // minimum time.
    codes.frame_length =
        saturate_to<u16>(timing.coarse_integration_margin +
                         std::max(std::min(integration.coarse, coarse_max), coarse_min));
    return integration_time_us(timing, integration);
}

}  // namespace

bool is_usable_sensor(const oq_exc_sensor_descriptor* sensor) {
    // Zero lines and pixels are converted just to see whether the descriptor is accepted; the time
    // is dropped.
    i32 time_us = 0;
    return oq_exc_sensor_units_to_exposure_time(sensor, 0, 0, &time_us) == oq_status_ok;
}

ae_integration integration_for(const oq_cmc_sensor_limits* limits,
                               const oq_exc_sensor_descriptor& sensor, i32 time_us) {
    ae_integration integration;
    oq_exc_exposure_time_to_sensor_units(limits, &sensor, time_us, &integration.coarse,
                                         &integration.fine);
    return integration;
}

i32 integration_time_us(const oq_exc_sensor_descriptor& sensor, ae_integration integration) {
    i32 time_us = 0;
    oq_exc_sensor_units_to_exposure_time(&sensor, integration.coarse, integration.fine, &time_us);
    return time_us;
}

i32 calculate_exposure_time_step(const oq_exc_sensor_descriptor* sensor) {
    if (sensor == nullptr) return 1;
    const ae_integration shortest{sensor->coarse_integration_min, sensor->fine_integration_min};
    // Where the fine integration has room to grow, the step is one pixel, otherwise a whole line.
    const bool has_fine_range =
        sensor->line_length - sensor->fine_integration_margin > sensor->fine_integration_min;

    ae_integration next = shortest;
    ++(has_fine_range ? next.fine : next.coarse);
    // Both times are whole microseconds, so a step of one pixel can come out as 0.
    return std::max(integration_time_us(*sensor, next) - integration_time_us(*sensor, shortest), 1);
}

void limit_and_redistribute_sensor(const ae_sensor_fit& fit, oq_zeq_exposure_parameters& exposure,
                                   oq_zeq_sensor_exposure_parameters& codes) {
    if (fit.module.cmc_analog_gain_section == nullptr) return;
    const oq_cmc_digital_gain* const digital = fit.module.cmc_digital_gain_section;
    const float total = to_float(exposure.total_target_exposure);

    const analog_setting analog = choose_analog_gain(fit, exposure);
    if (fit.manual_gain) {
        // A manual gain of 3 with an analog step of 2 asks for a digital gain of 1.5. This comes
        // before the time is worked out, so that the time can absorb what is still missing.
        make_up_digitally(digital, exposure.analog_gain, analog.gain, exposure,
                          codes.digital_gain_code);
    }
    exposure.analog_gain = analog.gain;
    codes.analog_gain_code = analog.code;

    const float gain = exposure.analog_gain * exposure.digital_gain;
    if (!fit.time_fixed && gain != 0) exposure.exposure_time_us = trunc_to<i32>(total / gain);
    exposure.exposure_time_us = set_timing(fit, exposure.exposure_time_us, codes);

    if (!fit.manual_gain) {
        // A total of 20000 at an analog gain of 2 and a time of 9950 us reaches 19900, so a
        // digital gain of about 1.005 is asked for.
        make_up_digitally(digital, total, to_float(exposure.exposure_time_us) * analog.gain,
                          exposure, codes.digital_gain_code);
    }
}

}  // namespace zeq
