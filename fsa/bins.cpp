#include "fsa/bins.h"

#include <emmintrin.h>

#include <algorithm>
#include <numeric>

namespace zeq {
namespace {

// In 16-byte stores, which took less than half the time of one string store of the same kilobyte.
// Unrolled, the loop stays stores instead of becoming that string store.
void clear_bins(u32* bins) {
    static_assert(fsa_bin_count % 4 == 0);
    const __m128i zero = _mm_setzero_si128();
#pragma GCC unroll 64
    for (size_t bin = 0; bin < fsa_bin_count; bin += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&bins[bin]), zero);
}

}  // namespace

oq_zeq_histogram take_histogram(block_carver& block, std::span<const histogram_array> arrays) {
    oq_zeq_histogram histogram{};
    for (const histogram_array array : arrays)
        histogram.*array = block.take<u32>(fsa_bin_count).data();
    return histogram;
}

void init_histogram(oq_zeq_histogram& histogram, i32 width, i32 height) {
    init_histogram_roi(histogram, {0, 0, width, height});
}

void init_histogram_keeping_bins(oq_zeq_histogram& histogram, const oq_coordinate_rect& rect) {
    oq_zeq_histogram empty{};
    empty.roi_left = wrap_to<u32>(rect.left);
    empty.roi_top = wrap_to<u32>(rect.top);
    empty.roi_width = wrap_to<u32>(rect.right) - empty.roi_left;
    empty.roi_height = wrap_to<u32>(rect.bottom) - empty.roi_top;
    empty.bin_count = fsa_bin_count;
    for (const histogram_array array : all_histogram_arrays) empty.*array = histogram.*array;
    histogram = empty;
}

void init_histogram_roi(oq_zeq_histogram& histogram, const oq_coordinate_rect& rect) {
    init_histogram_keeping_bins(histogram, rect);
    for (const histogram_array array : all_histogram_arrays) {
        if (histogram.*array != nullptr) clear_bins(histogram.*array);
    }
}

percentile_bins find_percentiles(const u32* bins, u32 total, std::span<const float> fractions) {
    percentile_bins found;
    found.fill(std::numeric_limits<u32>::max());
    u32 bin = 1;
    u64 running = u64{bins[0]} + bins[1];
    for (size_t slot = 0; slot < fractions.size(); ++slot) {
        const u32 threshold = trunc_to<u32>(fractions[slot] * to_float(total));
        // Eight bins at once while all of them leave the sum below the threshold, as one at a time
        // would then go past each of them.
        constexpr u32 stride = 8;
        while (running < threshold && bin + stride < fsa_bin_count) {
            const u64 ahead = std::reduce(bins + bin + 1, bins + bin + 1 + stride, u64{0});
            if (running + ahead >= threshold) break;
            running += ahead;
            bin += stride;
        }
        while (running < threshold && bin + 1 < fsa_bin_count) running += bins[++bin];
        found[slot] = running >= threshold ? bin : threshold;
    }
    return found;
}

float mean_bin(const u32* bins) {
    u64 count = 0;
    u64 moment = 0;
    for (u32 bin = 0; bin < fsa_bin_count; ++bin) {
        count += bins[bin];
        moment += u64{bin} * bins[bin];
    }
    return count != 0 ? to_float(moment) / to_float(count) : 0;
}

}  // namespace zeq
