/*
 * Splits the flash power by how near each emitter's colour lies to the scene's white point, and
 * fades towards the first emitter alone as the light drops. A missing state or missing emitter
 * data ends as an empty span, which leaves the split at 100 and 0.
 */
#include "fsa/flash_ratios.h"

#include <algorithm>

#include "fsa/light.h"
#include "fsa/state.h"
#include "util/maker_note.h"

namespace zeq {
namespace {

// In the dark the scene's white point says little, and between these two it loses its say.
constexpr i32 dark_lux = 5;
constexpr i32 lit_lux = 15;

// The count is clipped to what the fixed arrays below can hold.
std::span<const oq_cmc_flash_emitter> emitters_of(const fsa_state* fsa) {
    const oq_cmc_data* const cmc = fsa != nullptr ? characterisation_of(fsa->tuning) : nullptr;
    if (cmc == nullptr || cmc->flash_emitters == nullptr) return {};
    return {cmc->flash_emitters->emitters,
            std::min<size_t>(cmc->flash_emitters->count, oq_zeq_max_flashes)};
}

float squared_distance(const oq_cmc_chromaticity& emitter_q10, const oq_zeq_awb_results& scene) {
    const float red_offset = from_fixed<10>(emitter_q10.r_per_g) - scene.final_r_per_g;
    const float blue_offset = from_fixed<10>(emitter_q10.b_per_g) - scene.final_b_per_g;
    return red_offset * red_offset + blue_offset * blue_offset;
}

}  // namespace

fsa_flash_ratios fsa_calculate_flash_ratios(const fsa_frame* frame) {
    fsa_flash_ratios shares{100, 0};
    const fsa_state* const fsa = fsa_state_of(frame);
    const std::span<const oq_cmc_flash_emitter> emitters = emitters_of(fsa);
    if (emitters.empty()) return shares;
    const i32 lux = fsa_lux_level_estimate(frame);
    if (frame->awb_results == nullptr || lux < dark_lux) return shares;

    std::array<float, oq_zeq_max_flashes> distances{};
    for (size_t i = 0; i < emitters.size(); ++i)
        distances[i] = squared_distance(emitters[i].first_point, *frame->awb_results);
    std::array<float, oq_zeq_max_flashes> weights{};
    for (size_t i = 0; i < emitters.size(); ++i)
        weights[i] = inverse_distance_weight(std::span(distances).first(emitters.size()), i);

    // With a single emitter the second weight stays 0, so the first takes the whole 100 percent.
    const float percent_per_weight = 100 / (weights[0] + weights[1]);
    const float darkness = lux >= lit_lux ? 0 : 1 - 0.1f * to_float(lux - dark_lux);
    // Blends two splits that both sum to 100, so the result does too: at 10 lux darkness is 0.5,
    // and 60 to 40 becomes 80 to 20.
    for (size_t i = 0; i < emitters.size(); ++i)
        shares[i] = weights[i] * percent_per_weight * (1 - darkness) + darkness * shares[i];
    add_note(fsa->mkn, note::flash_ratios, shares);
    return shares;
}

}  // namespace zeq
