/*
 * Builds and measures frames, and lends them to the library as linked records. A view fills its
 * own fixed arrays with records that point into the frame's vectors and settings, then points the
 * statistics at those arrays. The frame must therefore outlive the view and keep its vectors
 * unchanged in size. Settings that the frame lacks leave their pointers null.
 */
#include "sim/frame.h"

#include <algorithm>

#include "sim/hardware.h"

namespace sim {
namespace {

u32 exposures_that_fit(size_t count) {
    // The view's arrays have room for this many records, so exposures beyond it are left out.
    return std::min<u32>(zeq::saturate_to<u32>(count), oq_zeq_max_exposures);
}

void link_grids(statistics_view& view, std::vector<exposure_statistics>& exposures) {
    const u32 count = exposures_that_fit(exposures.size());
    // An empty grid leaves a null entry in the list but still counts, so that index `i` means the
    // same exposure in both lists.
    for (u32 i = 0; i < count; ++i) {
        auto& [rgbs, response_1, response_2] = exposures[i];
        if (!rgbs.cells.empty()) {
            view.rgbs_grids[i] = {rgbs.cells.data(), rgbs.width, rgbs.height};
            view.rgbs_grid_list[i] = &view.rgbs_grids[i];
        }
        if (!response_1.cells.empty()) {
            // One width and height serve both responses, so `response_2` needs the shape of
            // `response_1` unless it is empty. The next two values are the cell size in sensor
            // pixels, rounded down: 3264 / 40 gives 81.
            view.af_grids[i] = {response_1.width,
                                response_1.height,
                                zeq::saturate_to<u16>(array_width / response_1.width),
                                zeq::saturate_to<u16>(array_height / response_1.height),
                                response_1.cells.data(),
                                data_or_null(response_2.cells)};
            view.af_grid_list[i] = &view.af_grids[i];
        }
    }
    view.statistics.rgbs_grids = view.rgbs_grid_list.data();
    view.statistics.rgbs_grid_count = count;
    view.statistics.af_grids = view.af_grid_list.data();
    view.statistics.af_grid_count = count;
}

void link_ae(statistics_view& view, ae_settings& ae) {
    const u32 count = exposures_that_fit(ae.exposures.size());
    for (u32 i = 0; i < count; ++i) {
        exposure_settings& exposure = ae.exposures[i];
        view.exposures[i] = {exposure.exposure_index, &exposure.parameters, &exposure.sensor,
                             exposure.distance_from_convergence, exposure.converged};
    }
    view.weights = {ae.weights.width, ae.weights.height, data_or_null(ae.weights.cells)};
    view.ae = {view.exposures.data(),
               count,
               ae.weights.cells.empty() ? nullptr : &view.weights,
               data_or_null(ae.flashes),
               zeq::saturate_to<u32>(ae.flashes.size()),
               ae.lux_level,
               ae.scene_hints,
               ae.flicker_reduction_mode};
    view.statistics.frame_ae_parameters = &view.ae;
}

void link_pa(statistics_view& view, pa_settings& pa) {
    // The tables' record is kept in the view because `view.pa` stores its address, which has to
    // stay valid after this function returns.
    if (pa.lsc) view.lsc_tables = pa.lsc->view();
    view.pa = {pa.lsc ? &view.lsc_tables : nullptr,
               pa.color_matrix ? pa.color_matrix->data() : nullptr,
               pa.black_level.data(),
               &pa.color_gains,
               pa.saturation_factor,
               pa.brightness_ratio,
               pa.lsc_updated};
    view.statistics.frame_pa_parameters = &view.pa;
}

}  // namespace

frame uniform_frame(u16 width, u16 height, const oq_zeq_rgbs_cell& cell, i32 response) {
    const grid<i32> responses(width, height, response);
    frame first{.id = 0,
                .applied = {.ae = fixed_exposure(10000)},
                .exposures = {{{width, height, cell}, responses, responses}}};
    // Moves the frame from 0 to 1 and its timestamp to one default period, 33333 us, instead of 0.
    first.advance();
    return first;
}

void expose_for_lux(frame& shot, double lux) {
    constexpr double lux_us_per_level = 7758375470.4 / 256 / 100;
    // The estimate is rounded down, so aim at the middle of its step.
    const double time_us = mean_level(shot.exposures.front().rgbs) * lux_us_per_level / (lux + 0.5);
    shot.applied.ae = fixed_exposure(zeq::round_to<i32>(time_us));
}

i32 first_cell_from(i32 coordinate, i32 cell_count) {
    constexpr i32 extent = oq_coordinate_extent;
    // The centre of cell i lies at (i + 1/2) * extent / count, and this is the smallest i that
    // reaches `coordinate`, rounded up. With 4 cells, a quarter of the extent gives cell 1, since
    // the centre of cell 0 is at an eighth. The full extent gives `cell_count`.
    return (std::max(coordinate, 0) * cell_count + extent / 2 - 1) / extent;
}

double mean_level(const grid<oq_zeq_rgbs_cell>& rgbs, const oq_coordinate_rect& area) {
    // The end is exclusive and found by the same rule as the start, so areas that share an edge
    // never count a cell twice. The cap matters for an area that reaches beyond the image.
    const i32 right = std::min<i32>(first_cell_from(area.right, rgbs.width), rgbs.width);
    const i32 bottom = std::min<i32>(first_cell_from(area.bottom, rgbs.height), rgbs.height);
    i32 sum = 0;
    i32 samples = 0;
    for (i32 y = first_cell_from(area.top, rgbs.height); y < bottom; ++y) {
        for (i32 x = first_cell_from(area.left, rgbs.width); x < right; ++x) {
            const oq_zeq_rgbs_cell& cell = rgbs(x, y);
            sum += cell.avg_gr + cell.avg_r + cell.avg_b + cell.avg_gb;
            samples += 4;
        }
    }
    // An area that holds no cell centre has no samples and reads as 0.
    return samples > 0 ? static_cast<double>(sum) / samples : 0;
}

statistics_view::statistics_view(const frame& source) {
    // The library's records have writable pointers, through which it only reads.
    auto& content = const_cast<frame&>(source);
    statistics.frame_id = content.id;
    statistics.frame_timestamp = content.timestamp_us;
    statistics.camera_orientation = content.orientation;
    link_grids(*this, content.exposures);

    faces = {zeq::saturate_to<i32>(content.faces.size()), data_or_null(content.faces)};
    statistics.faces = &faces;

    settings& applied = content.applied;
    if (applied.ae) link_ae(*this, *applied.ae);
    if (applied.af) statistics.frame_af_parameters = &*applied.af;
    if (applied.awb) statistics.frame_awb_parameters = &*applied.awb;
    if (applied.pa) link_pa(*this, *applied.pa);
}

}  // namespace sim
