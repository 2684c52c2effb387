// The distance and greyness weights in eight lanes, for the files built for AVX and for AVX2 alone
// to include: everything here lies in an unnamed namespace, so that each of them has its own copy,
// built for its own instruction set, and neither can stand in for the other. With AVX2 the tile
// numbers and the integer sums are kept in integer lanes eight wide.
//
// The operations and their order are those of the four lanes in `distance_weight.cpp` and
// `locus_walk.cpp`, with the operands in the same places, so that each lane gives the same bits,
// NaN included. The walk along the locus may run on past where the four lanes would stop, which
// changes nothing for a cell that has passed its minimum.
#pragma once

#include <immintrin.h>

#include "awb/distance_weight_avx.h"
#include "awb/locus_table.h"
#include "util/byte_extremes.h"

namespace zeq {
namespace {

inline constexpr size_t lanes_per_register = 8;
inline constexpr size_t batch_cells = awb_batch_cells;
inline constexpr size_t wide_sets = batch_cells / lanes_per_register;

// The cells of a batch, in their order; an array of `__m256` alone would lose its alignment.
struct wide_batch {
    __m256 set[wide_sets];
};

// Where `mask` is all ones, `chosen`, and where it is all zeros, `otherwise`.
inline __m256 select(__m256 mask, __m256 chosen, __m256 otherwise) {
    return _mm256_blendv_ps(otherwise, chosen, mask);
}

// Lane i of `set` holds byte 8 x `set` + i in each of its four bytes.
inline __m256 widened(__m128i bytes, size_t set) {
    const __m128i half = set == 0 ? bytes : _mm_srli_si128(bytes, 8);
    const __m128i words = _mm_unpacklo_epi8(half, half);
    const __m128i low = _mm_unpacklo_epi16(words, words);
    const __m128i high = _mm_unpackhi_epi16(words, words);
    return _mm256_castsi256_ps(_mm256_insertf128_si256(_mm256_castsi128_si256(low), high, 1));
}

// To a locus point, r/g then b/g.
inline __m256 squared_distance(__m256 x, __m256 y, const float* to) {
    const __m256 dx = _mm256_sub_ps(x, _mm256_set1_ps(to[0]));
    const __m256 dy = _mm256_sub_ps(y, _mm256_set1_ps(to[1]));
    return _mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy));
}

// The locus point of a cross-section.
inline const float* locus_point(const awb_distance_inputs& in, size_t section) {
    return in.locus_points + section * in.locus_point_stride;
}

// The squared distance at each cell's first minimum along the cross-sections from `first` to
// before `end`, or at the last of them. Once a cell has passed its minimum, its latest squared
// distance stays NaN.
[[gnu::always_inline]] inline wide_batch walk(const awb_distance_inputs& in, size_t first,
                                              size_t end, const wide_batch& x,
                                              const wide_batch& y) {
    wide_batch nearest;
    wide_batch latest;
    for (size_t set = 0; set < wide_sets; ++set)
        nearest.set[set] = latest.set[set] = _mm256_set1_ps(__builtin_inff());
    for (size_t section = first; section != end; ++section) {
        const float* const point = locus_point(in, section);
        for (size_t set = 0; set < wide_sets; ++set) {
            const __m256 next = squared_distance(x.set[set], y.set[set], point);
            const __m256 passed = _mm256_cmp_ps(next, latest.set[set], _CMP_NLE_US);
            latest.set[set] = _mm256_or_ps(passed, next);
            nearest.set[set] = _mm256_min_ps(latest.set[set], nearest.set[set]);
        }
    }
    return nearest;
}

// One channel of eight packed levels, whose byte starts at bit `shift`: masked in place and
// scaled back by a power of two, which is exact.
inline __m256 channel(__m256 words, int shift, float scale) {
    const __m256 mask = _mm256_castsi256_ps(_mm256_set1_epi32(0xff << shift));
    const __m256 level = _mm256_cvtepi32_ps(_mm256_castps_si256(_mm256_and_ps(words, mask)));
    return _mm256_mul_ps(level, _mm256_set1_ps(scale));
}

struct wide_levels {
    __m256 r;
    __m256 g;
    __m256 b;
};

inline wide_levels load_levels(const u32* levels) {
    const __m256 words = _mm256_loadu_ps(reinterpret_cast<const float*>(levels));
    return {channel(words, 0, 1), channel(words, 8, 0x1p-8f), channel(words, 16, 0x1p-16f)};
}

// The table's entries of eight points: the tile, or the entry after the tiles for a point outside
// them or not a number. Without AVX2 in floats, where every tile number is exact.
inline __m256i tile_entries(__m256 r_per_g, __m256 b_per_g, const awb_distance_inputs& in) {
    constexpr auto side = static_cast<float>(awb_locus_table::tiles_per_side);
    const __m256 column = _mm256_mul_ps(_mm256_sub_ps(r_per_g, _mm256_set1_ps(in.origin[0])),
                                        _mm256_set1_ps(in.tiles_per_unit[0]));
    const __m256 row = _mm256_mul_ps(_mm256_sub_ps(b_per_g, _mm256_set1_ps(in.origin[1])),
                                     _mm256_set1_ps(in.tiles_per_unit[1]));
    const __m256 zero = _mm256_setzero_ps();
    const __m256 inside =
        _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(column, zero, _CMP_GE_OQ),
                                    _mm256_cmp_ps(column, _mm256_set1_ps(side), _CMP_LT_OQ)),
                      _mm256_and_ps(_mm256_cmp_ps(row, zero, _CMP_GE_OQ),
                                    _mm256_cmp_ps(row, _mm256_set1_ps(side), _CMP_LT_OQ)));
#ifdef __AVX2__
    const __m256i tile = _mm256_add_epi32(
        _mm256_mullo_epi32(_mm256_cvttps_epi32(row),
                           _mm256_set1_epi32(static_cast<i32>(awb_locus_table::tiles_per_side))),
        _mm256_cvttps_epi32(column));
    const __m256i elsewhere = _mm256_set1_epi32(static_cast<i32>(awb_locus_table::tile_count));
    return _mm256_blendv_epi8(elsewhere, tile, _mm256_castps_si256(inside));
#else
    constexpr int toward_zero = _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC;
    const __m256 tile =
        _mm256_add_ps(_mm256_mul_ps(_mm256_round_ps(row, toward_zero), _mm256_set1_ps(side)),
                      _mm256_round_ps(column, toward_zero));
    const __m256 elsewhere = _mm256_set1_ps(static_cast<float>(awb_locus_table::tile_count));
    return _mm256_cvttps_epi32(select(inside, tile, elsewhere));
#endif
}

// 1 for a colour that `gains` make neutral. It turns negative for a bright, very pure one.
inline __m256 greyness(const wide_levels& level, const float* gains, float normaliser) {
    const __m256 about_a_third = _mm256_set1_ps(0.3333f);
    const __m256 red = _mm256_mul_ps(_mm256_set1_ps(gains[0]), level.r);
    const __m256 green = _mm256_mul_ps(_mm256_set1_ps(gains[1]), level.g);
    const __m256 blue = _mm256_mul_ps(_mm256_set1_ps(gains[2]), level.b);
    const __m256 color_weight = _mm256_div_ps(_mm256_min_ps(_mm256_min_ps(red, green), blue),
                                              _mm256_max_ps(_mm256_max_ps(red, green), blue));

    const __m256 mean =
        _mm256_mul_ps(_mm256_add_ps(_mm256_add_ps(red, green), blue), about_a_third);
    const auto squared_offset = [&](__m256 value) {
        return _mm256_mul_ps(_mm256_sub_ps(value, mean), _mm256_sub_ps(value, mean));
    };
    const __m256 spread = _mm256_add_ps(_mm256_add_ps(squared_offset(red), squared_offset(green)),
                                        squared_offset(blue));
    const __m256 root = _mm256_sqrt_ps(_mm256_mul_ps(spread, _mm256_set1_ps(normaliser)));
    return _mm256_mul_ps(color_weight, _mm256_sub_ps(_mm256_set1_ps(1), root));
}

// Of a batch's cells in the bytes of each, the first in the lowest.
struct batch_codes {
    __m128i codes;
    __m128i last_sections;
};

inline batch_codes locus_codes(const wide_batch& r_per_g, const wide_batch& b_per_g,
                               const awb_distance_inputs& in) {
    alignas(32) i32 entries[batch_cells];
    for (size_t set = 0; set < wide_sets; ++set) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(entries + set * lanes_per_register),
                           tile_entries(r_per_g.set[set], b_per_g.set[set], in));
    }
    const auto pair = [&](size_t first) {
        return static_cast<int>(u32{in.tiles[entries[first]]} | u32{in.tiles[entries[first + 1]]}
                                                                    << 16);
    };
    const auto entries_of = [&](size_t first) {
        return _mm_setr_epi32(pair(first), pair(first + 2), pair(first + 4), pair(first + 6));
    };
    const __m128i low = entries_of(0);
    const __m128i high = entries_of(lanes_per_register);
    const __m128i byte = _mm_set1_epi16(0xff);
    return {_mm_packus_epi16(_mm_and_si128(low, byte), _mm_and_si128(high, byte)),
            _mm_packus_epi16(_mm_srli_epi16(low, 8), _mm_srli_epi16(high, 8))};
}

// The squared distance at each cell's first minimum along the locus, from where the table lets
// the batch begin to where it has surely ended: the end of the walk is then known before the
// walk, and the processor does not have to guess it. A resolved cell takes its distance from the
// end where its walk would stop.
inline wide_batch nearest_to_locus(const wide_batch& r_per_g, const wide_batch& b_per_g,
                                   const batch_codes& looked_up, const awb_distance_inputs& in) {
    constexpr u8 resolved_bit = awb_locus_table::resolved_bit;
    const __m128i codes = looked_up.codes;
    const auto resolved_cells = static_cast<u32>(_mm_movemask_epi8(codes));
    const size_t first_section = smallest_byte(codes);

    wide_batch nearest{};
    wide_batch resolved{};  // all ones for a resolved cell
    if (resolved_cells != 0) {
        const __m128i resolved_bytes = _mm_cmplt_epi8(codes, _mm_setzero_si128());
        const __m128i at_warm_end =
            _mm_cmpeq_epi8(codes, _mm_set1_epi8(static_cast<char>(resolved_bit)));
        const float* const warm_end = locus_point(in, 0);
        const float* const cold_end = locus_point(in, in.section_count - 1);
        for (size_t set = 0; set < wide_sets; ++set) {
            nearest.set[set] =
                select(widened(at_warm_end, set),
                       squared_distance(r_per_g.set[set], b_per_g.set[set], warm_end),
                       squared_distance(r_per_g.set[set], b_per_g.set[set], cold_end));
            resolved.set[set] = widened(resolved_bytes, set);
        }
    }
    if (first_section < resolved_bit) {
        const size_t last = in.section_count - 1;
        const size_t start = first_section < last ? first_section : last;
        const size_t highest = largest_byte(looked_up.last_sections);
        const size_t stop =
            highest != awb_locus_table::to_the_end && highest < last ? highest : last;
        const wide_batch walked = walk(in, start, stop + 1, r_per_g, b_per_g);
        for (size_t set = 0; set < wide_sets; ++set)
            nearest.set[set] = select(resolved.set[set], nearest.set[set], walked.set[set]);
    }
    return nearest;
}

// A batch's levels, chromaticities and codes.
struct prepared_batch {
    wide_levels levels[wide_sets];
    wide_batch r_per_g;
    wide_batch b_per_g;
    batch_codes codes;
};

inline prepared_batch prepared(const awb_distance_inputs& in, size_t first) {
    prepared_batch batch;
    for (size_t set = 0; set < wide_sets; ++set) {
        batch.levels[set] = load_levels(in.levels + first + set * lanes_per_register);
        const __m256 per_green = _mm256_div_ps(_mm256_set1_ps(1), batch.levels[set].g);
        batch.r_per_g.set[set] = _mm256_mul_ps(batch.levels[set].r, per_green);
        batch.b_per_g.set[set] = _mm256_mul_ps(batch.levels[set].b, per_green);
    }
    batch.codes = locus_codes(batch.r_per_g, batch.b_per_g, in);
    return batch;
}

// The truncated weighted levels of the cells, added up in the lanes of each channel: in eight with
// AVX2, else in four, which take each set's halves in turn. Integer sums, in any order the same.
struct lane_sums {
#ifdef __AVX2__
    __m256i channel[3] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()};

    void add(size_t c, __m256i whole) {
        channel[c] = _mm256_add_epi32(channel[c], whole);
    }

    [[nodiscard]] __m128i in_four_lanes(size_t c) const {
        return _mm_add_epi32(_mm256_castsi256_si128(channel[c]),
                             _mm256_extracti128_si256(channel[c], 1));
    }
#else
    __m128i channel[3] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};

    void add(size_t c, __m256i whole) {
        channel[c] = _mm_add_epi32(channel[c], _mm256_castsi256_si128(whole));
        channel[c] = _mm_add_epi32(channel[c], _mm256_extractf128_si256(whole, 1));
    }

    [[nodiscard]] __m128i in_four_lanes(size_t c) const {
        return channel[c];
    }
#endif
};

// Each cell exactly as the four-lane weights give it, the float sum in the same order.
[[gnu::always_inline]] inline awb_distance_lane_sums accumulate_in_eight_lanes(
    const awb_distance_inputs& in) {
    if (in.count == 0) return {};
    const __m256 reach = _mm256_set1_ps(in.reach);
    lane_sums sums;
    float weight_sum = 0;
    // The table is read one batch ahead, so that where a batch's walk begins and ends is known by
    // the time it walks.
    prepared_batch next = prepared(in, 0);
    for (size_t first = 0; first < in.count; first += batch_cells) {
        const prepared_batch batch = next;
        if (first + batch_cells < in.count) next = prepared(in, first + batch_cells);
        // The black that fills up the last batch makes its walk run from end to end.
        const wide_batch nearest = nearest_to_locus(batch.r_per_g, batch.b_per_g, batch.codes, in);

        for (size_t set = 0; set < wide_sets; ++set) {
            const wide_levels& level = batch.levels[set];
            __m256 weight =
                _mm256_div_ps(_mm256_max_ps(_mm256_sub_ps(reach, _mm256_sqrt_ps(nearest.set[set])),
                                            _mm256_setzero_ps()),
                              reach);
            if (in.weighs_greyness)
                weight = _mm256_mul_ps(weight, greyness(level, in.gains, in.normaliser));
            const __m256 is_candidate = _mm256_cmp_ps(level.g, _mm256_setzero_ps(), _CMP_GT_OQ);
            weight = _mm256_and_ps(is_candidate, weight);

            const __m256 channels[] = {level.r, level.g, level.b};
            for (size_t c = 0; c < 3; ++c) {
                const __m256i whole = _mm256_cvttps_epi32(_mm256_mul_ps(channels[c], weight));
                sums.add(c, whole);
            }
            alignas(32) float weights[lanes_per_register];
            _mm256_store_ps(weights, weight);
            for (const float cell_weight : weights) weight_sum += cell_weight;
        }
    }
    awb_distance_lane_sums out;
    for (size_t c = 0; c < 3; ++c)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out.dist_sum[c]), sums.in_four_lanes(c));
    out.weight_sum = weight_sum;
    return out;
}

}  // namespace
}  // namespace zeq
