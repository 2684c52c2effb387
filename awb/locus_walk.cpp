#include "awb/locus_walk.h"

#include <oq_vsk.h>

#include <limits>

#include "matrix/cpu/features.h"

namespace zeq {

awb_batch awb_walk_locus_in_lanes(std::span<const awb_cct_segment> sections,
                                  const awb_batch& r_per_g, const awb_batch& b_per_g,
                                  u32 finished) {
    // Once a cell has passed its minimum, its latest squared distance stays NaN.
    awb_batch nearest;
    nearest.fill(all_lanes(std::numeric_limits<float>::infinity()));
    awb_batch latest = nearest;
    std::array<int_lanes, awb_batch_sets> done;
    for (size_t set = 0; set < awb_batch_sets; ++set) done[set] = cells_of_set(finished, set);
    for (const awb_cct_segment& section : sections) {
        int_lanes all_passed = ~int_lanes{};
        for (size_t set = 0; set < awb_batch_sets; ++set) {
            const float_lanes dx = r_per_g[set] - section.locus_point.x;
            const float_lanes dy = b_per_g[set] - section.locus_point.y;
            const float_lanes next = dx * dx + dy * dy;
            const int_lanes passed = lanes_not_at_least(latest[set], next);
            latest[set] = nan_where(passed, next);
            nearest[set] = lanes_min(latest[set], nearest[set]);
            all_passed &= passed | done[set];
        }
        if (lane_bits(all_passed) == all_lane_bits) break;
    }
    return nearest;
}

// Asks the processor itself each time: the detection that the matrix kernels keep is filled on
// first use without a lock, and handles may be created on several threads at once.
namespace {

bool has_features(u32 wanted) {
    if (vsk_has_cpuid() == 0) return false;
    return (detect_features(ownGetReg, vsk_is_avx_extension) & wanted) == wanted;
}

constexpr u32 usable_avx = vsk_feature_avx | vsk_feature_avx_state;

}  // namespace

bool awb_has_wide_lanes() {
    return has_features(usable_avx);
}

// The detection reports AVX2 only together with fused multiply-adds, which no file here uses.
bool awb_has_wide_integer_lanes() {
    return has_features(usable_avx | vsk_feature_avx2_fma);
}

}  // namespace zeq
