#include "fsa/motion.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "fsa/cache.h"
#include "fsa/light.h"

namespace zeq {
namespace {

constexpr u32 full_motion = 100;
constexpr u32 full_motion_luminance_change = 8;  // levels per cell
constexpr u32 max_steady_change_percent = 15;

u8 smoothed(filter_state* filter, u32 level) {
    filter_put_value(filter, wrap_to<i32>(level));
    return wrap_to<u8>(filter_value_or(filter, 0));
}

u32 measure_luminance_change(grid_view<const u8> luminance, std::span<u8> previous_room) {
    const grid_view<u8> previous = as_grid(previous_room, luminance.width, luminance.height);
    u64 change = 0;
    for (i32 y = 0; y < luminance.height; ++y) {
        i32 row_change = 0;
        for (i32 x = 0; x < luminance.width; ++x)
            row_change += std::abs(luminance(x, y) - previous(x, y));
        change += wrap_to<u32>(row_change);
    }
    std::ranges::copy(luminance.cells(), previous_room.begin());
    const u64 level = full_motion * change / (u64{full_motion_luminance_change} * luminance.size());
    return wrap_to<u32>(std::min<u64>(level, full_motion));
}

// The arithmetic on responses is unsigned and wraps, so that the order of the sum does not matter:
// each row is summed four columns at a time into lanes that are added up once, at the end.
u32 block_mean(grid_view<const i32> responses, const oq_coordinate_rect& block) {
    const auto left = wrap_to<size_t>(block.left);
    const auto width = wrap_to<size_t>(block.right - block.left);
    __m128i lane_sums = _mm_setzero_si128();
    u32 sum = 1;
    for (i32 y = block.top; y < block.bottom; ++y) {
        const std::span<const i32> row = responses.row(y).subspan(left, width);
        size_t x = 0;
        for (; x + 4 <= width; x += 4) {
            const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&row[x]));
            lane_sums = _mm_add_epi32(lane_sums, four);
        }
        for (; x < width; ++x) sum += wrap_to<u32>(row[x]);
    }
    std::array<u32, 4> lanes{};
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes.data()), lane_sums);
    sum += lanes[0] + lanes[1] + lanes[2] + lanes[3];
    return sum / wrap_to<u32>((block.right - block.left) * (block.bottom - block.top));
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
    u32 changed = 0;
    for (i32 y = 0; y < previous.height; ++y) {
        for (i32 x = 0; x < previous.width; ++x) {
            const u32 mean =
                block_mean(responses, {x * width, y * height, (x + 1) * width, (y + 1) * height});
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
