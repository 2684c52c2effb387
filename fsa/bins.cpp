#include "fsa/bins.h"

#include <emmintrin.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <optional>

namespace zeq {
namespace {

// In 16-byte stores, which clear the kilobyte in less than half the time of one string store.
// Unrolled, so that the compiler does not turn the loop into that string store.
void clear_bins(u32* bins) {
    static_assert(fsa_bin_count % 4 == 0);
    const __m128i zero = _mm_setzero_si128();
#pragma GCC unroll 64
    for (size_t bin = 0; bin < fsa_bin_count; bin += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&bins[bin]), zero);
}

struct bin_sums {
    u64 count = 0;
    u64 moment = 0;  // of the bin numbers
};

bin_sums sums_in_64_bits(const u32* bins) {
    bin_sums sums;
    for (u32 bin = 0; bin < fsa_bin_count; ++bin) {
        sums.count += bins[bin];
        sums.moment += u64{bin} * bins[bin];
    }
    return sums;
}

i32 lanes_sum(__m128i lanes) {
    lanes = _mm_add_epi32(lanes, _mm_srli_si128(lanes, 8));
    return _mm_cvtsi128_si32(_mm_add_epi32(lanes, _mm_srli_si128(lanes, 4)));
}

// While every bin stays below this, eight bins at a time fit in 16-bit lanes, and both sums over
// all 256 in 31 bits: 256 * 255 * 32767 < 2^31.
constexpr u32 small_bin_limit = 1u << 15;

// The same sums, eight bins at a time in 16-bit lanes; none where a bin reaches the limit.
std::optional<bin_sums> sums_of_small_bins(const u32* bins) {
    __m128i any_bits = _mm_setzero_si128();
    __m128i counts = _mm_setzero_si128();
    __m128i moments = _mm_setzero_si128();
    __m128i numbers = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    for (size_t bin = 0; bin < fsa_bin_count; bin += 8) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&bins[bin]));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&bins[bin + 4]));
        any_bits = _mm_or_si128(any_bits, _mm_or_si128(low, high));
        counts = _mm_add_epi32(counts, _mm_add_epi32(low, high));
        moments = _mm_add_epi32(moments, _mm_madd_epi16(_mm_packs_epi32(low, high), numbers));
        numbers = _mm_add_epi16(numbers, _mm_set1_epi16(8));
    }
    const __m128i large_bits =
        _mm_and_si128(any_bits, _mm_set1_epi32(-wrap_to<i32>(small_bin_limit)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(large_bits, _mm_setzero_si128())) != 0xFFFF)
        return std::nullopt;
    return bin_sums{wrap_to<u64>(lanes_sum(counts)), wrap_to<u64>(lanes_sum(moments))};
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
    // All before the walk, which then need not wait for them where it turns out to go less far
    // than the processor guessed.
    std::array<u32, max_percentiles> thresholds;
    for (size_t slot = 0; slot < fractions.size(); ++slot)
        thresholds[slot] = trunc_to<u32>(fractions[slot] * to_float(total));

    percentile_bins found;
    found.fill(std::numeric_limits<u32>::max());
    u32 bin = 1;
    u64 running = u64{bins[0]} + bins[1];
    for (size_t slot = 0; slot < fractions.size(); ++slot) {
        const u32 threshold = thresholds[slot];
        // Eight bins at once while all of them leave the sum below the threshold, as one at a time
        // would then go past each of them. Two bins alone may need 33 bits.
        constexpr u32 stride = 8;
        while (running < threshold && bin + stride < fsa_bin_count) {
            const u64 ahead =
                std::reduce(bins + bin + 1, bins + bin + 1 + stride, u64{0}, std::plus<u64>{});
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
    const std::optional<bin_sums> small = sums_of_small_bins(bins);
    const bin_sums sums = small ? *small : sums_in_64_bits(bins);
    return sums.count != 0 ? to_float(sums.moment) / to_float(sums.count) : 0;
}

}  // namespace zeq
