#include "fsa/motion.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "fsa/cache.h"
#include "fsa/light.h"
#include "util/lane_types.h"

namespace zeq {
namespace {

constexpr u32 full_motion = 100;
constexpr u32 full_motion_luminance_change = 8;  // levels per cell
constexpr u32 max_steady_change_percent = 15;

u8 smoothed(filter_state* filter, u32 level) {
    filter_put_value(filter, wrap_to<i32>(level));
    return wrap_to<u8>(filter_value_or(filter, 0));
}

// The sum of |a - b| over the bytes of two rows, sixteen at a time.
u32 absolute_difference(std::span<const u8> a, std::span<const u8> b) {
    __m128i lane_sums = _mm_setzero_si128();
    size_t x = 0;
    for (; x + 16 <= a.size(); x += 16) {
        const __m128i sixteen_a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&a[x]));
        const __m128i sixteen_b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&b[x]));
        lane_sums = _mm_add_epi64(lane_sums, _mm_sad_epu8(sixteen_a, sixteen_b));
    }
    u32 sum = wrap_to<u32>(_mm_cvtsi128_si32(lane_sums)) +
              wrap_to<u32>(_mm_cvtsi128_si32(_mm_srli_si128(lane_sums, 8)));
    for (; x < a.size(); ++x) sum += wrap_to<u32>(std::abs(a[x] - b[x]));
    return sum;
}

u32 measure_luminance_change(grid_view<const u8> luminance, std::span<u8> previous_room) {
    const grid_view<u8> previous = as_grid(previous_room, luminance.width, luminance.height);
    u64 change = 0;
    for (i32 y = 0; y < luminance.height; ++y)
        change += absolute_difference(luminance.row(y), previous.row(y));
    std::ranges::copy(luminance.cells(), previous_room.begin());
    const u64 level = full_motion * change / (u64{full_motion_luminance_change} * luminance.size());
    return wrap_to<u32>(std::min<u64>(level, full_motion));
}

using block_sums = std::array<u32, fsa_motion_contrast::block_columns>;

// A strip of columns whose sums down a band of rows are held in four lanes of four.
constexpr size_t strip_width = 16;
using strip_sums = std::array<u32, strip_width>;

u32_lanes four_at(const i32* values) {
    u32_lanes four;
    std::memcpy(&four, values, sizeof four);
    return four;
}

// The first `columns` entries hold the sums of the columns from `left` on, down rows `top` to
// `bottom`.
strip_sums sum_strip(grid_view<const i32> responses, i32 top, i32 bottom, size_t left,
                     size_t columns) {
    strip_sums sums{};
    if (columns < strip_width) {
        for (i32 y = top; y < bottom; ++y) {
            const std::span<const i32> row = responses.row(y).subspan(left, columns);
            for (size_t x = 0; x < columns; ++x) sums[x] += wrap_to<u32>(row[x]);
        }
        return sums;
    }
    std::array<u32_lanes, strip_width / 4> lanes{};
    for (i32 y = top; y < bottom; ++y) {
        const i32* const row = responses.row(y).subspan(left, strip_width).data();
        for (size_t lane = 0; lane < lanes.size(); ++lane) lanes[lane] += four_at(row + 4 * lane);
    }
    std::memcpy(sums.data(), lanes.data(), sizeof sums);
    return sums;
}

// The sums of the blocks of `block_width` columns along rows `top` to `bottom`, each starting at 1.
// The arithmetic on responses is unsigned and wraps, so that the order of the sum does not matter:
// the columns of a strip are summed down the rows first, then into their blocks.
block_sums sum_blocks_of_rows(grid_view<const i32> responses, i32 top, i32 bottom,
                              i32 block_width) {
    const size_t width = wrap_to<size_t>(block_width);
    const size_t used_width = width * fsa_motion_contrast::block_columns;
    block_sums sums;
    sums.fill(1);
    for (size_t strip = 0; strip < used_width; strip += strip_width) {
        const size_t columns = std::min(strip_width, used_width - strip);
        const strip_sums column_sums = sum_strip(responses, top, bottom, strip, columns);
        // The blocks that the strip reaches, each in a sum of its own.
        for (size_t block = strip / width; block * width < strip + columns; ++block) {
            const size_t from = std::max(block * width, strip) - strip;
            const size_t to = std::min((block + 1) * width - strip, columns);
            u32 block_sum = 0;
            for (size_t x = from; x < to; ++x) block_sum += column_sums[x];
            sums[block] += block_sum;
        }
    }
    return sums;
}

// More than 15 percent of the larger, in whole percent. The change times 100 needs 64 bits once the
// change exceeds about 43 million.
bool has_changed(u32 before, u32 now) {
    const auto [low, high] = std::minmax(before, now);
    return high != 0 && u64{high - low} * 100 >= u64{max_steady_change_percent + 1} * high;
}

u32 measure_contrast_change(grid_view<const i32> responses, fsa_motion_contrast& motion) {
    const i32 width = responses.width / fsa_motion_contrast::block_columns;
    const i32 height = responses.height / fsa_motion_contrast::block_rows;
    if (width == 0 || height == 0) return 0;

    const grid_view<u32> previous =
        as_grid(std::span(motion.prev_blocks), fsa_motion_contrast::block_columns,
                fsa_motion_contrast::block_rows);
    const u32 block_cells = wrap_to<u32>(width * height);
    u32 changed = 0;
    for (i32 y = 0; y < previous.height; ++y) {
        const block_sums sums = sum_blocks_of_rows(responses, y * height, (y + 1) * height, width);
        for (i32 x = 0; x < previous.width; ++x) {
            const u32 mean = sums[wrap_to<size_t>(x)] / block_cells;
            if (has_changed(std::exchange(previous(x, y), mean), mean)) ++changed;
        }
    }
    const bool is_first_frame = motion.filter->count == 0;
    return is_first_frame ? 0 : full_motion * changed / wrap_to<u32>(previous.size());
}

}  // namespace

u8 fsa_motion_level_estimate_diff_luminance(const fsa_frame* frame) {
    const grid_view<const u8> luminance = fsa_get_luminance_grid(frame);
    if (luminance.empty()) return 0;
    fsa_analyze_frame(frame);  // for its maker notes

    fsa_frame_cache& cache = *frame->cache;
    return cached_value(
        *frame, frame_mutex::motion_luminance, cache.results.motion_luminance_level, [&] {
            const fsa_motion_luminance& motion = cache.state->motion_luminance;
            return smoothed(motion.filter, measure_luminance_change(luminance, motion.prev_luma));
        });
}

u8 fsa_motion_level_estimate_diff_contrast(const fsa_frame* frame) {
    const grid_view<const i32> responses = fsa_af_responses(frame).filter_response_1;
    if (responses.empty()) return 0;

    fsa_frame_cache& cache = *frame->cache;
    return cached_value(
        *frame, frame_mutex::motion_contrast, cache.results.motion_contrast_level, [&] {
            fsa_motion_contrast& motion = cache.state->motion_contrast;
            return smoothed(motion.filter, measure_contrast_change(responses, motion));
        });
}

}  // namespace zeq
