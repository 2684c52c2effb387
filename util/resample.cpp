#include "util/resample.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "util/lanes.h"

namespace zeq {
namespace {

constexpr int curve_bits = 10;
constexpr u32 curve_one = 1 << curve_bits;
constexpr int grid_bits = 8;

template <class Cell>
bool has_at_least(grid_view<Cell> grid, i32 size) {
    return grid.data != nullptr && grid.width >= size && grid.height >= size;
}

template <class Cell>
bool can_resample(grid_view<const Cell> source, grid_view<Cell> target, i32 min_size = 2) {
    return has_at_least(source, min_size) && has_at_least(target, min_size);
}

// Two neighbouring source points and their shares.
template <class Weight>
struct sample_pair {
    size_t first;
    Weight first_weight;
    Weight second_weight;

    template <class Value>
    [[nodiscard]] Weight of(std::span<const Value> values) const {
        return values[first] * first_weight + values[first + 1] * second_weight;
    }
};

// Positions along one axis in fixed point. A position on a source point takes it as the second of
// its pair, so the pair never passes the end.
template <int Bits>
struct fixed_axis {
    u64 step;

    fixed_axis(size_t source_size, size_t target_size)
        : step((u64{source_size - 1} << Bits) / (target_size - 1)) {}

    sample_pair<u32> operator[](size_t index) const {
        const u64 position = index * step;
        const u64 first = position > 0 ? (position - 1) >> Bits : 0;
        const auto second_weight = wrap_to<u32>(position - (first << Bits));
        return {static_cast<size_t>(first), (u32{1} << Bits) - second_weight, second_weight};
    }
};

struct float_axis {
    float step;
    size_t last_pair;

    float_axis(size_t source_size, size_t target_size)
        : step(to_float(source_size - 1) / to_float(target_size - 1) - 1e-8f),
          last_pair(source_size - 2) {}

    sample_pair<float> operator[](size_t index) const {
        const float position = to_float(index) * step;
        const size_t first = std::min(trunc_to<size_t>(position), last_pair);
        const float fraction = position - to_float(first);
        return {first, 1 - fraction, fraction};
    }
};

template <class Cell, class Weight>
Cell blended_cell(Weight value) {
    if constexpr (std::is_integral_v<Cell>) {
        constexpr u32 half = 1 << (2 * grid_bits - 1);
        return wrap_to<Cell>((value + half) >> (2 * grid_bits));
    } else {
        return value;
    }
}

// The target is made in strips of this many columns, so that the target rows between two source
// rows can share their horizontal interpolation.
constexpr size_t strip_width = 128;

template <class Axis, class Cell>
void resize_strip(grid_view<const Cell> source, grid_view<Cell> target, size_t left) {
    const Axis columns(wrap_to<size_t>(source.width), wrap_to<size_t>(target.width));
    const Axis rows(wrap_to<size_t>(source.height), wrap_to<size_t>(target.height));
    const size_t width = std::min(strip_width, wrap_to<size_t>(target.width) - left);
    using interpolated_row = std::array<decltype(rows[0].first_weight), strip_width>;
    interpolated_row upper_room, lower_room;
    interpolated_row* upper = &upper_room;
    interpolated_row* lower = &lower_room;
    // Every row of the strip samples the same columns.
    std::array<decltype(columns[0]), strip_width> column_pairs;
    for (size_t x = 0; x < width; ++x) column_pairs[x] = columns[left + x];

    const auto interpolate_row = [&](size_t source_y, interpolated_row& values) {
        const std::span<const Cell> source_row = source.row(wrap_to<i32>(source_y));
        for (size_t x = 0; x < width; ++x) values[x] = column_pairs[x].of(source_row);
    };
    for (i32 y = 0; y < target.height; ++y) {
        const auto row_pair = rows[wrap_to<size_t>(y)];
        const size_t previous_first = y == 0 ? 0 : rows[wrap_to<size_t>(y - 1)].first;
        if (y == 0 || row_pair.first > previous_first + 1) {
            interpolate_row(row_pair.first, *upper);
            interpolate_row(row_pair.first + 1, *lower);
        } else if (row_pair.first == previous_first + 1) {
            // The lower row of the pair before is the upper one of this pair.
            std::swap(upper, lower);
            interpolate_row(row_pair.first + 1, *lower);
        }
        const std::span<Cell> output = target.row(y).subspan(left, width);
        for (size_t x = 0; x < width; ++x) {
            output[x] = blended_cell<Cell>((*upper)[x] * row_pair.first_weight +
                                           (*lower)[x] * row_pair.second_weight);
        }
    }
}

template <class Axis, class Cell>
oq_status resize_bilinear(grid_view<const Cell> source, grid_view<Cell> target) {
    if (!can_resample(source, target)) return oq_status_bad_argument;
    for (size_t left = 0; left < wrap_to<size_t>(target.width); left += strip_width)
        resize_strip<Axis>(source, target, left);
    return oq_status_ok;
}

// The rules by which the nearest-neighbour scalers choose a source index along one axis.
struct block_axis {
    i32 source_size;
    i32 target_size;
    u64 step_q16 = (wrap_to<u64>(source_size) << 16) / wrap_to<u64>(target_size) + 1;
    float step = to_float(source_size) / to_float(target_size);

    [[nodiscard]] i32 first_covered(i32 index) const {
        return std::min(wrap_to<i32>((wrap_to<u64>(index) * step_q16) >> 16), source_size - 1);
    }
    // -1 for the block before the first.
    [[nodiscard]] i32 last_reached(i32 index) const {
        const float end = to_float(index + 1) * step;
        const i32 whole = trunc_to<i32>(end);
        return std::min(to_float(whole) == end ? whole - 1 : whole, source_size - 1);
    }
    [[nodiscard]] i32 last_whole(i32 index) const {
        return std::min(trunc_to<i32>(to_float(index + 1) * step), source_size) - 1;
    }
};

// Calls `set(cell, picked)` for every target cell, with the source cell that `Rule` picks. The
// columns are picked once for a stretch of them and serve every row.
template <auto Rule, class Cell, class Set>
void pick_cells(grid_view<const Cell> source, grid_view<Cell> target, Set set) {
    constexpr i32 stretch_width = 256;
    const block_axis columns{source.width, target.width};
    const block_axis rows{source.height, target.height};
    std::array<i32, stretch_width> source_columns;
    for (i32 left = 0; left < target.width; left += stretch_width) {
        const i32 width = std::min(stretch_width, target.width - left);
        for (i32 x = 0; x < width; ++x)
            source_columns[wrap_to<size_t>(x)] = (columns.*Rule)(left + x);
        for (i32 y = 0; y < target.height; ++y) {
            const i32 source_y = (rows.*Rule)(y);
            for (i32 x = 0; x < width; ++x)
                set(target(left + x, y), source(source_columns[wrap_to<size_t>(x)], source_y));
        }
    }
}

template <auto Rule, class Cell>
oq_status scale_nearest(grid_view<const Cell> source, grid_view<Cell> target, i32 min_size) {
    if (!can_resample(source, target, min_size)) return oq_status_bad_argument;
    pick_cells<Rule>(source, target, [](Cell& cell, Cell picked) { cell = picked; });
    return oq_status_ok;
}

u32 round_q10(u32 value) {
    return (value + curve_one / 2) >> curve_bits;
}

// What one resampling of a curve blends and scales by.
struct curve_mixing {
    std::span<const u16> curve;
    std::span<const u16> second;
    u32 mix;   // Q10 share of `second`; 0 when it is not read
    u32 gain;  // Q10
};

u16 mixed_value(const curve_mixing& mixing, const sample_pair<u32>& pair) {
    u32 value = round_q10(pair.of(mixing.curve));
    if (mixing.mix != 0) {
        value = round_q10(value * (curve_one - mixing.mix) +
                          round_q10(pair.of(mixing.second)) * mixing.mix);
    }
    return wrap_to<u16>(round_q10(value * mixing.gain));
}

using u16_lanes = u16 __attribute__((vector_size(lane_count * sizeof(u16))));

// Each lane holds a low and a high 16-bit value, or their two weights, which add up to 1024. The
// signed multiply-add takes both products at once; biasing the values by -32768 keeps them in its
// range, and the weights' fixed total turns the bias back into one constant. Rounded like
// `round_q10`.
u32_lanes weighed_pairs(u32_lanes pairs, u32_lanes weights) {
    constexpr u32 value_bias = 0x8000'8000;
    constexpr u32 bias_back = 0x8000 * curve_one + curve_one / 2;
    const __m128i biased = std::bit_cast<__m128i>(pairs ^ value_bias);
    const __m128i sums = _mm_madd_epi16(biased, std::bit_cast<__m128i>(weights));
    return (std::bit_cast<u32_lanes>(sums) + bias_back) >> curve_bits;
}

// Each lane's left neighbour and the one after it, as one pair.
u32_lanes neighbour_pairs(std::span<const u16> curve, u32_lanes first) {
    u32_lanes pairs;
    for (size_t lane = 0; lane < lane_count; ++lane) {
        u32 pair = 0;
        std::memcpy(&pair, &curve[first[lane]], sizeof(pair));
        pairs[lane] = pair;
    }
    return pairs;
}

// Four target points at a time, from the first; gives the index of the first point left.
size_t mix_lanes(const curve_mixing& mixing, u32 step, std::span<u16> target) {
    constexpr u32 high_half = 16;
    const u32_lanes lane_steps = u32_lanes{0, 1, 2, 3} * step;
    const u32 mix_pair = (curve_one - mixing.mix) | (mixing.mix << high_half);
    const u32_lanes mix_weights = u32_lanes{} + mix_pair;
    size_t index = 0;
    for (; index + lane_count <= target.size(); index += lane_count) {
        const u32_lanes positions = wrap_to<u32>(index) * step + lane_steps;
        // A position on a source point takes it as the second of its pair.
        const u32_lanes at_start = std::bit_cast<u32_lanes>(positions == 0) & 1;
        const u32_lanes first = (positions - 1 + at_start) >> curve_bits;
        const u32_lanes second_weights = positions - (first << curve_bits);
        const u32_lanes weights = (curve_one - second_weights) | (second_weights << high_half);

        u32_lanes values = weighed_pairs(neighbour_pairs(mixing.curve, first), weights);
        if (mixing.mix != 0) {
            const u32_lanes seconds = weighed_pairs(neighbour_pairs(mixing.second, first), weights);
            values = weighed_pairs(values | (seconds << high_half), mix_weights);
        }
        // Exact for the unit gain, as `round_q10(value * curve_one)` is for every 16-bit value.
        if (mixing.gain != curve_one) values = (values * mixing.gain + curve_one / 2) >> curve_bits;
        const auto stored = __builtin_convertvector(values, u16_lanes);
        std::memcpy(&target[index], &stored, sizeof(stored));
    }
    return index;
}

}  // namespace

oq_status resize_and_mix_1d_array_uint16(std::span<const u16> curve, std::span<const u16> second,
                                         i32 second_weight_q10, i32 gain_q10,
                                         std::span<u16> target) {
    if (curve.size() < 2 || target.size() < 2) return oq_status_bad_argument;
    const u32 mix = second.empty() ? 0 : std::min(saturate_to<u32>(second_weight_q10), curve_one);
    const curve_mixing mixing{curve, second, mix,
                              gain_q10 == 0 ? curve_one : wrap_to<u32>(gain_q10)};

    const fixed_axis<curve_bits> axis(curve.size(), target.size());
    const std::span<u16> inner = target.first(target.size() - 1);
    // The lanes hold positions in 32 bits; no position passes the curve's last point.
    const bool positions_fit = curve.size() - 1 <= (u64{1} << (32 - curve_bits)) - 1;
    size_t i = positions_fit ? mix_lanes(mixing, wrap_to<u32>(axis.step), inner) : 0;
    for (; i < inner.size(); ++i) inner[i] = mixed_value(mixing, axis[i]);
    // The truncated step would fall short of the curve's end.
    target.back() = mixed_value(mixing, {curve.size() - 2, 0, curve_one});
    return oq_status_ok;
}

oq_status resize_2d_array_uint8(grid_view<const u8> source, grid_view<u8> target) {
    return resize_bilinear<fixed_axis<grid_bits>>(source, target);
}

oq_status resize_2d_array_uint16(grid_view<const u16> source, grid_view<u16> target) {
    return resize_bilinear<fixed_axis<grid_bits>>(source, target);
}

oq_status resize_2d_array_float(grid_view<const float> source, grid_view<float> target) {
    return resize_bilinear<float_axis>(source, target);
}

oq_status image_nearest_neighbor_scale_uint32(grid_view<const u32> source, grid_view<u32> target) {
    return scale_nearest<&block_axis::first_covered>(source, target, 1);
}

oq_status image_nearest_neighbor_scale_int32(grid_view<const i32> source, grid_view<i32> target) {
    return scale_nearest<&block_axis::first_covered>(source, target, 1);
}

oq_status image_upscale_nearest_neighbor_uint16(grid_view<const u16> source,
                                                grid_view<u16> target) {
    return scale_nearest<&block_axis::last_reached>(source, target, 2);
}

oq_status image_downscale_nearest_neighbor_int32(grid_view<const i32> source, grid_view<i32> target,
                                                 downscale_mode mode) {
    if (mode != downscale_mode::block_maximum)
        return scale_nearest<&block_axis::last_reached>(source, target, 2);
    if (!can_resample(source, target)) return oq_status_bad_argument;

    const block_axis columns{source.width, target.width};
    const block_axis rows{source.height, target.height};
    const auto block_maximum = [&](i32 block_x, i32 block_y) {
        const i32 left = columns.last_reached(block_x - 1) + 1;
        const i32 right = columns.last_reached(block_x);
        i32 largest = 0;
        for (i32 y = rows.last_reached(block_y - 1) + 1; y <= rows.last_reached(block_y); ++y) {
            for (i32 x = left; x <= right; ++x) largest = std::max(largest, source(x, y));
        }
        return largest;
    };
    for (i32 y = 0; y < target.height; ++y) {
        for (i32 x = 0; x < target.width; ++x) target(x, y) = block_maximum(x, y);
    }
    return oq_status_ok;
}

oq_status rgbs_grid_blocks_downscale_nearest_neighbor(grid_view<const oq_zeq_rgbs_cell> source,
                                                      grid_view<oq_zeq_rgbs_cell> target) {
    const bool enlarges = target.width > source.width || target.height > source.height;
    if (!can_resample(source, target) || enlarges) return oq_status_bad_argument;
    pick_cells<&block_axis::last_whole>(source, target,
                                        [](oq_zeq_rgbs_cell& cell, oq_zeq_rgbs_cell picked) {
                                            picked.saturation = cell.saturation;
                                            cell = picked;
                                        });
    return oq_status_ok;
}

}  // namespace zeq
