// Built with AVX2. The test, the chromaticities and the sharpness powers of eight cells are made at
// once, with the operations of the plain scan in `candidates.cpp` and their operands in the same
// places; only what depends on the order of the candidates (the lists, the level counts, the
// brightest cell and the sums) is taken a candidate at a time, in the order of the grid.
#include "awb/candidate_scan_avx2.h"

#include <immintrin.h>

#include <climits>
#include <cstring>

#include "fsa/cell_shuffles.h"
#include "fsa/cell_words.h"

namespace zeq {
namespace {

constexpr size_t lanes = 8;
constexpr size_t half_lanes = lanes / 2;

// `below` < `above`, for 32-bit words taken as unsigned.
__m256i is_below(__m256i below, __m256i above) {
    const __m256i sign = _mm256_set1_epi32(INT_MIN);
    return _mm256_cmpgt_epi32(_mm256_xor_si256(above, sign), _mm256_xor_si256(below, sign));
}

struct test_lanes {
    __m256i min_r_q10;
    __m256i max_r_q10;
    __m256i min_b_q10;
    __m256i max_b_q10;
    __m256i max_saturation;
    __m256i dark_threshold;
};

// The limits in Q10 scale with the green, and wrap as 32-bit products do.
__m256i lies_between(__m256i value, __m256i green, __m256i min_q10, __m256i max_q10) {
    const __m256i value_q10 = _mm256_slli_epi32(value, 10);
    return _mm256_and_si256(is_below(_mm256_mullo_epi32(min_q10, green), value_q10),
                            is_below(value_q10, _mm256_mullo_epi32(max_q10, green)));
}

// Three sets of four floats as 12 interleaved ones: x0 y0 t0 x1 | y1 t1 x2 y2 | t2 x3 y3 t3.
void store_interleaved(__m128 x, __m128 y, __m128 t, float* into) {
    const __m128 early = _mm_unpacklo_ps(x, y);  // x0 y0 x1 y1
    const __m128 late = _mm_unpackhi_ps(x, y);   // x2 y2 x3 y3
    const __m128 t0_x1 = _mm_shuffle_ps(t, early, _MM_SHUFFLE(2, 2, 0, 0));
    const __m128 y1_t1 = _mm_shuffle_ps(early, t, _MM_SHUFFLE(1, 1, 3, 3));
    const __m128 t2_t3_x3_y3 = _mm_shuffle_ps(t, late, _MM_SHUFFLE(3, 2, 3, 2));
    _mm_storeu_ps(into, _mm_shuffle_ps(early, t0_x1, _MM_SHUFFLE(2, 0, 1, 0)));
    _mm_storeu_ps(into + 4, _mm_shuffle_ps(y1_t1, late, _MM_SHUFFLE(1, 0, 2, 0)));
    _mm_storeu_ps(into + 8, _mm_shuffle_ps(t2_t3_x3_y3, t2_t3_x3_y3, _MM_SHUFFLE(1, 3, 2, 0)));
}

// Eight cells' levels and whether each is a candidate.
struct cell_lanes {
    __m256i red;
    __m256i green;
    __m256i blue;
    u32 accepted;  // bit i for cell i
};

// Reads the 40 bytes of eight cells, and none beyond.
cell_lanes test_cells(const u8* cells, const test_lanes& test) {
    const u8* const fifth = cells + 4 * bytes_per_cell;
    const __m256i words = _mm256_setr_m128i(shuffle_four_cells(cells), shuffle_four_cells(fifth));
    const __m256i saturation = _mm256_setr_m128i(four_saturations(cells), four_saturations(fifth));

    const cell_word_levels<eight_cell_words> levels =
        split_cell_words(__builtin_bit_cast(eight_cell_words, words));
    cell_lanes cell;
    cell.red = __builtin_bit_cast(__m256i, levels.red);
    cell.green = __builtin_bit_cast(__m256i, levels.green());
    cell.blue = __builtin_bit_cast(__m256i, levels.blue);
    const __m256i clipped = _mm256_cmpgt_epi32(saturation, test.max_saturation);
    const __m256i lit = _mm256_cmpgt_epi32(cell.green, test.dark_threshold);
    const __m256i within =
        _mm256_and_si256(lies_between(cell.red, cell.green, test.min_r_q10, test.max_r_q10),
                         lies_between(cell.blue, cell.green, test.min_b_q10, test.max_b_q10));
    const __m256i accepted = _mm256_andnot_si256(clipped, _mm256_and_si256(lit, within));
    cell.accepted = static_cast<u32>(_mm256_movemask_ps(_mm256_castsi256_ps(accepted)));
    return cell;
}

// The listed values of eight cells: three floats each, and the packed levels.
void store_lists(const cell_lanes& cell, float* chromaticities, u32* levels) {
    const __m256 green_level = _mm256_cvtepi32_ps(cell.green);
    const __m256 per_green = _mm256_div_ps(_mm256_set1_ps(1), green_level);
    const __m256 r_per_g = _mm256_mul_ps(_mm256_cvtepi32_ps(cell.red), per_green);
    const __m256 b_per_g = _mm256_mul_ps(_mm256_cvtepi32_ps(cell.blue), per_green);
    store_interleaved(_mm256_castps256_ps128(r_per_g), _mm256_castps256_ps128(b_per_g),
                      _mm256_castps256_ps128(green_level), chromaticities);
    store_interleaved(_mm256_extractf128_ps(r_per_g, 1), _mm256_extractf128_ps(b_per_g, 1),
                      _mm256_extractf128_ps(green_level, 1), chromaticities + 3 * half_lanes);
    const __m256i packed = _mm256_or_si256(
        cell.red,
        _mm256_or_si256(_mm256_slli_epi32(cell.green, 8), _mm256_slli_epi32(cell.blue, 16)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(levels), packed);
}

// (level x response) squared, for four cells.
__m256d squared_power(__m128i levels, __m256d responses) {
    const __m256d power = _mm256_mul_pd(_mm256_cvtepi32_pd(levels), responses);
    return _mm256_mul_pd(power, power);
}

// What eight cells would add to the sums, lane by lane.
struct sharpness_lanes {
    alignas(32) double powers[3][lanes];
    alignas(32) float responses[lanes];
};

void store_sharpness(const cell_lanes& cell, const i32* responses, sharpness_lanes& into) {
    const __m256i response = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(responses));
    _mm256_store_ps(into.responses, _mm256_cvtepi32_ps(response));
    const __m256i channels[3] = {cell.red, cell.green, cell.blue};
    for (size_t half = 0; half < 2; ++half) {
        const auto half_of = [&](__m256i words) {
            return half == 0 ? _mm256_castsi256_si128(words) : _mm256_extracti128_si256(words, 1);
        };
        const __m256d sharpness = _mm256_cvtepi32_pd(half_of(response));
        for (size_t c = 0; c < 3; ++c)
            _mm256_store_pd(into.powers[c] + half_lanes * half,
                            squared_power(half_of(channels[c]), sharpness));
    }
}

// Runs of cells of one colour would make each count wait for the one before it, so alternate
// candidates count in two sets of histograms, which are added up at the end.
struct level_sets {
    u32* sets[2][3];

    void count(u32 level, size_t set) const {
        ++sets[set][0][level & 0xff];
        ++sets[set][1][level >> 8 & 0xff];
        ++sets[set][2][level >> 16];
    }
};

void take_brightest(u32 level, awb_scan_sums& sums) {
    const u32 r = level & 0xff;
    const u32 g = level >> 8 & 0xff;
    const u32 b = level >> 16;
    const u32 total = r + g + b;
    if (total > sums.brightest_total) {
        sums.brightest[0] = r;
        sums.brightest[1] = g;
        sums.brightest[2] = b;
        sums.brightest_total = total;
    }
}

void add_sharpness(const sharpness_lanes& found, size_t lane, awb_scan_sums& sums) {
    for (size_t c = 0; c < 3; ++c) sums.power_sum[c] += found.powers[c][lane];
    sums.response_sum += found.responses[lane];
}

// Eight cells, all of them candidates: listed where they belong at once.
void take_all(const cell_lanes& cell, const i32* responses, const awb_scan_outputs& out,
              const level_sets& counts, sharpness_lanes& sharpness, awb_scan_sums& sums) {
    u32* const levels = out.levels + sums.count;
    store_lists(cell, out.chromaticities + 3 * sums.count, levels);
    sums.count += lanes;
    for (size_t lane = 0; lane < lanes; ++lane) counts.count(levels[lane], lane & 1);

    const __m256i total = _mm256_add_epi32(_mm256_add_epi32(cell.red, cell.green), cell.blue);
    const __m256i brighter =
        _mm256_cmpgt_epi32(total, _mm256_set1_epi32(static_cast<int>(sums.brightest_total)));
    if (_mm256_movemask_ps(_mm256_castsi256_ps(brighter)) != 0) [[unlikely]] {
        for (size_t lane = 0; lane < lanes; ++lane) take_brightest(levels[lane], sums);
    }
    if (responses == nullptr) return;
    store_sharpness(cell, responses, sharpness);
    for (size_t lane = 0; lane < lanes; ++lane) add_sharpness(sharpness, lane, sums);
}

// Some of eight cells, one by one.
void take_some(const cell_lanes& cell, const i32* responses, const awb_scan_outputs& out,
               const level_sets& counts, sharpness_lanes& sharpness, awb_scan_sums& sums) {
    alignas(32) float chromaticities[3 * lanes];
    alignas(32) u32 levels[lanes];
    store_lists(cell, chromaticities, levels);
    if (responses != nullptr) store_sharpness(cell, responses, sharpness);
    for (u32 rest = cell.accepted; rest != 0; rest &= rest - 1) {
        const auto lane = static_cast<size_t>(__builtin_ctz(rest));
        std::memcpy(out.chromaticities + 3 * sums.count, chromaticities + 3 * lane,
                    3 * sizeof(float));
        const u32 level = levels[lane];
        out.levels[sums.count] = level;
        counts.count(level, sums.count & 1);
        ++sums.count;
        take_brightest(level, sums);
        if (responses != nullptr) add_sharpness(sharpness, lane, sums);
    }
}

}  // namespace

awb_scan_sums awb_scan_candidates_avx2(const awb_scan_inputs& in, const awb_scan_outputs& out) {
    const test_lanes test{
        _mm256_set1_epi32(in.min_r_per_g_q10), _mm256_set1_epi32(in.max_r_per_g_q10),
        _mm256_set1_epi32(in.min_b_per_g_q10), _mm256_set1_epi32(in.max_b_per_g_q10),
        _mm256_set1_epi32(in.max_saturation),  _mm256_set1_epi32(in.dark_threshold)};
    const bool with_responses = in.responses != nullptr;
    constexpr size_t levels = 256;
    u32 second_set[3][levels] = {};
    const level_sets counts{{{out.histograms[0], out.histograms[1], out.histograms[2]},
                             {second_set[0], second_set[1], second_set[2]}}};
    awb_scan_sums sums{};
    sharpness_lanes sharpness;
    // The row's last cells, padded, so that nothing past the grid is read.
    alignas(32) u8 padded_cells[lanes * bytes_per_cell];
    alignas(32) i32 padded_responses[lanes];
    for (i32 y = in.top; y < in.bottom; ++y) {
        const size_t row = static_cast<size_t>(y) * in.row_cells;
        for (i32 x = in.left; x < in.right; x += static_cast<i32>(lanes)) {
            const size_t first = row + static_cast<size_t>(x);
            const u8* cells = in.cells + first * bytes_per_cell;
            const i32* responses = with_responses ? in.responses + first : nullptr;
            const auto cell_count = static_cast<size_t>(in.right - x);
            if (cell_count < lanes) {
                std::memset(padded_cells, 0, sizeof padded_cells);
                std::memcpy(padded_cells, cells, cell_count * bytes_per_cell);
                cells = padded_cells;
                if (with_responses) {
                    std::memset(padded_responses, 0, sizeof padded_responses);
                    std::memcpy(padded_responses, responses, cell_count * sizeof(i32));
                    responses = padded_responses;
                }
            }
            cell_lanes cell = test_cells(cells, test);
            if (cell_count < lanes) cell.accepted &= (1U << cell_count) - 1;
            if (cell.accepted == (1U << lanes) - 1) {
                take_all(cell, responses, out, counts, sharpness, sums);
            } else if (cell.accepted != 0) {
                take_some(cell, responses, out, counts, sharpness, sums);
            }
        }
    }
    for (size_t c = 0; c < 3; ++c) {
        for (size_t level = 0; level < levels; ++level)
            out.histograms[c][level] += second_set[c][level];
    }

    return sums;
}

}  // namespace zeq
