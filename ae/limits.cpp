/*
 * Builds the exposure limits of a run in stages. A row is looked up in the tuning by frame use and
 * operation mode, the caller's manual times and gains then replace parts of it, and motion finally
 * pulls the time break points down. The stages share one `ae_exposure_limits` that is changed in
 * place. Whenever a minimum or maximum may have moved, the break points are fitted again, and the
 * motion step depends on the order this gives them.
 */
#include "ae/limits.h"

#include <algorithm>

#include "ae/sensor.h"

namespace zeq {
namespace {

// At these motion levels the first break point is halved, and the second has fallen to the first.
constexpr u32 full_motion_for_step1 = 25;
// Reached later than the first, so between the two motion levels `step2` still falls while `step1`
// already rests at half.
constexpr u32 full_motion_for_step2 = 33;

// Row numbers count from 1, and 0 means that the entry names none, so the search goes on. The
// first match with a number decides: 3 gives index 2 in a table of five rows, but index 0 in one
// of two. Modes are compared by their low 8 bits.
size_t find_row(const trec_tuning& tuning, oq_zeq_frame_use frame_use, u32 operation_mode,
                size_t row_count) {
    for (const trec_ae_limits_index& entry : tuning.ae_table_b) {
        const bool matches = entry.frame_use == wrap_to<u8>(u32{frame_use}) &&
                             entry.operation_mode == wrap_to<u8>(operation_mode);
        if (matches && entry.row_number != 0)
            return entry.row_number <= row_count ? entry.row_number - 1u : 0;
    }
    return 0;
}

// Orders the two break points and brings them into range. The maximum wins over the minimum.
void fit_break_points(u32 minimum, u32& step1, u32& step2, u32 maximum) {
    // With a minimum of 100, a maximum of 1000 and break points 50 and 80, both become 100. With a
    // minimum of 2000 both end at 1000, because `step2` is capped last and `step1` follows it.
    const u32 lowest = std::max(minimum, step1);
    step2 = std::min(maximum, std::max(step2, lowest));
    step1 = std::min(lowest, step2);
}

void fix_exposure_time(const oq_exc_sensor_descriptor* sensor, i32 time_us,
                       ae_exposure_limits& limits) {
    limits.min_exposure_time_us = limits.max_exposure_time_us = saturate_to<u32>(time_us);
    if (sensor == nullptr) return;
    // The frame must outlast the exposure by the sensor's margin, given in lines.
    // `fit_frame_times` later takes the same margin off the maximum, which leaves room for the
    // manual time.
    const i64 margin_us = integration_time_us(*sensor, {sensor->coarse_integration_margin, 0});
    // The tuned minimum still holds, but the tuned maximum does not, so a long manual time
    // stretches the frame. With a margin of 100 us and a minimum of 33000, a time of 10000 gives
    // 33000 and one of 50000 gives 50100.
    limits.min_frame_time_us = limits.max_frame_time_us =
        std::max(limits.min_frame_time_us, saturate_to<u32>(time_us + margin_us));
}

// A time of 0 or less counts as not given and leaves the tuned limit.
void take_manual_times(const oq_zeq_ae_manual_limits& manual, ae_exposure_limits& limits) {
    const auto take = [](i32 time_us, u32& limit) {
        if (time_us > 0) limit = saturate_to<u32>(time_us);
    };
    take(manual.min_exposure_time_us, limits.min_exposure_time_us);
    take(manual.max_exposure_time_us, limits.max_exposure_time_us);
    take(manual.min_frame_time_us, limits.min_frame_time_us);
    take(manual.max_frame_time_us, limits.max_frame_time_us);
}

void fit_frame_times(const oq_cmc_sensor_limits* sensor_limits,
                     const oq_exc_sensor_descriptor& sensor, ae_exposure_limits& limits) {
    const auto fit = [&](u32& time_us, u16 spare_lines) {
        ae_integration codes = integration_for(sensor_limits, sensor, saturate_to<i32>(time_us));
        // Saturation stops at 0 when the frame has fewer lines than the margin, where plain
        // unsigned arithmetic would wrap to a huge time.
        codes.coarse = saturate_to<u16>(codes.coarse - spare_lines);
        time_us = saturate_to<u32>(integration_time_us(sensor, codes));
    };
    fit(limits.min_frame_time_us, 0);
    fit(limits.max_frame_time_us, sensor.coarse_integration_margin);
}

// No sensor amplifies by less than 1, so an ISO under the base sensitivity asks for no gain.
u32 gain_limit_for_iso(i16 iso, u16 base_iso) {
    return gain_in_q16(std::max(1.0f, gain_for_iso(iso, base_iso)));
}

// `amount` times the share of `full_motion` that the motion has reached.
u32 share_for_motion(u32 amount, u32 motion_level, u32 full_motion) {
    // An amount of 1000 at motion 10 of 25 gives 400. Motion past the full level counts as full,
    // so the share cannot exceed the amount, and callers may subtract it without wrapping.
    return saturate_to<u32>(u64{std::min(motion_level, full_motion)} * amount / full_motion);
}

}  // namespace

ae_exposure_limits calculate_exposure_limits(const trec_tuning& tuning, oq_zeq_frame_use frame_use,
                                             u32 operation_mode) {
    return tuning.ae_table_a[find_row(tuning, frame_use, operation_mode, tuning.ae_table_a.size())];
}

i32 calculate_flash_threshold(const trec_tuning& tuning, oq_zeq_frame_use frame_use,
                              u32 operation_mode) {
    // No total exceeds this value, so without a table the threshold is out of reach.
    if (tuning.ae_table_c.empty()) return std::numeric_limits<i32>::max();
    // The lookup uses this table's own length. A row number that fits the limits but not this
    // table falls back to the first threshold.
    return tuning.ae_table_c[find_row(tuning, frame_use, operation_mode, tuning.ae_table_c.size())];
}

void set_manual_exposure_limits(const oq_cmc_sensor_limits* sensor_limits,
                                const oq_exc_sensor_descriptor* sensor,
                                const oq_zeq_ae_manual_limits* manual, i32 manual_time_us,
                                ae_exposure_limits& limits) {
    if (manual_time_us > 0) {
        fix_exposure_time(sensor, manual_time_us, limits);
    } else if (manual != nullptr) {
        take_manual_times(*manual, limits);
    }
    if (sensor != nullptr) fit_frame_times(sensor_limits, *sensor, limits);
    // The maximum has just lost the margin and may lie below the minimum, as when a manual time
    // made them equal. The minimum gives way.
    limits.min_frame_time_us = std::min(limits.min_frame_time_us, limits.max_frame_time_us);
    // Comes last, since the exposure times that bound the break points may have been replaced
    // above.
    fit_break_points(limits.min_exposure_time_us, limits.step1_exposure_time_us,
                     limits.step2_exposure_time_us, limits.max_exposure_time_us);
}

void set_manual_gain_limits(u16 base_iso, const oq_zeq_ae_manual_limits* manual,
                            std::optional<float> manual_gain, ae_exposure_limits& limits) {
    // A gain below 1 counts as not given, and the ISO limits apply. Otherwise analog gain carries
    // all of it and digital gain is pinned to 1.
    if (manual_gain && *manual_gain >= 1) {
        limits.min_digital_gain = limits.max_digital_gain = gain_in_q16(1);
        limits.min_analog_gain = limits.max_analog_gain = gain_in_q16(*manual_gain);
    } else if (manual != nullptr) {
        if (manual->min_iso > 0)
            limits.min_analog_gain = gain_limit_for_iso(manual->min_iso, base_iso);
        if (manual->max_iso > 0)
            limits.max_analog_gain = gain_limit_for_iso(manual->max_iso, base_iso);
    }
    fit_break_points(limits.min_analog_gain, limits.step1_analog_gain, limits.step2_analog_gain,
                     limits.max_analog_gain);
}

void update_motion_blur_limits(u8 motion_level, ae_exposure_limits& limits) {
    u32& step1 = limits.step1_exposure_time_us;
    u32& step2 = limits.step2_exposure_time_us;
    // `step2` goes first because its way down is measured to the `step1` from before the
    // reduction. From 10000 and 30000, motion 25 gives 5000 and 14849, and motion 33 gives 5000
    // and 10000. The difference is unsigned, so the break points must arrive in order.
    step2 -= share_for_motion(step2 - step1, motion_level, full_motion_for_step2);
    step1 -= share_for_motion(step1 / 2, motion_level, full_motion_for_step1);
    step1 = std::max(step1, limits.min_exposure_time_us);
    // Raising `step1` to the minimum time may have carried it past `step2`.
    step2 = std::max(step1, step2);
}

}  // namespace zeq
