/*
 * Lists the cells of a frame that pass the clipping, darkness and colour tests, and derives the
 * sums and weights that go with them. `awb_compute_chromaticities` has the grids and limits
 * gathered into one `candidate_scan`, which `scan_for` gives to the AVX2 scan or to a plain loop
 * specialised by how sharpness is added. Both paths write the lists and histograms straight into
 * `state.candidates` and return the rest as `collected`. They mirror each other, so a change to
 * the test, the arithmetic or the order in one needs the same in the other. `awb_take_candidates`
 * has to provide the storage first.
 */
#include "awb/candidates.h"

#include <algorithm>

#include "awb/candidate_scan_avx2.h"
#include "awb/distance_weight.h"
#include "awb/state.h"
#include "fsa/state.h"

namespace zeq {
namespace {

// Caps the threshold however high the gain: a cell with a green level of 33 or more is never
// rejected as dark.
constexpr i32 max_dark_threshold = 32;

// Entry 0 stays 0 rather than dividing by zero; no accepted cell has a green level of 0. The AVX2
// scan also forms 1 / green first and then multiplies, so the products round alike.
constexpr std::array<float, 256> div_lut = [] {
    std::array<float, 256> reciprocals{};
    for (size_t level = 1; level < reciprocals.size(); ++level)
        reciprocals[level] = 1 / to_float(level);
    return reciprocals;
}();

struct candidate_test {
    awb_candidate_bounds bounds;
    i32 max_saturation;
    i32 dark_threshold;

    // Compares ratios without dividing, by scaling the Q10 limits with green. With green 100 and a
    // minimum of 512 the limit is 51200: red 50 gives 50 << 10 = 51200 and fails, since the limits
    // are exclusive, while red 51 gives 52224 and passes.
    [[nodiscard]] bool accepts(awb_channels<u8> level, u8 saturation) const {
        const auto lies_between = [&](u32 value, i32 min_q10, i32 max_q10) {
            const u32 value_q10 = value << 10;
            return wrap_to<u32>(min_q10) * level.g < value_q10 &&
                   value_q10 < wrap_to<u32>(max_q10) * level.g;
        };
        return saturation <= max_saturation && level.g > dark_threshold &&
               lies_between(level.r, bounds.min_r_per_g_q10, bounds.max_r_per_g_q10) &&
               lies_between(level.b, bounds.min_b_per_g_q10, bounds.max_b_per_g_q10);
    }
};

struct sharpness_sums {
    awb_channels<double> power_sum;
    // The AVX2 scan adds this up in float and in grid order too; another type or order would round
    // differently.
    float response_sum = 0;
};

// How a candidate's sharpness adds to the sums, by `power_order`. Each is its own loop, so that the
// sums stay in registers where nothing is called.
struct without_sharpness {
    // `row_responses` is null when this is chosen, so nothing may be read through it.
    static void add(sharpness_sums& /*sums*/, awb_channels<u8> /*level*/,
                    const i32* /*row_responses*/, i32 /*x*/) {}
};

// The same values as a conversion, which costs more instructions in the loops than a look-up.
template <class Value>
constexpr std::array<Value, 256> level_as = [] {
    std::array<Value, 256> values{};
    for (size_t level = 0; level < values.size(); ++level)
        values[level] = static_cast<Value>(level);
    return values;
}();

template <class Power>
struct with_sharpness {
    Power power;

    // `row_responses` is the row of the sharpness grid, which exists whenever this is chosen.
    void add(sharpness_sums& sums, awb_channels<u8> level, const i32* row_responses, i32 x) const {
        const i32* const response = row_responses + x;
        // A level of 8 bits times a 32-bit response is exact in a double, so rounding can start
        // only in the power. Level 200 with response 30 gives 6000, and squared 36,000,000.
        const auto powered = [&](u8 value) { return power(level_as<double>[value] * *response); };
        sums.power_sum.r += powered(level.r);
        sums.power_sum.g += powered(level.g);
        sums.power_sum.b += powered(level.b);
        // The bare response, without level or power: its mean over the candidates becomes the
        // high-order weight.
        sums.response_sum += to_float(*response);
    }
};

// Lets `with_sharpness{squared}` deduce the lambda's type from the initialiser.
template <class Power>
with_sharpness(Power) -> with_sharpness<Power>;

constexpr auto squared = [](double value) { return value * value; };

// Where the levels are counted while the candidates are listed. Their sums come from the histograms
// afterwards, which keeps the loop short of registers.
struct level_counts {
    // Spans, so a copy of this struct still counts in the same bins; only the brightest cell is
    // separate in each copy.
    awb_channels<std::span<u32>> histogram;
    awb_channels<u32> brightest;
    u32 brightest_total = 0;  // the first of the brightest counts

    void add(awb_channels<u8> level) {
        ++histogram.r[level.r];
        ++histogram.g[level.g];
        ++histogram.b[level.b];
        const u32 total = u32{level.r} + level.g + level.b;
        // Strictly greater, so the earliest of equals stays: after (90, 100, 80) with total 270, a
        // later (100, 100, 70) changes nothing.
        if (total > brightest_total) [[unlikely]] {
            brightest = {level.r, level.g, level.b};
            brightest_total = total;
        }
    }
};

// Wraps as the sum of the levels themselves would.
i32 sum_of_levels(std::span<const u32> histogram) {
    // Three cells at level 10 and two at level 20 give 30 + 40 = 70. The loop reads 256 bins, so
    // the histogram must have at least that many.
    u32 sum = 0;
    for (u32 level = 0; level < div_lut.size(); ++level) sum += level * histogram[level];
    return wrap_to<i32>(sum);
}

struct candidate_scan {
    grid_view<const oq_zeq_rgbs_cell> grid;
    grid_view<const i32> sharpness;  // of the same size, or empty
    oq_coordinate_rect area;
    candidate_test test;
};

struct collected {
    size_t count = 0;
    level_counts counts;
    sharpness_sums sharpness;
};

// Lists the candidates in the order of the grid, and counts their levels. The sums are kept apart
// from the lists, so that they can stay in registers.
template <class Sharpness>
collected collect_candidates(const candidate_scan& scan, const Sharpness& sharpness,
                             awb_candidates& candidates) {
    const std::span<polygon_point> cells = candidates.chromaticity_cells;
    const std::span<u32> levels = candidates.levels;
    collected result{.count = 0,
                     .counts = {.histogram = candidates.histogram, .brightest = {}},
                     .sharpness = {}};
    size_t count = 0;
    level_counts counts = result.counts;
    sharpness_sums sums;
    for (i32 y = scan.area.top; y < scan.area.bottom; ++y) {
        const oq_zeq_rgbs_cell* const row = &scan.grid(0, y);
        // A null row stands for absent sharpness, as an empty view has no element to take the
        // address of.
        const i32* const responses =
            scan.sharpness.data != nullptr ? &scan.sharpness(0, y) : nullptr;
        for (i32 x = scan.area.left; x < scan.area.right; ++x) {
            const oq_zeq_rgbs_cell& cell = row[x];
            const awb_channels<u8> level = levels_of(cell);
            if (!scan.test.accepts(level, cell.saturation)) continue;

            // Red 50 and blue 80 over green 100 are listed as about (0.5, 0.8), tagged with the
            // bits of 100.0f.
            cells[count] = {level_as<float>[level.r] * div_lut[level.g],
                            level_as<float>[level.b] * div_lut[level.g],
                            std::bit_cast<u32>(level_as<float>[level.g])};
            // The index advances only here, after both lists have used it, so entry i of each
            // describes the same cell.
            levels[count++] = packed(level);
            counts.add(level);
            sharpness.add(sums, level, responses, x);
        }
    }
    result.count = count;
    result.counts = counts;
    result.sharpness = sums;
    return result;
}

// The same scan with AVX2, eight cells at a time, without sharpness or with its squares. It writes
// each listed cell as three floats, the tag being the green level's bits.
collected collect_candidates_with_avx2(const candidate_scan& scan, awb_candidates& candidates) {
    // The scan works on raw bytes and floats, so the casts below hold only while both records have
    // exactly these sizes.
    static_assert(sizeof(polygon_point) == 3 * sizeof(float));
    static_assert(sizeof(oq_zeq_rgbs_cell) == 5);
    const awb_candidate_bounds& bounds = scan.test.bounds;
    // The scan finds row y at y * `row_cells`, so the grid's width also serves as its stride.
    const awb_scan_inputs in{.cells = reinterpret_cast<const u8*>(scan.grid.data),
                             .responses = scan.sharpness.data,
                             .row_cells = wrap_to<size_t>(scan.grid.width),
                             .left = scan.area.left,
                             .top = scan.area.top,
                             .right = scan.area.right,
                             .bottom = scan.area.bottom,
                             .min_r_per_g_q10 = bounds.min_r_per_g_q10,
                             .max_r_per_g_q10 = bounds.max_r_per_g_q10,
                             .min_b_per_g_q10 = bounds.min_b_per_g_q10,
                             .max_b_per_g_q10 = bounds.max_b_per_g_q10,
                             .max_saturation = scan.test.max_saturation,
                             .dark_threshold = scan.test.dark_threshold};
    const awb_scan_outputs out{
        .chromaticities = reinterpret_cast<float*>(candidates.chromaticity_cells.data()),
        .levels = candidates.levels.data(),
        .histograms = {candidates.histogram.r.data(), candidates.histogram.g.data(),
                       candidates.histogram.b.data()}};
    const awb_scan_sums sums = awb_scan_candidates_avx2(in, out);
    return {.count = sums.count,
            .counts = {.histogram = candidates.histogram,
                       .brightest = {sums.brightest[0], sums.brightest[1], sums.brightest[2]},
                       .brightest_total = sums.brightest_total},
            .sharpness = {.power_sum = {sums.power_sum[0], sums.power_sum[1], sums.power_sum[2]},
                          .response_sum = sums.response_sum}};
}

// The AVX2 scan where `isa` allows it and it knows the power; else the plain loop for the power.
collected scan_for(const candidate_scan& scan, u8 power_order, wide_isa isa,
                   awb_candidates& candidates) {
    const bool has_sharpness = scan.sharpness.data != nullptr;
    // Without sharpness the power is never applied, so any `power_order` will do; with it, the
    // AVX2 scan can only square.
    if (isa >= wide_isa::avx2 && (!has_sharpness || power_order == 2))
        return collect_candidates_with_avx2(scan, candidates);
    if (!has_sharpness) return collect_candidates(scan, without_sharpness{}, candidates);
    if (power_order == 2) return collect_candidates(scan, with_sharpness{squared}, candidates);
    const auto power = [power_order](double value) { return std::pow(value, power_order); };
    return collect_candidates(scan, with_sharpness{power}, candidates);
}

sharpness_sums collect_candidates(const fsa_frame& frame, awb_state& state, wide_isa isa) {
    const awb_params& params = state.params;
    awb_candidates& candidates = state.candidates;
    const grid_view<const oq_zeq_rgbs_cell> grid = fsa_rgbs_cells(&frame);
    const candidate_scan scan{
        grid,
        awb_sharpness(frame),
        awb_cropped_area(grid, params),
        {state.white_map.bounds, params.max_saturation,
         std::clamp(awb_dark_threshold(frame, params), 0, max_dark_threshold)}};

    // Both scans count on from what the bins hold, so counts left by an earlier frame would be
    // added in.
    for (const std::span<u32> bins :
         {candidates.histogram.r, candidates.histogram.g, candidates.histogram.b})
        std::ranges::fill(bins, 0);
    const collected found = scan_for(scan, params.power_order, isa, candidates);
    const size_t count = found.count;
    const level_counts& counts = found.counts;

    // Clears the levels from the count to the end of its batch, and nothing when the count is
    // already a whole number of batches. The rounded length fits because `awb_take_candidates`
    // rounds the room up by the same batch size.
    std::ranges::fill(candidates.levels.first(round_up(count, awb_batch_cells)).subspan(count), 0);
    candidates.chromaticity_cell_count = saturate_to<i32>(count);
    candidates.sums.sum = {sum_of_levels(counts.histogram.r), sum_of_levels(counts.histogram.g),
                           sum_of_levels(counts.histogram.b)};
    candidates.sums.brightest = {wrap_to<i32>(counts.brightest.r), wrap_to<i32>(counts.brightest.g),
                                 wrap_to<i32>(counts.brightest.b)};
    return found.sharpness;
}

}  // namespace

awb_candidates awb_take_candidates(block_carver& block, u64 max_cells, u32 histogram_size) {
    // Every cell may turn out a candidate, and the last batch must be whole even then.
    const u64 room = round_up(max_cells, awb_batch_cells);
    awb_candidates candidates;
    candidates.chromaticity_cells = block.take<polygon_point>(room);
    candidates.levels = block.take<u32>(room);
    // Indexed directly by 8-bit levels, so `histogram_size` has to be at least 256.
    candidates.histogram = {block.take<u32>(histogram_size), block.take<u32>(histogram_size),
                            block.take<u32>(histogram_size)};
    candidates.hull_storage =
        take_convex_polygon(block, max_cells, with_edges::no, hull_mode::fast);
    return candidates;
}

void awb_compute_chromaticities(const fsa_frame& frame, awb_state& state) {
    awb_candidates& candidates = state.candidates;
    // Reset before the early return, so that a frame without a grid does not keep the previous
    // frame's candidates.
    candidates.chromaticity_cell_count = 0;
    if (fsa_rgbs_cells(&frame).empty()) return;

    // The one place of the white balance that asks which wide files the processor may run.
    const wide_isa isa = fsa_state_of(&frame)->allowed_isa;
    const sharpness_sums sharpness = collect_candidates(frame, state, isa);
    // Gets only the state, not the frame, so the candidates have to be collected into it first.
    const awb_distance_sums distance = awb_dist_gw_accumulate(state, isa);
    candidates.sums.dist_sum = distance.dist_sum;
    candidates.sums.power_sum = sharpness.power_sum;

    // Zero when nothing was accepted, hence the tests on the green sums before each division.
    const float count = to_float(candidates.count());
    state.method_results.distance_weighted.weight =
        distance.dist_sum.g > 0 ? distance.weight_sum / count : distance.weight_sum;
    // The mean response: 10, 20 and 30 over three candidates give 20. Without sharpness both sums
    // stay 0, and so does the weight.
    state.method_results.high_order.weight =
        sharpness.power_sum.g > 0 ? sharpness.response_sum / count : sharpness.response_sum;
}

const polygon* awb_chromaticity_hull(awb_candidates& candidates) {
    // Only the counted cells are passed, as those beyond are stale.
    return create_convex_polygon(candidates.chromaticity_cells.first(candidates.count()),
                                 with_edges::no, &candidates.hull_storage, hull_mode::fast);
}

float awb_analog_gain(const fsa_frame& frame) {
    const oq_zeq_exposure_parameters* const exposure = fsa_exposure(&frame).exposure;
    return exposure != nullptr ? exposure->analog_gain : 1;
}

i32 awb_dark_threshold(const fsa_frame& frame, const awb_params& params) {
    // The 0.5 turns truncation into rounding for positive sums: level 4, gain 2 and factor 1.3
    // make 6.6, which becomes 7.1 and then 7. The result is not limited here; the scan clamps it
    // itself.
    return trunc_to<i32>(params.dark_level + 0.5f +
                         awb_analog_gain(frame) * params.dark_level_gain);
}

oq_coordinate_rect awb_cropped_area(grid_view<const oq_zeq_rgbs_cell> grid,
                                    const awb_params& params) {
    const i32 left = saturate_to<i32>(params.crop_left);
    const i32 top = saturate_to<i32>(params.crop_top);
    // Margins that overlap give an empty area: with width 64, left 40 and right 30, the right edge
    // would be 34 and is raised to 40.
    return {left, top, std::max(left, grid.width - saturate_to<i32>(params.crop_right)),
            std::max(top, grid.height - saturate_to<i32>(params.crop_bottom))};
}

grid_view<const i32> awb_sharpness(const fsa_frame& frame) {
    const grid_view<const i32> responses = fsa_af_responses(&frame).filter_response_1;
    // The scans use one cell index for both grids, so responses of another size are dropped and
    // the frame counts as having no sharpness.
    return same_size(responses, fsa_rgbs_cells(&frame)) ? responses : grid_view<const i32>{};
}

}  // namespace zeq
