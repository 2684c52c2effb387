/*
 * Moves a batch of cells along the cross-sections in lockstep, four to a register, and keeps for
 * each the squared distance at which it first stops falling. The loop ends early once each cell
 * has passed that minimum or was marked finished.
 */
#include "awb/locus_walk.h"

#include <limits>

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
            // For squared distances 5, 3, 4, 2 the test 3 >= 4 fails, so the latest value turns
            // NaN. No comparison with NaN holds, so the later 2 cannot lower the 3 already kept.
            const int_lanes passed = lanes_not_at_least(latest[set], next);
            latest[set] = nan_where(passed, next);
            nearest[set] = lanes_min(latest[set], nearest[set]);
            all_passed &= passed | done[set];
        }
        if (lane_bits(all_passed) == all_lane_bits) break;
    }
    return nearest;
}

}  // namespace zeq
