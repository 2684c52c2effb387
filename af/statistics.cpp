// From the cells of the grids to the values of the focus windows.
#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "af/learning/learning.h"
#include "af/windows.h"
#include "fsa/light.h"
#include "util/byte_extremes.h"
#include "util/lane_types.h"

namespace zeq {
namespace {

struct cell_grids {
    grid_view<const oq_zeq_rgbs_cell> rgbs;
    grid_view<const i32> response_1;
    grid_view<const i32> response_2;
    grid_view<const u8> luma;
};

// While the windows are summed, each of their two extremes is held as a key that says which came
// first as well: of equal extremes the one of the earlier row has the larger key, and of one row
// the stretch on the left is merged first. A stretch without the extreme keeps 0, as it has none.
constexpr i32 key_row_bits = 16;
constexpr i32 key_row_mask = (1 << key_row_bits) - 1;

i32 extreme_key(i32 extreme, i32 y) {
    return extreme == 0 ? 0 : extreme << key_row_bits | (key_row_mask - y);
}

void unkey_extremes(cell_extremes& extremes) {
    extremes.saturation_max >>= key_row_bits;
    extremes.luma_max >>= key_row_bits;
}

// Of equal keys the earlier stays.
void merge_sums(cell_sums& sums, const cell_sums& later) {
    sums.response_1 += later.response_1;
    sums.response_2 += later.response_2;
    sums.luma += later.luma;
    sums.saturation += later.saturation;
    cell_extremes& extremes = sums.extremes;
    if (later.extremes.saturation_max > extremes.saturation_max) {
        extremes.saturation_max = later.extremes.saturation_max;
        extremes.luma_at_saturation_max = later.extremes.luma_at_saturation_max;
    }
    if (later.extremes.luma_max > extremes.luma_max) {
        extremes.luma_max = later.extremes.luma_max;
        extremes.saturation_at_luma_max = later.extremes.saturation_at_luma_max;
        extremes.fv_at_luma_max = later.extremes.fv_at_luma_max;
    }
}

// A stretch of a row is at most this many cells, whose luminance is held in the lanes of one
// register; lanes past the stretch hold 0.
constexpr size_t stretch_lanes = 16;

i64 lanes_sum(__m128i bytes) {
    const __m128i halves = _mm_sad_epu8(bytes, _mm_setzero_si128());
    return _mm_cvtsi128_si32(halves) + _mm_cvtsi128_si32(_mm_srli_si128(halves, 8));
}

// The saturation of a stretch's cells, which lie 5 bytes apart, is read 16 bytes at a time: at most
// 5 reads, each with the mask of the bytes that hold it.
constexpr size_t cell_bytes = sizeof(oq_zeq_rgbs_cell);
constexpr size_t max_saturation_reads = stretch_lanes * cell_bytes / 16;
using saturation_masks = std::array<byte_lanes, max_saturation_reads>;

// All bits set in the last byte of each cell, which holds its saturation.
constexpr std::array<u8, max_saturation_reads* 16> saturation_pattern = [] {
    std::array<u8, max_saturation_reads * 16> pattern{};
    for (size_t at = cell_bytes - 1; at < pattern.size(); at += cell_bytes) pattern[at] = 0xFF;
    return pattern;
}();

// The same columns of a run of rows.
struct stretch_column {
    const cell_grids& grids;
    i32 first;
    size_t count;
    __m128i in_stretch;
    size_t saturation_reads;
    saturation_masks saturation_bytes;

    // The cells of rows `first_row` to `end_row`, the extremes keyed.
    [[nodiscard]] cell_sums sum(i32 first_row, i32 end_row) const {
        cell_sums sums;
        cell_extremes& extremes = sums.extremes;
        __m128i luma_top = _mm_setzero_si128();
        for (i32 y = first_row; y < end_row; ++y) {
            const i32* const response_1 = &grids.response_1(first, y);
            const i32* const response_2 = &grids.response_2(first, y);
            for (size_t x = 0; x < count; ++x) {
                sums.response_1 += response_1[x];
                sums.response_2 += response_2[x];
            }
            const __m128i luma = luma_lanes(y);
            sums.luma += lanes_sum(luma);
            luma_top = _mm_max_epu8(luma_top, luma);
        }
        if (saturation_reads_fit(end_row)) {
            sum_saturation_in_lanes(sums, first_row, end_row);
        } else {
            sum_saturation(sums, first_row, end_row);
        }
        if (const i32 brightest = largest_byte(luma_top); brightest > 0)
            key_brightest(extremes, brightest, first_row, end_row);
        return sums;
    }

    // Whether the reads of the last row's saturation end within the grid.
    [[nodiscard]] bool saturation_reads_fit(i32 end_row) const {
        const size_t last_start = wrap_to<size_t>(end_row - 1) * wrap_to<size_t>(grids.rgbs.width) +
                                  wrap_to<size_t>(first);
        return (grids.rgbs.size() - last_start) * cell_bytes >= 16 * saturation_reads;
    }

    [[nodiscard]] __m128i saturation_read(i32 y, size_t read) const {
        const u8* const bytes = reinterpret_cast<const u8*>(&grids.rgbs(first, y)) + 16 * read;
        return _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)),
                             std::bit_cast<__m128i>(saturation_bytes[read]));
    }

    void sum_saturation_in_lanes(cell_sums& sums, i32 first_row, i32 end_row) const {
        __m128i top = _mm_setzero_si128();
        for (i32 y = first_row; y < end_row; ++y) {
            for (size_t read = 0; read < saturation_reads; ++read) {
                const __m128i saturation = saturation_read(y, read);
                sums.saturation += lanes_sum(saturation);
                top = _mm_max_epu8(top, saturation);
            }
        }
        const i32 most = largest_byte(top);
        if (most == 0) return;
        // The first cell, row by row, of the most saturated; the bytes outside the masks are 0.
        const __m128i wanted = _mm_set1_epi8(wrap_to<char>(most));
        for (i32 y = first_row; y < end_row; ++y) {
            for (size_t read = 0; read < saturation_reads; ++read) {
                const u32 at = wrap_to<u32>(
                    _mm_movemask_epi8(_mm_cmpeq_epi8(saturation_read(y, read), wanted)));
                if (at == 0) continue;
                const size_t cell =
                    (16 * read + wrap_to<size_t>(std::countr_zero(at))) / cell_bytes;
                sums.extremes.saturation_max = extreme_key(most, y);
                sums.extremes.luma_at_saturation_max = grids.luma(first + wrap_to<i32>(cell), y);
                return;
            }
        }
    }

    // One cell at a time, where the reads would pass the grid's end.
    void sum_saturation(cell_sums& sums, i32 first_row, i32 end_row) const {
        cell_extremes& extremes = sums.extremes;
        i32 most_saturated_row = first_row;
        for (i32 y = first_row; y < end_row; ++y) {
            const oq_zeq_rgbs_cell* const rgbs = &grids.rgbs(first, y);
            for (size_t x = 0; x < count; ++x) {
                const i32 saturation = rgbs[x].saturation;
                sums.saturation += saturation;
                if (saturation > extremes.saturation_max) {
                    extremes.saturation_max = saturation;
                    extremes.luma_at_saturation_max = grids.luma(first + wrap_to<i32>(x), y);
                    most_saturated_row = y;
                }
            }
        }
        extremes.saturation_max = extreme_key(extremes.saturation_max, most_saturated_row);
    }

    // Where the grid ends before 16 bytes from the stretch's first cell, its cells are copied.
    [[nodiscard]] __m128i luma_lanes(i32 y) const {
        const u8* const levels = &grids.luma(first, y);
        const size_t to_grid_end =
            grids.luma.size() -
            (wrap_to<size_t>(y) * wrap_to<size_t>(grids.luma.width) + wrap_to<size_t>(first));
        if (to_grid_end >= stretch_lanes) {
            return _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(levels)),
                                 in_stretch);
        }
        alignas(16) std::array<u8, stretch_lanes> copy{};
        std::copy_n(levels, count, copy.begin());
        return _mm_load_si128(reinterpret_cast<const __m128i*>(copy.data()));
    }

    // The first cell, row by row, of the brightest.
    void key_brightest(cell_extremes& extremes, i32 brightest, i32 first_row, i32 end_row) const {
        const __m128i wanted = _mm_set1_epi8(wrap_to<char>(brightest));
        for (i32 y = first_row; y < end_row; ++y) {
            const u32 at = wrap_to<u32>(_mm_movemask_epi8(_mm_cmpeq_epi8(luma_lanes(y), wanted)));
            if (at == 0) continue;
            const i32 x = first + std::countr_zero(at);
            extremes.luma_max = extreme_key(brightest, y);
            extremes.saturation_at_luma_max = grids.rgbs(x, y).saturation;
            extremes.fv_at_luma_max = grids.response_1(x, y);
            return;
        }
    }
};

stretch_column stretch_of(const cell_grids& grids, i32 first, i32 end) {
    const size_t count = wrap_to<size_t>(end - first);
    const byte_lanes lane_numbers{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const size_t saturation_reads = (count * cell_bytes + 15) / 16;
    saturation_masks saturation_bytes{};
    for (size_t read = 0; read < saturation_reads; ++read) {
        byte_lanes is_saturation;
        std::memcpy(&is_saturation, &saturation_pattern[16 * read], sizeof is_saturation);
        const byte_lanes at = lane_numbers + wrap_to<char>(16 * read);
        saturation_bytes[read] = is_saturation & (at < wrap_to<char>(count * cell_bytes));
    }
    return {grids,
            first,
            count,
            std::bit_cast<__m128i>(lane_numbers < wrap_to<char>(count)),
            saturation_reads,
            saturation_bytes};
}

// The cells of a block in a band of rows, in stretches of up to 16 columns from the left.
cell_sums sum_block(const cell_grids& grids, i32 first_row, i32 end_row, i32 first, i32 end) {
    cell_sums sums;
    for (i32 stretch = first; stretch < end; stretch += wrap_to<i32>(stretch_lanes)) {
        const i32 stretch_end = std::min(stretch + wrap_to<i32>(stretch_lanes), end);
        merge_sums(sums, stretch_of(grids, stretch, stretch_end).sum(first_row, end_row));
    }
    return sums;
}

// Each block's cells in the band are summed once, and added to the block's own window and to those
// on its left that reach over it. Cells beyond the grid's edge are left out.
void add_band(af_state& af, const cell_grids& grids, i32 first_row, i32 end_row, i32 first_woi) {
    const woi_layout& layout = af.layout;
    const i32 overlaps = is_video(af) && !layout.narrow_grid ? 3 : 1;
    for (i32 block = 0; block < layout.woi_columns; ++block) {
        const i32 first = layout.woi_first_column + block * layout.woi_cell_width;
        if (first >= layout.grid_width) return;
        const cell_sums sums =
            sum_block(grids, first_row, end_row, first,
                      std::min(first + layout.woi_cell_width, layout.grid_width));
        const i32 home = first_woi + std::min(block, af.grid.woi_grid_width - 1);
        const i32 reach = std::min({overlaps, block, layout.woi_columns - 1 - block});
        for (i32 left = 0; left <= reach; ++left)
            merge_sums(woi_at(af, std::max(0, home - left)).stats.cells, sums);
    }
}

i32 scaled_focus_value(i64 response, float scale) {
    return std::max(0, trunc_to<i32>(to_float(response) * scale));
}

}  // namespace

bool calculate_af_statistics(af_state& af, const fsa_frame& frame) {
    const auto rgbs = fsa_rgbs_cells(&frame);
    const auto [response_1, response_2] = fsa_af_responses(&frame);
    if (!same_size(rgbs, response_1)) return false;
    const cell_grids grids{rgbs, response_1, response_2, fsa_get_luminance_grid(&frame)};

    const woi_layout& layout = af.layout;
    for (woi_record& woi : af.wois) woi.stats.cells = {};
    const i32 rows =
        std::min(layout.woi_rows * layout.woi_cell_height, rgbs.height - layout.woi_first_row);
    for (i32 offset = 0; offset < rows; offset += layout.woi_cell_height) {
        const i32 first_row = layout.woi_first_row + offset;
        add_band(af, grids, first_row, first_row + std::min(layout.woi_cell_height, rows - offset),
                 offset / layout.woi_cell_height * af.grid.woi_grid_width);
    }

    const float scale = focus_value_scale(af);
    for (woi_record& woi : af.wois) {
        af_statistics& stats = woi.stats;
        unkey_extremes(stats.cells.extremes);
        stats.fv_1 = scaled_focus_value(stats.cells.response_1, scale);
        stats.fv_2 = scaled_focus_value(stats.cells.response_2, scale);
        stats.luma_sum = saturate_to<i32>(stats.cells.luma);
        stats.saturation_mean = saturate_to<i32>(stats.cells.saturation / cells_per_woi(layout));
    }
    return true;
}

}  // namespace zeq
