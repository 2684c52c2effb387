// The distance and greyness weights of a frame's candidates, eight cells at a time, for processors
// with AVX, and with AVX2. Their files alone are built for them, so that nothing of them can stand
// in for code that runs on any processor: they take plain pointers and records without default
// member initialisers, whose constructors would be weak symbols there, and instantiate nothing.
#pragma once

#include <cstddef>

#include "base/convert.h"

namespace zeq {

// What the four-lane weights read from the state.
struct awb_distance_inputs {
    const u32* levels;  // `packed`, in whole batches, black beyond `count`
    size_t count;
    // The locus point of each cross-section, warmest first, r/g then b/g, each `locus_point_stride`
    // floats after the one before; at least one.
    const float* locus_points;
    size_t locus_point_stride;
    size_t section_count;
    float reach;       // `locus_reference_distance`, above 0
    const u16* tiles;  // of the locus starts, with the entry for anywhere else
    float origin[2];   // of the tiles, r/g and b/g
    float tiles_per_unit[2];
    bool weighs_greyness;  // with the gains of daylight
    float gains[3];        // R, G and B
    float normaliser;      // of the squared spread
};

struct awb_distance_lane_sums {
    i32 dist_sum[3][4];  // R, G and B, in the four lanes that the narrower weights keep
    float weight_sum;    // in the order of the cells
};

// Each cell exactly as the four-lane weights give it, the float sum in the same order.
awb_distance_lane_sums awb_dist_gw_accumulate_avx(const awb_distance_inputs& inputs);
awb_distance_lane_sums awb_dist_gw_accumulate_avx2(const awb_distance_inputs& inputs);

}  // namespace zeq
