// The scan for grey candidates, eight cells at a time, for processors with AVX2. Its file alone is
// built for AVX2, so that nothing of it can stand in for code that runs on any processor: it takes
// plain pointers and records without default member initialisers, whose constructors would be weak
// symbols there, and instantiates nothing.
#pragma once

#include <cstddef>

#include "base/convert.h"

namespace zeq {

struct awb_scan_inputs {
    const u8* cells;       // the grid's, five bytes each: green, red, blue, green, saturation
    const i32* responses;  // the sharpness of the same cells, or null
    size_t row_cells;      // of the grid
    i32 left, top, right, bottom;
    i32 min_r_per_g_q10, max_r_per_g_q10, min_b_per_g_q10, max_b_per_g_q10;
    i32 max_saturation;
    i32 dark_threshold;
};

struct awb_scan_outputs {
    float* chromaticities;  // three floats a candidate: red and blue per green, the green's bits
    u32* levels;            // packed
    u32* histograms[3];     // red, green and blue, of 256 bins each, counted on from where they are
};

struct awb_scan_sums {
    size_t count;
    u32 brightest[3];
    u32 brightest_total;
    double power_sum[3];  // of (level x sharpness) squared, with responses
    float response_sum;
};

// Each candidate as the plain scan takes it, in the same order; with responses, the powers are
// squares.
awb_scan_sums awb_scan_candidates_avx2(const awb_scan_inputs& in, const awb_scan_outputs& out);

}  // namespace zeq
