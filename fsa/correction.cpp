/*
 * Turns raw cell levels into corrected ones. `load_batch` splits cells into channels, and
 * `correct_batch` applies the frame's gains, clips, and multiplies by the colour matrix. Work goes
 * to eight AVX lanes, four lanes or scalar code, depending on the processor and the count. The
 * variants keep to one order of operations, because a level should not depend on its place in the
 * batch; a change to one of them has to be made in all.
 */
#include "fsa/correction.h"

#include <cstring>

#include "fsa/cache.h"
#include "fsa/cell_lanes.h"
#include "fsa/cell_words.h"
#include "fsa/correction_avx.h"
#include "util/lanes.h"

namespace zeq {
namespace {

constexpr float max_level = 255;

// Truncates into 0 to 255, NaN to 0. Unlike `trunc_to` it has no branch, so loops vectorise.
u32 whole_level(float level) {
    // The order of arguments matters: `std::max` returns its first argument when the comparison
    // fails, so NaN becomes 0. The other way round NaN would reach the integer cast, which is
    // undefined for it.
    return wrap_to<u32>(static_cast<i32>(std::min(std::max(0.0f, level), max_level)));
}

float gained(u32 level, float gain) {
    return to_float(wrap_to<i32>(level)) * gain;
}

// Drops the fraction before the matrix sees it. Level 101 with gain 1.5 is 151.5 and enters as
// 151; through an identity matrix it ends as 151, whereas `correct` alone gives 152.
rgb_levels balance_to_whole(rgb_levels raw, const rgb_gains& gains) {
    return {whole_level(gained(raw.r, gains.r)), whole_level(gained(raw.g, gains.g)),
            whole_level(gained(raw.b, gains.b))};
}

inline rgb_levels correct(rgb_levels levels, const rgb_gains& gains, const matrix_3x3& matrix) {
    const float r = std::min(gained(levels.r, gains.r), max_level);
    const float g = std::min(gained(levels.g, gains.g), max_level);
    const float b = std::min(gained(levels.b, gains.b), max_level);
    // The half makes the final truncation round to nearest. It is added after the first product
    // here and in both vector versions, as float sums depend on their order.
    return {whole_level(matrix[0] * r + 0.5f + matrix[1] * g + matrix[2] * b),
            whole_level(matrix[3] * r + 0.5f + matrix[4] * g + matrix[5] * b),
            whole_level(matrix[6] * r + 0.5f + matrix[7] * g + matrix[8] * b)};
}

// Four levels of a channel at a time, with the same operations in the same order as the scalar
// functions above: `lanes_min(top, x)` is `std::min(x, top)` and `lanes_max(x, 0)` is
// `std::max(0, x)`, NaN included.
struct channel_lanes {
    float_lanes top = all_lanes(max_level);

    static int_lanes load(const u32* levels) {
        // Copying bytes avoids any demand on the alignment of `levels`, which may start at any
        // index of a channel.
        int_lanes values;
        std::memcpy(&values, levels, sizeof(values));
        return values;
    }
    static void store(int_lanes values, u32* levels) {
        std::memcpy(levels, &values, sizeof(values));
    }

    [[nodiscard]] float_lanes gained(const u32* levels, float gain) const {
        return lanes_min(top, lanes_to_float(load(levels)) * all_lanes(gain));
    }
    [[nodiscard]] int_lanes whole(float_lanes levels) const {
        return lanes_trunc(lanes_min(top, lanes_max(levels, all_lanes(0))));
    }
    [[nodiscard]] int_lanes balanced(const u32* levels, float gain) const {
        return whole(lanes_to_float(load(levels)) * all_lanes(gain));
    }
};

void correct_lanes(const level_batch& from, level_batch& to, size_t first, const rgb_gains& gains,
                   const matrix_3x3& matrix) {
    const channel_lanes lanes;
    const float_lanes r = lanes.gained(&from.r[first], gains.r);
    const float_lanes g = lanes.gained(&from.g[first], gains.g);
    const float_lanes b = lanes.gained(&from.b[first], gains.b);
    const float_lanes half = all_lanes(0.5f);
    const auto row = [&](size_t start) {
        return lanes.whole(all_lanes(matrix[start]) * r + half + all_lanes(matrix[start + 1]) * g +
                           all_lanes(matrix[start + 2]) * b);
    };
    // All three channels were read before this first store, so `from` and `to` may be the same
    // batch.
    channel_lanes::store(row(0), &to.r[first]);
    channel_lanes::store(row(3), &to.g[first]);
    channel_lanes::store(row(6), &to.b[first]);
}

// Each output channel depends on its own input alone, so this too works in place, one channel
// after the other.
void balance_lanes(const level_batch& from, level_batch& to, size_t first, const rgb_gains& gains) {
    const channel_lanes lanes;
    channel_lanes::store(lanes.balanced(&from.r[first], gains.r), &to.r[first]);
    channel_lanes::store(lanes.balanced(&from.g[first], gains.g), &to.g[first]);
    channel_lanes::store(lanes.balanced(&from.b[first], gains.b), &to.b[first]);
}

// The AVX functions take plain pointers in the order r, g, b, which has to match the order of
// their gains.
std::array<const u32*, 3> channels_of(const level_batch& batch) {
    return {batch.r.data(), batch.g.data(), batch.b.data()};
}

std::array<u32*, 3> channels_of(level_batch& batch) {
    return {batch.r.data(), batch.g.data(), batch.b.data()};
}

}  // namespace

void load_batch(level_batch& batch, std::span<const oq_zeq_rgbs_cell> cells,
                const fsa_frame& frame) {
    const size_t in_lanes = cells.size() - cells.size() % lane_count;
    // Where the processor has AVX its shuffles take the cells apart in fewer steps.
    const size_t in_avx = fsa_runs_avx(*frame.cache->state) ? in_lanes : 0;
    if (in_avx > 0)
        load_levels_avx(cell_bytes(cells), in_avx, batch.r.data(), batch.g.data(), batch.b.data());
    // Has no rounds after the AVX path, which has already taken every whole group of four.
    for (size_t i = in_avx; i < in_lanes; i += lane_count)
        store_four_levels(load_four_cells(&cells[i]), &batch.r[i], &batch.g[i], &batch.b[i]);
    for (size_t i = in_lanes; i < cells.size(); ++i) batch.set(i, raw_levels(cells[i]));
}

void correct_batch(const level_batch& raw, level_batch& corrected, size_t count,
                   const fsa_frame& frame, gained_levels kind) {
    // In eight lanes where the processor has AVX, then in four, then one by one.
    const size_t in_eights = fsa_runs_avx(*frame.cache->state) ? count - count % avx_lane_count : 0;
    // A count of 23 on a processor with AVX gives 16 levels in eights, 4 in a group of four and 3
    // one by one. Without AVX, `in_eights` is 0 and the groups of four start at the beginning.
    const size_t in_fours = count - count % lane_count;
    rgb_gains gains = frame.wb_gains;
    // Captures by reference and builds the array at each call, so the matrix pass gets the gains
    // as they stand then, not as they were here.
    const auto gains_for_avx = [&] { return std::array{gains.r, gains.g, gains.b}; };
    const level_batch* from = &raw;
    if (kind == gained_levels::whole) {
        if (in_eights > 0)
            balance_levels_avx(channels_of(raw).data(), channels_of(corrected).data(), in_eights,
                               gains_for_avx().data());
        for (size_t i = in_eights; i < in_fours; i += lane_count)
            balance_lanes(raw, corrected, i, gains);
        for (size_t i = in_fours; i < count; ++i) corrected.set(i, balance_to_whole(raw[i], gains));
        // The matrix pass now reads the balanced levels. Its gains are reset to 1 because the
        // frame's are already in those levels and would otherwise count twice.
        from = &corrected;
        gains = {};
    }
    if (in_eights > 0)
        correct_levels_avx(channels_of(*from).data(), channels_of(corrected).data(), in_eights,
                           gains_for_avx().data(), frame.color_matrix.data());
    for (size_t i = in_eights; i < in_fours; i += lane_count)
        correct_lanes(*from, corrected, i, gains, frame.color_matrix);
    for (size_t i = in_fours; i < count; ++i)
        corrected.set(i, correct((*from)[i], gains, frame.color_matrix));
}

// Safe to alias because every group of levels is read in full before it is overwritten.
void correct_batch(level_batch& batch, size_t count, const fsa_frame& frame, gained_levels kind) {
    correct_batch(batch, batch, count, frame, kind);
}

i32 calculate_wb_cc_luminance_value(const oq_zeq_rgbs_cell& cell, const rgb_gains& gains,
                                    const matrix_3x3& matrix) {
    // The same two steps as `gained_levels::whole`, for one cell: the default gains of 1 keep the
    // white balance from being applied again.
    return wrap_to<i32>(correct(balance_to_whole(raw_levels(cell), gains), {}, matrix).luma());
}

}  // namespace zeq
