// From the cells of the grids to the values of the focus windows.
#include <emmintrin.h>

#include <bit>

#include "af/learning/learning.h"
#include "af/windows.h"
#include "fsa/light.h"

namespace zeq {
namespace {

struct cell_row {
    std::span<const i32> response_1;
    std::span<const i32> response_2;
    std::span<const u8> luma;
    std::span<const u8> luma_to_grid_end;  // from the row's first cell
    std::span<const oq_zeq_rgbs_cell> rgbs;
};

// Of equal extremes the earlier stays.
void merge_extremes(cell_extremes& extremes, const cell_extremes& later) {
    if (later.saturation_max > extremes.saturation_max) {
        extremes.saturation_max = later.saturation_max;
        extremes.luma_at_saturation_max = later.luma_at_saturation_max;
    }
    if (later.luma_max > extremes.luma_max) {
        extremes.luma_max = later.luma_max;
        extremes.saturation_at_luma_max = later.saturation_at_luma_max;
        extremes.fv_at_luma_max = later.fv_at_luma_max;
    }
}

void merge_sums(cell_sums& sums, const cell_sums& later) {
    sums.response_1 += later.response_1;
    sums.response_2 += later.response_2;
    sums.luma += later.luma;
    sums.saturation += later.saturation;
    merge_extremes(sums.extremes, later.extremes);
}

// The luminance of a stretch of cells: its sum and its brightest cell, the first of equals. A
// stretch whose cells are all 0 has none.
struct luma_summary {
    i64 sum = 0;
    i32 brightest = 0;
    size_t brightest_at = 0;
};

luma_summary summarise_luma(std::span<const u8> levels) {
    luma_summary summary;
    for (size_t x = 0; x < levels.size(); ++x) {
        summary.sum += levels[x];
        if (levels[x] > summary.brightest) {
            summary.brightest = levels[x];
            summary.brightest_at = x;
        }
    }
    return summary;
}

constexpr size_t luma_lanes = 16;

// The same for at most 16 cells, from one load of 16 bytes; those after the stretch count as 0.
luma_summary summarise_luma_lanes(const u8* levels, size_t count) {
    const __m128i lane_numbers =
        _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i in_stretch = _mm_cmplt_epi8(lane_numbers, _mm_set1_epi8(wrap_to<char>(count)));
    const __m128i kept =
        _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(levels)), in_stretch);

    const __m128i halves = _mm_sad_epu8(kept, _mm_setzero_si128());
    luma_summary summary{.sum = _mm_cvtsi128_si32(halves) + _mm_extract_epi16(halves, 4)};
    __m128i top = _mm_max_epu8(kept, _mm_srli_si128(kept, 8));
    top = _mm_max_epu8(top, _mm_srli_si128(top, 4));
    top = _mm_max_epu8(top, _mm_srli_si128(top, 2));
    top = _mm_max_epu8(top, _mm_srli_si128(top, 1));
    summary.brightest = _mm_cvtsi128_si32(top) & 0xFF;
    if (summary.brightest == 0) return summary;
    const __m128i at_top = _mm_cmpeq_epi8(kept, _mm_set1_epi8(wrap_to<char>(summary.brightest)));
    summary.brightest_at =
        wrap_to<size_t>(std::countr_zero(wrap_to<u32>(_mm_movemask_epi8(at_top))));
    return summary;
}

// Sixteen cells at a time; every load of 16 bytes must lie within the grid.
luma_summary summarise_luma_in_lanes(const u8* levels, size_t count) {
    luma_summary summary;
    for (size_t first = 0; first < count; first += luma_lanes) {
        const luma_summary part =
            summarise_luma_lanes(levels + first, std::min(count - first, luma_lanes));
        summary.sum += part.sum;
        if (part.brightest > summary.brightest) {
            summary.brightest = part.brightest;
            summary.brightest_at = first + part.brightest_at;
        }
    }
    return summary;
}

cell_sums sum_cells(const cell_row& row, i32 first, i32 end) {
    const auto begin = wrap_to<size_t>(first);
    const auto count = wrap_to<size_t>(end) - begin;
    // The lanes read whole runs of 16 bytes from the stretch's first cell.
    const size_t lane_bytes = (count + luma_lanes - 1) / luma_lanes * luma_lanes;
    const bool fits_lanes = row.luma_to_grid_end.size() - begin >= lane_bytes;
    const luma_summary luma =
        fits_lanes ? summarise_luma_in_lanes(row.luma_to_grid_end.data() + begin, count)
                   : summarise_luma(row.luma.subspan(begin, count));

    cell_sums sums;
    sums.luma = luma.sum;
    cell_extremes& extremes = sums.extremes;
    if (luma.brightest > 0) {
        const size_t at = begin + luma.brightest_at;
        extremes.luma_max = luma.brightest;
        extremes.saturation_at_luma_max = row.rgbs[at].saturation;
        extremes.fv_at_luma_max = row.response_1[at];
    }
    for (size_t x = begin; x < begin + count; ++x) {
        sums.response_1 += row.response_1[x];
        sums.response_2 += row.response_2[x];
        const i32 saturation = row.rgbs[x].saturation;
        sums.saturation += saturation;
        if (saturation > extremes.saturation_max) {
            extremes.saturation_max = saturation;
            extremes.luma_at_saturation_max = row.luma[x];
        }
    }
    return sums;
}

// Each block's stretch of the row is summed once, and added to its own window and to those on its
// left that reach over it. Cells beyond the grid's edge are left out.
void add_cell_row(af_state& af, const cell_row& row, i32 first_woi) {
    const woi_layout& layout = af.layout;
    const i32 overlaps = is_video(af) && !layout.narrow_grid ? 3 : 1;
    for (i32 block = 0; block < layout.woi_columns; ++block) {
        const i32 first = layout.woi_first_column + block * layout.woi_cell_width;
        if (first >= layout.grid_width) return;
        const cell_sums sums =
            sum_cells(row, first, std::min(first + layout.woi_cell_width, layout.grid_width));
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
    const auto luma = fsa_get_luminance_grid(&frame);

    const woi_layout& layout = af.layout;
    for (woi_record& woi : af.wois) woi.stats.cells = {};
    const i32 rows =
        std::min(layout.woi_rows * layout.woi_cell_height, rgbs.height - layout.woi_first_row);
    for (i32 offset = 0; offset < rows; ++offset) {
        const i32 y = layout.woi_first_row + offset;
        const std::span<const u8> luma_to_grid_end =
            luma.cells().subspan(wrap_to<size_t>(y) * wrap_to<size_t>(luma.width));
        add_cell_row(
            af, {response_1.row(y), response_2.row(y), luma.row(y), luma_to_grid_end, rgbs.row(y)},
            offset / layout.woi_cell_height * af.grid.woi_grid_width);
    }

    const float scale = focus_value_scale(af);
    for (woi_record& woi : af.wois) {
        af_statistics& stats = woi.stats;
        stats.fv_1 = scaled_focus_value(stats.cells.response_1, scale);
        stats.fv_2 = scaled_focus_value(stats.cells.response_2, scale);
        stats.luma_sum = saturate_to<i32>(stats.cells.luma);
        stats.saturation_mean = saturate_to<i32>(stats.cells.saturation / cells_per_woi(layout));
    }
    return true;
}

}  // namespace zeq
