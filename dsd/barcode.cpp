// A barcode shows as one solid rectangle of sharp cells over black and white.
#include <algorithm>
#include <cstdlib>
#include <functional>

#include "dsd/print.h"
#include "dsd/rectangle.h"
#include "fsa/correction.h"
#include "fsa/histograms.h"

namespace zeq {
namespace {

// The rendered colours of a component.
struct color_census {
    i64 cells = 0;
    i64 sum_r = 0;
    i64 sum_g = 0;
    i64 sum_b = 0;
    std::array<i32, fsa_bin_count> brightness{};  // cells by (R + G + B) / 4
};

color_census take_census(mask_view component, const fsa_frame& frame) {
    color_census census;
    const auto count = [&](size_t /*index*/, rgb_levels color) {
        ++census.cells;
        census.sum_r += color.r;
        census.sum_g += color.g;
        census.sum_b += color.b;
        ++census.brightness[(color.r + color.g + color.b) / 4];
    };
    // Run by run, since the correction is fastest on neighbouring cells.
    const oq_zeq_rgbs_cell* const cells = fsa_rgbs_cells(&frame).data;
    const u8* const end = component.data + component.size();
    for (const u8* run = std::find(component.data, end, 1); run != end;) {
        const u8* const run_end = std::find(run, end, 0);
        for_each_corrected({cells + (run - component.data), cells + (run_end - component.data)},
                           frame, gained_levels::fractional, count);
        run = std::find(run_end, end, 1);
    }
    return census;
}

// Each percentile takes a bin of its own, so the median in between can push up the bright one.
bool has_dark_and_bright(const color_census& census) {
    constexpr std::array fractions{0.05f, 0.5f, 0.95f};
    constexpr size_t min_spread = 30;

    std::array<size_t, fractions.size()> bins{};
    size_t settled = 0;
    i32 running = 0;
    for (size_t bin = 0; bin < census.brightness.size() && settled < bins.size(); ++bin) {
        running += census.brightness[bin];
        if (running > trunc_to<i32>(fractions[settled] * to_float(census.cells)))
            bins[settled++] = bin;
    }
    return bins.back() >= bins.front() + min_spread;
}

bool is_neutral(const color_census& census) {
    constexpr i64 cast_from = 25;
    const i64 r = census.sum_r / census.cells;
    const i64 g = census.sum_g / census.cells;
    const i64 b = census.sum_b / census.cells;
    return std::abs(r - g) < cast_from && std::abs(g - b) < cast_from;
}

// Leaves only the largest component, the first among equals; false when the mask is empty.
bool keep_largest_component(grid_view<u8> mask, grid_view<u8> labels) {
    const component_table components = label_connected_components(mask, labels);
    if (components.count == 0) return false;
    const auto& sizes = components.sizes;
    const auto largest = wrap_to<u8>(std::ranges::max_element(sizes) - sizes.begin());
    std::ranges::transform(labels.cells(), mask.data,
                           [largest](u8 label) -> u8 { return label == largest ? 1 : 0; });
    return true;
}

}  // namespace

bool analyze_af_filter_response_bc(mask_view sharp, const fsa_frame& frame,
                                   const dsd_work_planes& planes) {
    const auto plane = [&](std::span<u8> storage) {
        return as_grid(storage, sharp.width, sharp.height);
    };
    const grid_view<u8> solid = plane(planes.dilated);
    const grid_view<u8> core = plane(planes.eroded);

    // Closes the gaps between the bars, and drops whatever is less than three cells thick.
    dilate_3x3(sharp, solid);
    erode_5x5(solid, core);
    dilate_3x3(core, solid);
    if (!keep_largest_component(solid, plane(planes.labels))) return false;

    const grid_view<u8> outline = core;
    std::ranges::transform(solid.cells(), core.cells(), outline.data, std::greater{});
    if (!is_rectangular(solid, outline)) return false;

    const color_census census = take_census(solid, frame);
    return has_dark_and_bright(census) && is_neutral(census);
}

}  // namespace zeq
