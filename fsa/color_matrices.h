// Colour matrices and colour temperatures for any light, from the few that were characterised.
// These functions keep no state, and the tables never change after creation.
#pragma once

#include <array>
#include <optional>
#include <span>

#include "fsa/frame.h"

namespace zeq {

using matrix_3x3_q16 = std::array<i32, 9>;

struct fsa_color_matrices {
    matrix_3x3_q16 matrix_q16{};
    matrix_3x3 matrix{};  // for the library's own colour analyses
    matrix_3x3_q16 inverse_q16{};
    matrix_3x3 inverse{};
    matrix_3x3 second_matrix{};  // for the pipeline
};

// One characterised light.
struct fsa_ccm_entry {
    u16 r_per_g_q8 = 0;  // the sensor's white point
    u16 b_per_g_q8 = 0;
    u32 x = 0;  // CIE 1931 chromaticity, Q16
    u32 y = 0;
    i32 cct = 0;  // kelvin
    fsa_color_matrices matrices;
};

// By ascending `cct`; may be empty.
using fsa_ccm_table = std::span<const fsa_ccm_entry>;

// The table of the frame's state; empty for a null frame.
fsa_ccm_table fsa_ccm_table_of(const fsa_frame* frame);

// Linear in the colour temperature and constant beyond the table's ends; none for an empty table.
std::optional<fsa_color_matrices> fsa_get_color_matrix(fsa_ccm_table table, u32 cct);

// Only this many entries, the warmest, take part in a blend.
inline constexpr size_t max_blended_ccms = 15;

enum class ccm_selector : bool { matrix_and_inverse, second_matrix };

struct fsa_weighted_ccm {
    matrix_3x3 matrix{};
    matrix_3x3 inverse{};  // the blend of the inverses; zero for `ccm_selector::second_matrix`
    std::array<float, max_blended_ccms> weights{};  // per entry; zero beyond the table
};

// Blends the entries by their inverse squared distance from a sensor white point. An empty table
// gives two identity matrices.
fsa_weighted_ccm fsa_calculate_weighted_ccm(fsa_ccm_table table, float r_per_g, float b_per_g,
                                            ccm_selector selector);

// The colour temperature of a sensor white point in kelvin; 0 without a frame or light sources.
i32 sensor_rgb_to_cct(const fsa_frame* frame, float r_per_g, float b_per_g);

// The share of point `index` among points at these squared distances. The shares sum to 1 unless a
// distance is all but zero.
float inverse_distance_weight(std::span<const float> squared_distances, size_t index);

}  // namespace zeq
