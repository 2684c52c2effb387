#include "awb/locus_walk.h"

#include <immintrin.h>
#include <oq_vsk.h>

#include <cstring>

#include "matrix/cpu/features.h"

namespace zeq {
namespace {

constexpr size_t wide_count = 2 * lane_count;
constexpr size_t wide_sets = awb_batch_cells / wide_count;

// Of eight lanes; an array of `__m256` would lose its alignment.
struct wide_sets_of {
    __m256 set[wide_sets];
};

}  // namespace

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

// The same operations, in the same order for each lane.
[[gnu::target("avx")]] awb_batch awb_walk_locus_in_wide_lanes(
    std::span<const awb_cct_segment> sections, const awb_batch& r_per_g, const awb_batch& b_per_g,
    u32 finished) {
    wide_sets_of x;
    wide_sets_of y;
    std::memcpy(&x, r_per_g.data(), sizeof x);
    std::memcpy(&y, b_per_g.data(), sizeof y);
    wide_sets_of nearest;
    wide_sets_of latest;
    wide_sets_of done;
    for (size_t set = 0; set < wide_sets; ++set) {
        nearest.set[set] = latest.set[set] = _mm256_set1_ps(std::numeric_limits<float>::infinity());
        const auto bits = wrap_to<i32>(finished >> (set * wide_count));
        const __m256i lanes = _mm256_setr_epi32(bits & 1, bits & 2, bits & 4, bits & 8, bits & 16,
                                                bits & 32, bits & 64, bits & 128);
        done.set[set] = _mm256_cmp_ps(_mm256_cvtepi32_ps(lanes), _mm256_setzero_ps(), _CMP_NEQ_UQ);
    }
    for (const awb_cct_segment& section : sections) {
        __m256 all_passed = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
        for (size_t set = 0; set < wide_sets; ++set) {
            const __m256 dx = _mm256_sub_ps(x.set[set], _mm256_set1_ps(section.locus_point.x));
            const __m256 dy = _mm256_sub_ps(y.set[set], _mm256_set1_ps(section.locus_point.y));
            const __m256 next = _mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy));
            const __m256 passed = _mm256_cmp_ps(next, latest.set[set], _CMP_NLE_US);
            latest.set[set] = _mm256_or_ps(passed, next);
            nearest.set[set] = _mm256_min_ps(latest.set[set], nearest.set[set]);
            all_passed = _mm256_and_ps(all_passed, _mm256_or_ps(passed, done.set[set]));
        }
        if (_mm256_movemask_ps(all_passed) == (1 << wide_count) - 1) break;
    }
    awb_batch out;
    std::memcpy(out.data(), &nearest, sizeof out);
    return out;
}

// Asks the processor itself each time: the detection that the matrix kernels keep is filled on
// first use without a lock, and handles may be created on several threads at once.
bool awb_has_wide_lanes() {
    constexpr u32 usable_avx = vsk_feature_avx | vsk_feature_avx_state;
    if (vsk_has_cpuid() == 0) return false;
    return (detect_features(ownGetReg, vsk_is_avx_extension) & usable_avx) == usable_avx;
}

awb_locus_walk awb_fastest_locus_walk() {
    return awb_has_wide_lanes() ? awb_walk_locus_in_wide_lanes : awb_walk_locus_in_lanes;
}

}  // namespace zeq
