/*
 * Splits the frame into the part that hangs from its top edge and the rest, and sums up each. The
 * RGBS grid and the AF responses are shrunk to one small size, the flood fill labels the cells,
 * and the labels sort weighted counts into two histograms. The share of the rest then gives a
 * weight, and percentiles and means are worked out only when it is above 0. The views in a result
 * point into buffers of the frame's cache. The other slot's last labels and texture, and the
 * filter behind the weight, carry over from earlier calls.
 */
#include "fsa/segments.h"

#include <algorithm>
#include <cstring>

#include "fsa/bins.h"
#include "fsa/cache.h"
#include "fsa/correction.h"
#include "fsa/segment_fill.h"
#include "util/resample.h"

namespace zeq {
namespace {

// Percentages are rounded down: of 432 cells, 47 give 10 and are negligible, 48 give 11 and are
// not.
constexpr u8 max_negligible_percent = 10;

// The last response of the first `blocks` blocks along an axis. Response 0 is in no block.
i32 block_end(i32 blocks, i32 size, i32 reduced_size) {
    // With 64 responses for 21 blocks the ends are 0, 3, 6 and so on, so the first block has
    // responses 1 to 3 and the next 4 to 6. The clamp turns the -1 of no blocks into 0 and keeps a
    // product that was rounded up inside the grid.
    const float end = to_float(blocks) * (to_float(size) / to_float(reduced_size));
    return std::clamp(trunc_to<i32>(std::ceil(end)) - 1, 0, size - 1);
}

// The strongest response of each block, and at least 0; `texture` starts at 0. The rows of each
// row of blocks are first reduced to the strongest response of each column, a run of columns at a
// time, so that each row is read once, in lanes, across every block of the run; a block then takes
// the strongest of its few columns one by one.
void reduce_texture(grid_view<const i32> responses, grid_view<i32> texture) {
    std::array<i32, max_reduced_width + 1> column_room{};
    const grid_view<i32> column_ends = as_grid(std::span(column_room), texture.width + 1, 1);
    for (i32 x = 0; x <= texture.width; ++x)
        column_ends(x, 0) = block_end(x, responses.width, texture.width);
    const i32 first_column = column_ends(0, 0) + 1;
    const i32 columns_end = column_ends(texture.width, 0) + 1;

    constexpr i32 run_width = 256;
    std::array<i32, run_width> strongest_room{};
    for (i32 y = 0; y < texture.height; ++y) {
        const i32 first_row = block_end(y, responses.height, texture.height) + 1;
        const i32 last_row = block_end(y + 1, responses.height, texture.height);
        for (i32 run = first_column; run < columns_end; run += run_width) {
            const i32 run_end = std::min(run + run_width, columns_end);
            const std::span<i32> strongest =
                std::span(strongest_room).first(wrap_to<size_t>(run_end - run));
            std::ranges::fill(strongest, 0);
            for (i32 row = first_row; row <= last_row; ++row) {
                const std::span<const i32> in_run =
                    responses.row(row).subspan(wrap_to<size_t>(run), strongest.size());
                for (size_t column = 0; column < in_run.size(); ++column)
                    strongest[column] = std::max(strongest[column], in_run[column]);
            }
            for (i32 x = 0; x < texture.width; ++x) {
                // Clips the block to this run; one wholly outside gets `from` at or above `to` and
                // is skipped. A block across two runs, such as columns 255 to 258 when the first
                // run ends with 256, keeps its maximum in `texture` between them.
                const i32 from = std::max(column_ends(x, 0) + 1, run) - run;
                const i32 to = std::min(column_ends(x + 1, 0) + 1, run_end) - run;
                i32& strongest_in_block = texture(x, y);
                for (i32 column = from; column < to; ++column) {
                    strongest_in_block =
                        std::max(strongest_in_block, strongest[wrap_to<size_t>(column)]);
                }
            }
        }
    }
}

// Starts a segmentation: the reduced grids, with every cell unvisited.
fsa_segmentation reduce(const fsa_frame& frame, fsa_segment_storage& storage) {
    const grid_view<const oq_zeq_rgbs_cell> grid = fsa_rgbs_cells(&frame);
    storage.width = reduced_width(grid.width);
    storage.height = reduced_height(grid.height);
    // Clears the whole room, so nothing of an earlier, larger grid is left. Zero is also the label
    // `unvisited`, from which the fill must start.
    const auto cleared = [&](auto& room) {
        room = {};
        return as_grid(std::span(room), storage.width, storage.height);
    };
    const grid_view<oq_zeq_rgbs_cell> cells = cleared(storage.cell_room);
    const grid_view<u8> luma = cleared(storage.luma_room);
    const grid_view<i32> texture = cleared(storage.texture_room);
    if (storage.width >= 2 && storage.height >= 2) {
        rgbs_grid_blocks_downscale_nearest_neighbor(grid, cells);
        rgbs_luminances(cells.cells(), luma.data);
        reduce_texture(fsa_af_responses(&frame).filter_response_1, texture);
    }

    fsa_segmentation result;
    result.small_grid = cells;
    result.small_luma = luma;
    result.af_texture = texture;
    result.labels.labels = cleared(storage.label_room);
    return result;
}

textured_labels last_of_other_slot(const fsa_frame& frame) {
    const bool is_flash_frame = &frame == fsa_get_flash_frame(&frame);
    const fsa_frame* const other =
        is_flash_frame ? fsa_get_nonflash_frame(&frame) : fsa_get_flash_frame(&frame);
    // The stored size may differ from this frame's. The fill reads a cell outside it as 0, thus as
    // not in the segment.
    fsa_segment_storage& last = other->cache->storage.segments;
    return {as_grid(std::span(last.label_room), last.width, last.height),
            as_grid(std::span(last.texture_room), last.width, last.height)};
}

// Motion blurs the texture.
i32 texture_limit_at(u8 motion_level) {
    constexpr u8 max_still_level = 8;
    constexpr i32 still_limit = 6000;
    constexpr double loss_per_log_level = 600;
    if (motion_level <= max_still_level) return still_limit;
    // The logarithm is natural: level 9 gives 4681, a step of over 1300 down from level 8, and
    // level 255 gives 2675.
    return trunc_to<i32>(still_limit -
                         loss_per_log_level * std::log(static_cast<double>(motion_level)));
}

// Needs the finished labels. Cells that the fill never reached are still unvisited and go to the
// rest.
void calculate_histograms_segm(const fsa_frame& frame, const fsa_segmentation& result,
                               fsa_segment_storage& storage) {
    oq_zeq_histogram& rest = storage.rest_histogram;
    oq_zeq_histogram& segment = storage.segment_histogram;
    for (oq_zeq_histogram* part : {&rest, &segment})
        init_histogram(*part, storage.width, storage.height);

    const std::span<const u8> weights = frame.cache->state->weights.coarse_room;
    for_each_corrected(result.small_grid.cells(), frame, gained_levels::fractional,
                       [&](size_t cell, rgb_levels levels) {
                           oq_zeq_histogram& part =
                               storage.label_room[cell] == segment_label::segment ? segment : rest;
                           // A cell of weight 3 adds 3 to one bin of each channel, so the counts
                           // are sums of weights, not of cells.
                           const u32 weight = weights[cell];
                           part.r[levels.r] += weight;
                           part.g[levels.g] += weight;
                           part.b[levels.b] += weight;
                           part.y[levels.y()] += weight;
                           part.r_count += weight;
                       });
    for (oq_zeq_histogram* part : {&rest, &segment})
        part->g_count = part->b_count = part->y_count = part->r_count;
}

// 1 from 58 to 60 percent, and 0 up to 29 and from 90.
float coverage_fitness(u8 rest_percent) {
    const float percent = rest_percent;
    // Keeps 0 out of the division. A rest of 40 percent gives 2 - 1.45 = 0.55, and one of 75 gives
    // 1 + 2 * (1 - 1.25) = 0.5.
    if (rest_percent == 0) return 0;
    if (rest_percent < 58) return std::max(2 - 58 / percent, 0.0f);
    if (rest_percent <= 60) return 1;
    return std::max(1 + 2 * (1 - percent * 0.016666668f), 0.0f);
}

// Puts the fitness into the filter in 16-bit fixed point (0.5 becomes 32768), and returns the raw
// fitness until the filter holds `depth` values. Each call changes the filter.
float smoothed_once_full(filter_state* filter, float fitness) {
    constexpr float one_q16 = 65536;
    filter_put_value(filter, trunc_to<i32>(fitness * one_q16));
    return filter->count == filter->depth ? from_fixed<16>(filter_value_or(filter, 0)) : fitness;
}

void summarise(fsa_region_summary& part, std::span<const float> fractions) {
    part.percentiles = find_percentiles(part.histogram->y, part.histogram->y_count, fractions);
    part.mean = mean_level(*part.histogram);
}

fsa_segmentation segment_frame(const fsa_frame& frame, u8 motion_level) {
    const fsa_state& fsa = *frame.cache->state;
    fsa_segment_storage& storage = frame.cache->storage.segments;
    fsa_segmentation result = reduce(frame, storage);
    auto& [labels, segment_cells] = result.labels;
    flood_fill(result.small_luma, {labels, result.af_texture}, last_of_other_slot(frame),
               texture_limit_at(motion_level));
    segment_cells = wrap_to<u32>(std::ranges::count(labels.cells(), segment_label::segment));

    calculate_histograms_segm(frame, result, storage);
    result.rest.histogram = &storage.rest_histogram;
    result.segment.histogram = &storage.segment_histogram;
    // An empty grid leaves the segment at 0 percent and the rest at 100, for which the fitness is
    // 0.
    if (!labels.empty())
        result.segment.percent = wrap_to<u8>(size_t{segment_cells} * 100 / labels.size());
    result.rest.percent = wrap_to<u8>(100 - result.segment.percent);

    result.coverage_weight =
        smoothed_once_full(fsa.segments_filter, coverage_fitness(result.rest.percent));
    // The smoothed weight decides, not this frame's own fitness.
    if (result.coverage_weight > 0) {
        const auto fractions = fsa_percentile_fractions(&fsa, percentile_list::frame);
        if (result.segment.percent > max_negligible_percent) summarise(result.segment, fractions);
        summarise(result.rest, fractions);
    }
    return result;
}

}  // namespace

const fsa_segmentation* fsa_analyze_frame_segments(const fsa_frame* frame) {
    const fsa_frame_exposure& exposure = fsa_exposure(frame);
    if (exposure.rgbs_grid == nullptr || exposure.af_grid == nullptr) return nullptr;
    const u8 motion_level = fsa_motion_level_estimate_diff_luminance(frame);
    // A second run for the same frame would overwrite the buffers behind views already handed out
    // and put its fitness into the filter again; hence the cache.
    return &cached_value(*frame, frame_mutex::segments, frame->cache->results.segmentation,
                         [&] { return segment_frame(*frame, motion_level); });
}

}  // namespace zeq
