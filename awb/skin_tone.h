// Skin-tone correction: when a face would come out in a colour that skin does not have, the white
// point is taken to be wrong by that much.
#pragma once

#include <oq_zeq_awb.h>

#include <span>

#include "fsa/frame.h"
#include "util/polygon.h"

namespace zeq {

struct awb_state;

// The colours of skin as the sensor sees them under the current white point.
struct awb_skin_gamut {
    std::span<polygon_point> skin_points;
    const polygon* skin_polygon = nullptr;  // null or not valid when it has collapsed
    polygon polygon_storage;
};

// All zero when nothing was measured.
struct awb_skin_measurement {
    polygon_point color;
    float score = 0;  // grows with the face's size and its closeness to the gamut
};

awb_skin_gamut awb_take_skin_gamut(block_carver& block, size_t point_count);

// `inverse_ccm` turns rendered colours into balanced sensor colours.
void awb_calculate_current_skin_tone_gamut(awb_state& state, polygon_point white,
                                           const matrix_3x3& inverse_ccm);

// Of the face with the best score.
awb_skin_measurement awb_get_skin_chromaticity(const fsa_frame& frame, const awb_state& state);

// The white point under which the measured skin lies on the gamut; the less so, the further off it
// is.
polygon_point awb_skin_tone_shift(const awb_state& state, const awb_skin_measurement& skin,
                                  polygon_point white);

// All of the above; the result stays within `range`.
polygon_point awb_skin_tone_wp_correction(const fsa_frame& frame, awb_state& state,
                                          oq_zeq_cct_range range, polygon_point white);

}  // namespace zeq
