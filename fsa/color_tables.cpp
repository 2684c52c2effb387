/*
 * Reserves and fills the state's tables of light sources and colour matrices. `take_color_tables`
 * counts the entries and takes room for them from the block; `fill_color_tables` then writes into
 * that room, so it must run second and with the same tuning. Light sources come from the tuning's
 * grey locus if it has enough cross-sections, otherwise from the characterisation, while matrices
 * come from the characterisation alone.
 */
#include "fsa/color_tables.h"

#include <algorithm>

namespace zeq {
namespace {

constexpr size_t matrix_elements = std::tuple_size_v<matrix_3x3>;

// The cross-sections of the tuned grey locus; none when they are too few to interpolate between.
std::span<const trec_awb_map_item> tuned_light_sources(const tuningconfiguration* configuration) {
    const trec_tuning* const tuning = tuning_of(configuration);
    if (tuning == nullptr || tuning->awb_restriction_maps.empty()) return {};
    const std::span<const trec_awb_map_item> items = tuning->awb_restriction_maps.front().items;
    return items.size() >= 2 ? items : items.first(0);
}

size_t light_source_count(const tuningconfiguration* configuration) {
    // `fill_light_sources` makes the same choice again. The two must agree, since the count from
    // here sizes the arrays that are indexed there.
    if (const size_t tuned = tuned_light_sources(configuration).size(); tuned != 0) return tuned;
    const oq_cmc_data* const cmc = characterisation_of(configuration);
    if (cmc == nullptr || cmc->light_sources == nullptr) return 0;
    const oq_cmc_light_sources& sources = *cmc->light_sources;
    // An incomplete set counts as no light sources. The filling loop then has no rounds, which is
    // why it can follow these pointers without checking them.
    const bool complete =
        sources.entries != nullptr && sources.edge_from != nullptr && sources.edge_to != nullptr;
    return complete ? sources.count : 0;
}

std::span<const oq_cmc_color_matrix> characterised_matrices(const fsa_state& fsa) {
    const oq_cmc_data* const cmc = characterisation_of(fsa.tuning);
    if (cmc == nullptr || cmc->color_matrices == nullptr) return {};
    return {cmc->color_matrices->entries, cmc->color_matrices->count};
}

// Works for any type with the two Q10 ratios, so that the tuned and the characterised points can
// share it. A stored 512 becomes 0.5.
template <class ChromaticityQ10>
polygon_directed_edge edge_between(const ChromaticityQ10& from, const ChromaticityQ10& to) {
    polygon_directed_edge edge;
    initialize_directed_edge({from_fixed<10>(from.r_per_g), from_fixed<10>(from.b_per_g)},
                             {from_fixed<10>(to.r_per_g), from_fixed<10>(to.b_per_g)}, edge);
    return edge;
}

i32 cct_of(u16 x_q16, u16 y_q16) {
    return xy_to_cct(from_fixed<16>(x_q16), from_fixed<16>(y_q16));
}

// Both sources list the coldest light first, and the table the warmest.
void fill_light_sources(fsa_state& fsa) {
    const std::span<const trec_awb_map_item> tuned = tuned_light_sources(fsa.tuning);
    const size_t count = fsa.light_source_ccts.size();
    for (size_t entry = 0; entry < count; ++entry) {
        // Reverses the order without sorting: of three items, entry 0 takes item 2 and entry 2
        // takes item 0. `sensor_rgb_to_cct` needs edge and temperature at the same index, so both
        // are written from the same item.
        const size_t item = count - 1 - entry;
        if (!tuned.empty()) {
            fsa.light_source_edges[entry] =
                edge_between(tuned[item].middle_lo, tuned[item].middle_hi);
            fsa.light_source_ccts[entry] = tuned[item].cct;
        } else {
            const oq_cmc_light_sources& sources = *fsa.tuning->cmc->light_sources;
            fsa.light_source_edges[entry] =
                edge_between(sources.edge_from[item], sources.edge_to[item]);
            // A tuned item states its temperature, but here it has to be computed from the
            // chromaticity.
            fsa.light_source_ccts[entry] =
                cct_of(sources.entries[item].cie_x, sources.entries[item].cie_y);
        }
    }
}

fsa_ccm_entry ccm_entry_of(const oq_cmc_color_matrix& item) {
    constexpr float one_q16 = 65536;
    fsa_color_matrices matrices;
    std::ranges::copy(item.matrix_q16, matrices.matrix_q16.begin());
    std::ranges::transform(item.matrix_q16, matrices.matrix.begin(), from_fixed<16, i32>);
    std::ranges::transform(item.second_matrix_q16, matrices.second_matrix.begin(),
                           from_fixed<16, i32>);
    // The inverse is taken from the float matrix and only then brought to Q16, where the fraction
    // is cut off: 1.5 becomes 98304.
    matrices.inverse = invert_3x3_matrix(matrices.matrix);
    std::ranges::transform(matrices.inverse, matrices.inverse_q16.begin(),
                           [](float element) { return trunc_to<i32>(element * one_q16); });
    return {item.r_per_g, item.b_per_g, item.x, item.y, cct_of(item.x, item.y), matrices};
}

void fill_color_matrices(fsa_state& fsa) {
    // The destination was sized by the same `characterised_matrices`, so the copy fits exactly.
    std::ranges::transform(characterised_matrices(fsa), fsa.ccm_entries.begin(), ccm_entry_of);
    // `fsa_get_color_matrix` searches by bisection and takes the ends of the table for the
    // extremes, and the weighted blend keeps the first entries. Both need this order.
    std::ranges::sort(fsa.ccm_entries, {}, &fsa_ccm_entry::cct);
    // Must follow the sort: the matrices are laid end to end, so that the nine floats from 9 * i
    // on belong to entry i.
    auto next = fsa.ccm_matrices.begin();
    for (const fsa_ccm_entry& entry : fsa.ccm_entries)
        next = std::ranges::copy(entry.matrices.second_matrix, next).out;
}

}  // namespace

void take_color_tables(fsa_state& fsa, block_carver& block) {
    const size_t matrix_count = characterised_matrices(fsa).size();
    fsa.ccm_entries = block.take<fsa_ccm_entry>(matrix_count);
    fsa.ccm_matrices = block.take<float>(matrix_count, matrix_elements);
    const size_t source_count = light_source_count(fsa.tuning);
    fsa.light_source_edges = block.take<polygon_directed_edge>(source_count);
    fsa.light_source_ccts = block.take<i32>(source_count);
}

void fill_color_tables(fsa_state& fsa) {
    fill_light_sources(fsa);
    fill_color_matrices(fsa);
}

}  // namespace zeq
