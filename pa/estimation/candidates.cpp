/*
 * Gives each table two weights that later stages read from the shared state: one from the
 * colour-temperature weights, spread across related light sources, and one from the distance
 * between the table's own light and the estimated temperature. A table with neither is not
 * measured.
 */
#include "pa/estimation/candidates.h"

#include <algorithm>

#include "pa/shading/weights.h"
#include "util/color.h"

namespace zeq {
namespace {

// The largest weight among the other light-source types of its family.
u16 weight_of_relatives(const lse_state& lse, u16 type, std::span<const u16> cct_weights) {
    const auto own = std::ranges::find(related_light_sources, type, &related_light_source::type);
    if (own == related_light_sources.end()) return 0;

    u16 weight = 0;
    for (size_t slot = 0; slot < related_light_sources.size(); ++slot) {
        const related_light_source& other = related_light_sources[slot];
        // A slot is empty when no table has that type, so it cannot index `cct_weights`.
        const std::optional<u16> table = lse.light_source_slots[slot];
        if (table && other.family == own->family && other.type != type)
            weight = std::max(weight, cct_weights[*table]);
    }
    return weight;
}

// A triangle that peaks at `cct`.
u16 weight_by_nearness(const oq_zeq_lsc_table_head& head, u32 cct) {
    constexpr float warmest_share = 0.4f;
    constexpr float coolest_share = 1.4f;
    const auto warmest = trunc_to<u32>(warmest_share * to_float(cct));
    const auto coolest = trunc_to<u32>(coolest_share * to_float(cct));
    const auto table_cct =
        wrap_to<u32>(xy_to_cct(from_fixed<16>(head.cie_x), from_fixed<16>(head.cie_y)));

    // For a `cct` of 5000 the triangle runs from 2000 to 7000: a table at 4000 gets 2000/3000 of
    // `unity_weight`, one at 6000 gets 1000/2000. The comparisons keep the differences from
    // wrapping and the divisors above zero.
    if (warmest < table_cct && table_cct <= cct)
        return wrap_to<u16>((table_cct - warmest) * unity_weight / (cct - warmest));
    if (cct < table_cct && table_cct < coolest)
        return wrap_to<u16>((coolest - table_cct) * unity_weight / (coolest - cct));
    return 0;
}

}  // namespace

u16 analyze_cct_estimate_cd(lse_state& lse, const oq_zeq_lsc_tables& lsc_sections, u32 cct,
                            u16 ff_confidence, std::span<const u16> cct_weights) {
    u16 candidate_count = 0;
    for (size_t table = 0; table < lse.table_count; ++table) {
        const oq_zeq_lsc_table_head& head = lsc_head(lsc_sections, table);
        lse.candidate_weights[table] = std::max(
            cct_weights[table], weight_of_relatives(lse, head.light_source_type, cct_weights));
        if (lse.candidate_weights[table] > 0) ++candidate_count;
        lse.frame_weights[table] = ff_confidence != 0 ? weight_by_nearness(head, cct) : 0;
    }
    // A single candidate is reported as 0, but its entry in `candidate_weights` stays set.
    return candidate_count >= 2 ? candidate_count : 0;
}

}  // namespace zeq
