/*
 * Estimates colour matrices and a colour temperature for a light that lies between the
 * characterised ones. A caller that knows the temperature gets a linear blend of the two
 * neighbouring entries; one that knows the sensor's white point gets a blend weighted by inverse
 * squared distance. The temperature itself comes from the light-source lines in the frame's state.
 * The lookups by temperature and by line depend on both tables running from the warmest light to
 * the coldest.
 */
#include "fsa/color_matrices.h"

#include <algorithm>

#include "fsa/state.h"

namespace zeq {
namespace {

// A squared distance below the first counts as the inverse of the second.
constexpr float coincident_distance = 1e-6f;
constexpr float coincident_closeness = 1e6f;

// `share` is the part of the warmer entry, the one with the lower temperature. Between 3000 and
// 5000 K, a light of 3500 K has distance 1500 and span 2000, so the share is 0.75, or 768 in Q10.
// The caller must pass entries with different temperatures, or the span is zero.
fsa_color_matrices interpolate(const fsa_ccm_entry& warmer, const fsa_ccm_entry& colder, i64 cct) {
    constexpr int share_bits = 10;
    const i64 distance = colder.cct - cct;
    const i64 span = i64{colder.cct} - warmer.cct;
    const float share = to_float(distance) / to_float(span);
    const i64 share_q10 = (distance << share_bits) / span;

    fsa_color_matrices blend;
    for (size_t i = 0; i < blend.matrix.size(); ++i) {
        for (const auto kind : {&fsa_color_matrices::matrix, &fsa_color_matrices::inverse,
                                &fsa_color_matrices::second_matrix}) {
            (blend.*kind)[i] =
                (colder.matrices.*kind)[i] * (1 - share) + (warmer.matrices.*kind)[i] * share;
        }
        for (const auto kind :
             {&fsa_color_matrices::matrix_q16, &fsa_color_matrices::inverse_q16}) {
            // `share_q10` is 64 bits wide, which makes the products so too: a Q16 element times
            // 1024 may not fit 32 bits. The shift rounds down, also for negative elements.
            const i64 sum = (colder.matrices.*kind)[i] * ((1 << share_bits) - share_q10) +
                            (warmer.matrices.*kind)[i] * share_q10;
            (blend.*kind)[i] = wrap_to<i32>(sum >> share_bits);
        }
    }
    return blend;
}

std::array<float, max_blended_ccms> blend_weights(fsa_ccm_table table, float r_per_g,
                                                  float b_per_g) {
    // The buffers have a fixed size, so the caller has to cut the table to `max_blended_ccms`
    // first. Weights past its end stay zero.
    std::array<float, max_blended_ccms> room{};
    const std::span<float> distances = std::span(room).first(table.size());
    std::ranges::transform(table, distances.begin(), [&](const fsa_ccm_entry& entry) {
        const float red_offset = from_fixed<8>(entry.r_per_g_q8) - r_per_g;
        const float blue_offset = from_fixed<8>(entry.b_per_g_q8) - b_per_g;
        return red_offset * red_offset + blue_offset * blue_offset;
    });

    std::array<float, max_blended_ccms> weights{};
    float sum = 0;
    for (size_t i = 0; i < table.size(); ++i) {
        weights[i] = inverse_distance_weight(distances, i);
        sum += weights[i];
    }
    // Several entries on the white point would each claim the whole weight.
    const auto coincides = [](float distance) { return distance < coincident_distance; };
    // Two entries exactly on the white point each get weight 1 and are halved here. The sum cannot
    // be zero, because a coincident entry always has a clearly positive weight.
    if (std::ranges::count_if(distances, coincides) > 1) {
        for (float& weight : weights) weight /= sum;
    }
    return weights;
}

void add_scaled(matrix_3x3& sum, const matrix_3x3& matrix, float weight) {
    for (size_t i = 0; i < sum.size(); ++i) sum[i] += weight * matrix[i];
}

}  // namespace

fsa_ccm_table fsa_ccm_table_of(const fsa_frame* frame) {
    return frame != nullptr ? fsa_state_of(frame)->ccm_entries : fsa_ccm_table{};
}

std::optional<fsa_color_matrices> fsa_get_color_matrix(fsa_ccm_table table, u32 cct) {
    if (table.empty()) return std::nullopt;
    // The table's temperatures are signed and `cct` is not; 64 bits hold both, so very large
    // values still compare correctly.
    const i64 wanted = cct;
    if (wanted <= table.front().cct) return table.front().matrices;
    if (wanted >= table.back().cct) return table.back().matrices;
    // The two checks above guarantee that this entry and its predecessor exist. As it is the first
    // one strictly above the wanted temperature, the two differ even when the table repeats a
    // temperature.
    const auto colder = std::ranges::upper_bound(table, wanted, {}, &fsa_ccm_entry::cct);
    return interpolate(*std::prev(colder), *colder, wanted);
}

// Equals (1 / own) / sum(1 / each), rearranged so that nothing is divided by the point's own
// distance: at distance zero the share is simply 1. Squared distances 1 and 4 give shares 0.8 and
// 0.2.
float inverse_distance_weight(std::span<const float> squared_distances, size_t index) {
    const float own = squared_distances[index];
    float others = 0;
    for (size_t i = 0; i < squared_distances.size(); ++i) {
        if (i == index) continue;
        const float other = squared_distances[i];
        others += other < coincident_distance ? own * coincident_closeness : own / other;
    }
    return 1 / (1 + others);
}

fsa_weighted_ccm fsa_calculate_weighted_ccm(fsa_ccm_table table, float r_per_g, float b_per_g,
                                            ccm_selector selector) {
    if (table.empty()) return {.matrix = identity_3x3, .inverse = identity_3x3};
    table = table.first(std::min(table.size(), max_blended_ccms));

    fsa_weighted_ccm blend{.weights = blend_weights(table, r_per_g, b_per_g)};
    for (size_t i = 0; i < table.size(); ++i) {
        const fsa_color_matrices& matrices = table[i].matrices;
        if (selector == ccm_selector::second_matrix) {
            add_scaled(blend.matrix, matrices.second_matrix, blend.weights[i]);
        } else {
            add_scaled(blend.matrix, matrices.matrix, blend.weights[i]);
            // A weighted sum of inverses is in general not the inverse of the blended matrix, so
            // the two results should not be multiplied in the hope of an identity.
            add_scaled(blend.inverse, matrices.inverse, blend.weights[i]);
        }
    }
    return blend;
}

i32 sensor_rgb_to_cct(const fsa_frame* frame, float r_per_g, float b_per_g) {
    const fsa_state* const fsa = fsa_state_of(frame);
    if (fsa == nullptr || fsa->light_source_ccts.empty()) return 0;
    const std::span<const i32> ccts = fsa->light_source_ccts;

    float past_previous = 0;
    for (size_t i = 0; i < ccts.size(); ++i) {
        const polygon_directed_edge& edge = fsa->light_source_edges[i];
        const float past = edge.nx * r_per_g + edge.ny * b_per_g + edge.c;
        // The first negative value puts the point between this line and the previous one, whose
        // value was not negative. Before the first line or beyond the last, the end temperature is
        // returned.
        if (past < 0) {
            if (i == 0) return ccts.front();
            // Each temperature is weighted by the other line's value. With 0.3 at 3000 K and -0.1
            // at 4000 K the moment is 1500, and divided by 0.4 that gives 3750 K. The added half
            // rounds to the nearest kelvin.
            const float moment = past_previous * to_float(ccts[i]) - past * to_float(ccts[i - 1]);
            return trunc_to<i32>(moment / (past_previous - past) + 0.5f);
        }
        past_previous = past;
    }
    return ccts.back();
}

}  // namespace zeq
