// Documents and barcodes: flat, close and still subjects whose print shows in the AF grid.
#include <algorithm>

#include "dsd/detectors.h"
#include "dsd/print.h"
#include "fsa/motion.h"

namespace zeq {
namespace {

constexpr i32 min_grid_side = 20;
constexpr u8 max_motion = 20;
constexpr u16 max_distance_mm = 500;
constexpr u16 barcode_below_mm = 200;

// On the scaled response.
constexpr u8 barcode_threshold = 100;
constexpr u8 text_threshold = 77;

struct response_range {
    i32 lowest;
    i32 highest;
};

template <class Cell>
std::span<Cell> inner_row(grid_view<Cell> grid, i32 y) {
    const std::span<Cell> row = grid.row(y);
    return row.subspan(1, row.size() - 2);
}

// The two ends always differ: an even response is measured from 0.
response_range interior_range(grid_view<const i32> response) {
    i32 lowest = response(1, 1);
    i32 highest = lowest;
    for (i32 y = 1; y < response.height - 1; ++y) {
        for (const i32 value : inner_row(response, y)) {
            lowest = std::min(lowest, value);
            highest = std::max(highest, value);
        }
    }
    if (lowest == highest) return {0, highest != 0 ? highest : 1};
    return {lowest, highest};
}

// Spreads the interior over 0 to 255; the border becomes 0. The products need 40 bits. Double
// precision holds them exactly and truncates to the integer quotient, far faster than a 64-bit
// division on a 32-bit processor.
void scale_response(grid_view<const i32> response, grid_view<u8> scaled) {
    constexpr double full_scale = 255;
    const response_range range = interior_range(response);
    const double lowest = range.lowest;
    const double extent = range.highest - lowest;
    for (i32 y = 1; y < response.height - 1; ++y) {
        std::ranges::transform(
            inner_row(response, y), inner_row(scaled, y).begin(),
            [=](i32 value) { return static_cast<u8>((value - lowest) * full_scale / extent); });
    }
    clear_border(scaled, 1);
}

// Most of the frame is about as bright as the paper, and some of it clearly darker.
bool has_ink_on_paper(const fsa_frame& frame) {
    constexpr u32 paper_range_below = 50;
    constexpr u32 min_ink_contrast = 25;
    const fsa_histogram_analysis* const histograms = fsa_analyze_frame(&frame);
    if (histograms == nullptr) return false;
    const u32 dark = luminance_percentile(frame, *histograms, dark_fraction);
    const u32 median = luminance_percentile(frame, *histograms, median_fraction);
    const u32 bright = luminance_percentile(frame, *histograms, bright_fraction);
    return bright - median < paper_range_below && bright - dark >= min_ink_contrast;
}

}  // namespace

oq_zeq_scene is_scene_document(const scene_query& query, const dsd_work_planes* planes) {
    if (!query.is_focused_and_faceless() || planes == nullptr) return oq_zeq_scene_none;
    const fsa_frame& frame = *query.frame;
    const grid_view<const oq_zeq_rgbs_cell> cells = fsa_rgbs_cells(&frame);
    const grid_view<const i32> response = fsa_af_responses(&frame).filter_response_1;
    if (cells.empty() || !same_size(cells, response)) return oq_zeq_scene_none;

    const bool is_still = fsa_motion_level_estimate_diff_contrast(&frame) <= max_motion;
    const u16 distance_mm = query.af_results->focus_distance_mm;
    const bool resolves_print = cells.width >= min_grid_side && cells.height >= min_grid_side;
    if (!is_still || distance_mm > max_distance_mm || !resolves_print) return oq_zeq_scene_none;

    const grid_view<u8> scaled = as_grid(planes->response, cells.width, cells.height);
    const grid_view<u8> sharp = as_grid(planes->sharp, cells.width, cells.height);
    scale_response(response, scaled);

    if (query.wants(oq_zeq_scene_barcode) && distance_mm < barcode_below_mm) {
        threshold(scaled, barcode_threshold, sharp);
        if (analyze_af_filter_response_bc(sharp, frame, *planes)) return oq_zeq_scene_barcode;
    }
    if (query.wants(oq_zeq_scene_document)) {
        threshold(scaled, text_threshold, sharp);
        const bool has_text_layout = analyze_af_filter_response_doc(scaled, sharp, cells);
        if (has_ink_on_paper(frame) && has_text_layout) return oq_zeq_scene_document;
    }
    return oq_zeq_scene_none;
}

}  // namespace zeq
