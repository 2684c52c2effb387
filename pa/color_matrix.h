// The colour-correction matrix of the pipeline.
#pragma once

#include "fsa/color_matrices.h"

namespace zeq {

// Sets `color_matrix` to the blend of the table at a white point, and `weights` to the shares of
// the entries. An empty table gives the identity. False, with nothing written, when the white point
// has no finite blend.
bool interpolate_ccm(fsa_ccm_table table, float r_per_g, float b_per_g, matrix_3x3& color_matrix,
                     std::span<float> weights);

// Colour correction amplifies noise, so in a very dark frame it fades to the identity.
void calculate_ccm_dark_adaptation(const fsa_frame* frame, matrix_3x3& color_matrix);

}  // namespace zeq
