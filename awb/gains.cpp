/*
 * Turns a white point into channel gains, and derives the gains for 5500 K from the characterised
 * light sources. For the latter, each light is placed by its distance from 5500 K, and the white
 * is interpolated or taken from the nearest light before it goes through the same gain
 * calculation.
 */
#include "awb/gains.h"

#include <algorithm>
#include <optional>

#include "awb/chromaticity.h"

namespace zeq {
namespace {

constexpr i64 daylight_cct = 5500;

struct light {
    polygon_point white;
    i64 offset_k = 0;  // from daylight; positive is colder
};

// The colour ratios have 10 fractional bits and the CIE coordinates 16. A light of 6500 K gets an
// offset of 1000, one of 2800 K an offset of -2700.
light light_of(const oq_cmc_light_source& source) {
    return {
        from_q10({source.r_per_g, source.b_per_g}),
        xy_to_cct_cubic(from_fixed<16>(source.cie_x), from_fixed<16>(source.cie_y)) - daylight_cct};
}

// Each white is weighted by the other light's distance, so the nearer one counts more: offsets of
// 1000 and -500 give weights of 1/3 and 2/3. The distances must not both be 0.
polygon_point white_between(const light& first, const light& second) {
    const float first_distance = to_float(std::abs(first.offset_k));
    const float second_distance = to_float(std::abs(second.offset_k));
    return (second_distance * first.white + first_distance * second.white) /
           (first_distance + second_distance);
}

// Between the two neighbours in the list at which it crosses daylight; else the nearest light.
std::optional<polygon_point> daylight_white(std::span<const oq_cmc_light_source> sources) {
    constexpr i64 implausible_offset_k = 125000;
    std::optional<light> colder;
    std::optional<light> warmer;
    light previous;
    for (const oq_cmc_light_source& source : sources) {
        const light current = light_of(source);
        if (current.offset_k == 0) return current.white;

        std::optional<light>& nearest = current.offset_k > 0 ? colder : warmer;
        const i64 to_beat_k = nearest ? std::abs(nearest->offset_k) : implausible_offset_k;
        // The strict comparison keeps the earlier of two equally near lights, and drops lights
        // whose offset reaches the implausible limit.
        if (std::abs(current.offset_k) < to_beat_k) nearest = current;
        if (colder && warmer) return white_between(previous, current);
        previous = current;
    }
    if (colder) return colder->white;
    if (warmer) return warmer->white;
    return std::nullopt;
}

}  // namespace

// Both ratios must be above 0. A white of (0.5, 0.8) gives gains 2, 1 and 1.25; for (2, 0.5) green
// rises to 2, giving 1, 2 and 4, so that no channel is scaled below 1.
rgb_gains awb_calculate_wb_gains(polygon_point white) {
    const float green = std::max({1.0f, white.x, white.y});
    return {green / white.x, green, green / white.y};
}

rgb_gains awb_compute_RperG_BperG_at_5500K(const oq_cmc_data* cmc) {
    const oq_cmc_light_sources* const sources = cmc != nullptr ? cmc->light_sources : nullptr;
    if (sources == nullptr || sources->entries == nullptr || sources->count < 2)
        return unknown_gains;
    const std::optional<polygon_point> white = daylight_white({sources->entries, sources->count});
    // The test protects the divisions, and positive ratios cannot yield the negative marker of
    // unknown gains.
    return white && white->x > 0 && white->y > 0 ? awb_calculate_wb_gains(*white) : unknown_gains;
}

}  // namespace zeq
