// White balance for frames that the flash lights together with the ambient light.
#pragma once

#include <span>

#include "awb/white_map.h"
#include "fsa/frame.h"

namespace zeq {

struct awb_state;

// One emitter.
struct awb_flash_map_entry {
    polygon_point first_point;  // its white point
    polygon_point second_point;
    std::span<polygon_point> points;  // outline the spread of its colour
    polygon_extremes extremes;        // of those
};

struct awb_flash {
    polygon_point flash_white_point = neutral_white;
    const polygon* flash_polygon = nullptr;  // the colours that the flash can have; may be null
    polygon polygon_storage;
    std::span<polygon_point> outline;          // of a flash without characterised emitters
    std::span<awb_flash_map_entry> flash_map;  // at most two
};

// `cmc` may be null.
awb_flash awb_take_flash(block_carver& block, const oq_cmc_data* cmc);
void awb_build_flash(awb_flash& flash, const oq_cmc_data* cmc);

// Mixes the emitters' white points and regions as their power is shared for the ambient light;
// without a frame the first emitter has it all. Does nothing without emitters.
void awb_update_flash_white_map(awb_flash& flash, const fsa_frame* frame);

// Into the inner map, within the segments of `range`; unchanged without a range or a valid map.
polygon_point shift_flash_WP_to_manual_mode_cct_range_map(const awb_white_map& map,
                                                          oq_zeq_cct_range range,
                                                          polygon_point white);

// How much the flash counts, 0 to 1; 1 without a comparable frame of the ambient light alone.
float awb_compute_flash_mix_ratio(const fsa_frame& frame, const awb_state& state);

// Leaves the history of the ambient white point as it is.
polygon_point awb_automatic_flash(const fsa_frame& frame, awb_state& state, oq_zeq_cct_range range);

}  // namespace zeq
