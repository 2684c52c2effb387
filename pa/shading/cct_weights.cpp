/*
 * Finds the characterised tables whose colour temperatures lie closest around the light's and
 * divides the whole weight between them. Each table's temperature comes from its sensor
 * chromaticity when that and a frame are available, otherwise from its stored CIE coordinates. One
 * pass over the tables finds both neighbours, so their order does not matter.
 */
#include "pa/shading/cct_weights.h"

#include <algorithm>
#include <optional>

#include "base/lsc_tables.h"
#include "fsa/color_matrices.h"
#include "pa/shading/weights.h"

namespace zeq {
namespace {

// A table counts as warmer or cooler than the light only strictly between these temperatures.
constexpr i32 lowest_cct = 0;
constexpr i32 highest_cct = 268435455;

// Where the sensor's own response is known, it is put on the scale that white balance reports in.
i32 table_cct(const oq_cmc_data& cmc, size_t table, const fsa_frame* frame) {
    constexpr u8 first_version_with_chromaticities = 101;
    if (cmc.lsc_sections.grid_info->version >= first_version_with_chromaticities &&
        cmc.lsc_chromaticities != nullptr && frame != nullptr) {
        const oq_cmc_chromaticity& white = cmc.lsc_chromaticities[table];
        return sensor_rgb_to_cct(frame, from_fixed<8>(white.r_per_g), from_fixed<8>(white.b_per_g));
    }
    const oq_zeq_lsc_table_head& head = lsc_head(cmc.lsc_sections, table);
    return xy_to_cct_cubic(from_fixed<16>(head.cie_x), from_fixed<16>(head.cie_y));
}

struct neighbour {
    i32 cct;
    // Stays empty until a table is found; `cct` then serves just as the bound of the search.
    std::optional<size_t> table{};
};

// Warm light is interpolated in mireds, daylight in kelvin.
u16 weight_of_warmer(i32 warmer_cct, i32 cooler_cct, i32 cct) {
    constexpr i32 daylight_cct = 5500;
    const auto below_cooler = [&](i32 kelvin) {
        if (cct >= daylight_cct) return to_float(cooler_cct - kelvin);
        return 1e6f / to_float(cooler_cct) - 1e6f / to_float(kelvin);
    };
    // Between 3000 K and 5000 K, a light of 4000 K gives the warmer table (200 - 250) / (200 -
    // 333.3) = 0.375 of the weight. Between 5000 K and 7000 K, 6000 K counts as daylight and gives
    // it 1000 / 2000 = 0.5.
    return round_to<u16>(double{below_cooler(cct) * unity_weight / below_cooler(warmer_cct)});
}

}  // namespace

void calculate_lsc_weights_cct(std::span<u16> weights, const oq_cmc_data& cmc, u32 cct,
                               const fsa_frame* frame) {
    if (weights.empty()) return;
    const i32 light_cct = wrap_to<i32>(cct);
    neighbour warmer{lowest_cct};
    neighbour cooler{highest_cct};
    for (size_t table = 0; table < weights.size(); ++table) {
        const i32 kelvin = table_cct(cmc, table, frame);
        if (kelvin < light_cct && kelvin > warmer.cct) warmer = {kelvin, table};
        // A table exactly at the light's temperature counts as the cooler one and then gets the
        // whole weight. The warmer one is strictly below the light, so the two temperatures differ
        // and the interpolation has no zero divisor.
        if (kelvin >= light_cct && kelvin < cooler.cct) cooler = {kelvin, table};
    }

    std::ranges::fill(weights, 0);
    if (warmer.table && cooler.table) {
        weights[*warmer.table] = weight_of_warmer(warmer.cct, cooler.cct, light_cct);
        // Taking the remainder instead of rounding a second share makes the two add up exactly.
        weights[*cooler.table] = unity_weight - weights[*warmer.table];
    } else {
        // With tables on one side only, the closest takes all; if no table has a temperature
        // within the bounds, the first does.
        weights[cooler.table.value_or(warmer.table.value_or(0))] = unity_weight;
    }
}

}  // namespace zeq
