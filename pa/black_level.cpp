/*
 * Interpolates black levels for a gain and an exposure time from a table of measured points. One
 * pass over the table finds the nearest entries around the gain, separately for times up to the
 * wanted one and from it on. Each of these brackets is reduced to a single time; then every
 * channel is interpolated along the gain within each bracket, and between the two times last. A
 * point beyond the table's range takes the values at its edge instead of extrapolating.
 */
#include "pa/black_level.h"

#include <algorithm>
#include <span>

namespace zeq {
namespace {

using entry = oq_cmc_black_level_entry;

// Bounds the work of a frame.
constexpr u32 max_entries = 65535;

// Subtracts the smaller from the larger, since an unsigned difference would otherwise wrap.
constexpr u32 distance(u32 a, u32 b) {
    return a > b ? a - b : b - a;
}

struct operating_point {
    u32 time_us;
    u32 gain_q16;

    // Orders entries by time first, and by gain among equal times.
    [[nodiscard]] std::pair<u32, u32> distance_to(const entry& other) const {
        return {distance(other.exposure_time_us, time_us),
                distance(other.analog_gain_q16, gain_q16)};
    }
};

// On one side of the exposure time, the nearest entries on both sides of the gain.
struct gain_bracket {
    // Both point into the caller's table, and stay null until an entry on their side is offered.
    const entry* lower = nullptr;
    const entry* upper = nullptr;

    [[nodiscard]] bool empty() const { return lower == nullptr && upper == nullptr; }
};

// Of equal entries the later one counts.
void offer(gain_bracket& bracket, const entry& candidate, operating_point point) {
    const auto keep_nearer = [&](const entry*& kept) {
        if (kept == nullptr || point.distance_to(candidate) <= point.distance_to(*kept))
            kept = &candidate;
    };
    // An entry at exactly the wanted gain is offered to both sides, so any entry fills at least
    // one.
    if (candidate.analog_gain_q16 <= point.gain_q16) keep_nearer(bracket.lower);
    if (candidate.analog_gain_q16 >= point.gain_q16) keep_nearer(bracket.upper);
}

// Gives a bracket that is not empty two entries of one time, the nearer one.
gain_bracket on_one_time(gain_bracket bracket, u32 time_us) {
    if (bracket.lower == nullptr) return {bracket.upper, bracket.upper};
    if (bracket.upper == nullptr) return {bracket.lower, bracket.lower};
    const u32 to_lower = distance(bracket.lower->exposure_time_us, time_us);
    const u32 to_upper = distance(bracket.upper->exposure_time_us, time_us);
    // Both entries lie on the same side of the wanted time, so equal distances mean equal times.
    // For a wanted time of 1000 with entries at 900 and 800, the one at 900 takes both places, and
    // this bracket no longer interpolates along the gain.
    if (to_lower == to_upper) return bracket;
    const entry* const nearer = to_lower < to_upper ? bracket.lower : bracket.upper;
    return {nearer, nearer};
}

// The value `position` along a line of `length` from `from` to `to`, truncated.
u16 interpolate(u16 from, u16 to, float position, float length) {
    // The difference of two u16 values is an int, so falling levels work: from 100 to 60, position
    // 1 of 4 gives 90. The length must not be zero, which both callers rule out.
    return trunc_to<u16>(to_float(from) + position * to_float(to - from) / length);
}

u16 interpolate_gain_color_channel(gain_bracket bracket, size_t channel, u32 gain_q16) {
    const entry& lower = *bracket.lower;
    const entry& upper = *bracket.upper;
    // Covers one entry in both places, and keeps the length below from being zero. Past this line
    // the wanted gain lies between the two, so neither unsigned subtraction wraps.
    if (lower.analog_gain_q16 == upper.analog_gain_q16) return upper.level[channel];
    return interpolate(lower.level[channel], upper.level[channel],
                       from_fixed<16>(gain_q16 - lower.analog_gain_q16),
                       from_fixed<16>(upper.analog_gain_q16 - lower.analog_gain_q16));
}

}  // namespace

black_levels compute_black_level_compensation(const oq_cmc_black_level* table, u32 analog_gain_q16,
                                              u32 exposure_time_us) {
    // Past this check there is at least one entry, and it lands in at least one bracket, which
    // on_one_time relies on.
    if (table == nullptr || table->entry_count == 0) return {};

    const operating_point point{exposure_time_us, analog_gain_q16};
    gain_bracket shorter;
    gain_bracket longer;
    for (const entry& candidate :
         std::span(table->entries, std::min(table->entry_count, max_entries))) {
        if (candidate.exposure_time_us <= exposure_time_us) offer(shorter, candidate, point);
        if (candidate.exposure_time_us >= exposure_time_us) offer(longer, candidate, point);
    }
    // An empty bracket borrows the other, so a time outside the table gives both the same time and
    // a length of zero.
    shorter = on_one_time(shorter.empty() ? longer : shorter, exposure_time_us);
    longer = on_one_time(longer.empty() ? shorter : longer, exposure_time_us);

    // Either entry of a bracket would do here, as both now have the same time.
    const u32 start_us = shorter.lower->exposure_time_us;
    const u32 length_us = longer.lower->exposure_time_us - start_us;
    black_levels levels;
    for (size_t channel = 0; channel < levels.size(); ++channel) {
        const u16 at_shorter = interpolate_gain_color_channel(shorter, channel, analog_gain_q16);
        const u16 at_longer = interpolate_gain_color_channel(longer, channel, analog_gain_q16);
        // With times 1000 and 4000, a wanted 2000 is position 1000 of 3000, and levels 64 and 70
        // give 66. A length of zero must skip the interpolation: it would divide by zero, and the
        // wanted time may lie before start_us, where the subtraction wraps.
        levels[channel] = length_us == 0 ? at_longer
                                         : interpolate(at_shorter, at_longer,
                                                       to_float(exposure_time_us - start_us),
                                                       to_float(length_us));
    }
    return levels;
}

}  // namespace zeq
