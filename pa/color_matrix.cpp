/*
 * Blends the table's matrices at a white point and, as a separate step, fades a matrix towards the
 * identity when the frame's analysed mean is low. A blend that is not finite, or a frame without
 * analysis, leaves the caller's matrix alone.
 */
#include "pa/color_matrix.h"

#include <algorithm>
#include <cmath>

#include "fsa/histograms.h"

namespace zeq {

bool interpolate_ccm(fsa_ccm_table table, float r_per_g, float b_per_g, matrix_3x3& color_matrix,
                     std::span<float> weights) {
    const fsa_weighted_ccm blend =
        fsa_calculate_weighted_ccm(table, r_per_g, b_per_g, ccm_selector::second_matrix);
    if (!std::ranges::all_of(blend.matrix, [](float element) { return std::isfinite(element); }))
        return false;

    color_matrix = blend.matrix;
    // Entries of `weights` beyond the shortest of the three keep their old values.
    const size_t blended = std::min({table.size(), blend.weights.size(), weights.size()});
    std::copy_n(blend.weights.begin(), blended, weights.begin());
    return true;
}

void calculate_ccm_dark_adaptation(const fsa_frame* frame, matrix_3x3& color_matrix) {
    constexpr u32 uncorrected_level = 5;
    constexpr u32 fully_corrected_level = 20;
    constexpr float share_per_level = 1.0f / (fully_corrected_level - uncorrected_level);

    const fsa_histogram_analysis* const analysis = fsa_analyze_frame(frame);
    if (analysis == nullptr) return;
    // Raising the level to 5 keeps the unsigned subtraction below from wrapping. Level 11 gives a
    // share of 6/15: 0.4 of the matrix plus 0.6 of the identity.
    const u32 level = std::max(round_to<u32>(analysis->cc_mean), uncorrected_level);
    if (level >= fully_corrected_level) return;

    const float share = to_float(level - uncorrected_level) * share_per_level;
    for (size_t i = 0; i < color_matrix.size(); ++i)
        color_matrix[i] = share * color_matrix[i] + (1 - share) * identity_3x3[i];
}

}  // namespace zeq
