/*
 * Shifts the final white point away from the accurate one by an amount that depends on the light's
 * colour temperature and brightness. The temperature picks or interpolates a table row, the row
 * and the lux level give a strength in percent, and awb_color_modeling_shift blends the accurate
 * white with the row's target by that strength. The accurate white is stored first and stays in
 * force wherever a later step cannot be done.
 */
#include "awb/appearance.h"

#include <algorithm>

#include "awb/light_source.h"
#include "awb/state.h"
#include "fsa/light.h"

namespace zeq {
namespace {

constexpr u32 fully_neutral_percent = 100;

// Linear in steps of 1/256, rounded down.
struct stepped_interpolation {
    static constexpr int fraction_bits = 8;
    i64 fraction_q8;

    // `start` < `x` <= `end`.
    static stepped_interpolation at(u32 x, u32 start, u32 end) {
        // The strict lower bound keeps the unsigned difference from wrapping and the divisor above
        // 0. 3300 between 3000 and 4000 gives 76, from 76.8.
        return {(i64{x - start} << fraction_bits) / (end - start)};
    }

    u32 operator()(u32 from, u32 to) const {
        // Signed 64-bit arithmetic lets `to` lie below `from`: halfway from 80 to 60 is (20480 -
        // 2560) >> 8 = 70.
        const i64 scaled = (i64{from} << fraction_bits) + fraction_q8 * (i64{to} - from);
        return saturate_to<u32>(scaled >> fraction_bits);
    }
};

bool is_fully_neutral(const awb_appearance_entry& row) {
    return row.strength_high == fully_neutral_percent && row.strength_low == fully_neutral_percent;
}

awb_appearance_entry row_between(const awb_appearance_entry& warmer,
                                 const awb_appearance_entry& colder, u32 cct) {
    const auto between = stepped_interpolation::at(cct, warmer.cct, colder.cct);
    const auto ratio_between = [&](float from, float to) {
        constexpr float one_q16 = 65536;
        // The interpolation takes integers, so ratios pass through it in Q16: 0.5 and 0.75 become
        // 32768 and 49152, and halfway gives 40960, or 0.625.
        return from_fixed<16>(between(trunc_to<u32>(one_q16 * from), trunc_to<u32>(one_q16 * to)));
    };
    return {.cct = cct,
            .target = {ratio_between(warmer.target.x, colder.target.x),
                       ratio_between(warmer.target.y, colder.target.y)},
            .lux_high = between(warmer.lux_high, colder.lux_high),
            .lux_low = between(warmer.lux_low, colder.lux_low),
            .strength_high = between(warmer.strength_high, colder.strength_high),
            .strength_low = between(warmer.strength_low, colder.strength_low)};
}

// Rows must be in rising order of cct. Outside the table the end rows hold unchanged, which also
// guarantees that the search below stops.
awb_appearance_entry row_at(std::span<const awb_appearance_entry> table, u32 cct) {
    if (cct <= table.front().cct) return table.front();
    if (cct >= table.back().cct) return table.back();
    size_t colder = 1;
    while (table[colder].cct < cct) ++colder;
    return row_between(table[colder - 1], table[colder], cct);
}

u32 strength_at(const awb_appearance_entry& row, u32 lux) {
    // Testing both limits first means that equal limits never reach the interpolation, where they
    // would divide by 0.
    if (lux >= row.lux_high) return row.strength_high;
    if (lux <= row.lux_low) return row.strength_low;
    return stepped_interpolation::at(lux, row.lux_low, row.lux_high)(row.strength_low,
                                                                     row.strength_high);
}

}  // namespace

polygon_point awb_color_modeling_shift(std::span<const awb_appearance_entry> table, u32 cct,
                                       u32 lux, polygon_point white,
                                       const matrix_3x3& inverse_ccm) {
    constexpr float min_channel = 0.05f;
    constexpr float per_percent = 0.01f;
    const awb_appearance_entry row = row_at(table, cct);
    if (is_fully_neutral(row)) return white;

    // Capped at 100 percent, as a larger share would make the target's weight negative.
    const float neutral_share =
        to_float(std::min(strength_at(row, lux), fully_neutral_percent)) * per_percent;
    std::array target = transform(inverse_ccm, row.target);
    // Keeps red and blue clear of 0 before they become divisors.
    for (float& channel : target) channel = std::max(channel, min_channel);
    const auto [red, green, blue] = target;
    // With a share of 0.6, green 1 and red 0.8, the factor for x is 0.6 + 0.4 * 1.25 = 1.1; a
    // share of 1 leaves `white` as it is.
    return {white.x * (neutral_share + (1 - neutral_share) * green / red),
            white.y * (neutral_share + (1 - neutral_share) * green / blue)};
}

void awb_color_appearance_modeling(const fsa_frame& frame, const awb_state& state,
                                   oq_zeq_awb_results& result) {
    const polygon_point accurate = accurate_white(result);
    // Set up front, so that each early return below leaves a usable final white.
    set_final_white(result, accurate);
    const std::span<const awb_appearance_entry> table = state.tables.appearance_table;
    if (table.size() < 2 || result.cct == 0) return;
    const std::optional<fsa_weighted_ccm> ccm = awb_color_matrices_at(frame, accurate);
    if (!ccm) return;

    const u32 lux = saturate_to<u32>(fsa_lux_level_estimate(&frame));
    const polygon_point shifted =
        awb_color_modeling_shift(table, result.cct, lux, accurate, ccm->inverse);
    // A matrix with unusable values can still give a shift that is not finite; the accurate white
    // then stays.
    if (is_finite(shifted)) set_final_white(result, shifted);
    add_note(state.mkn, note::awb_appearance_matrix, ccm->matrix);
}

}  // namespace zeq
