/*
 * Counts the cells of an exposure's RGBS grid into raw, colour-corrected and weighted histograms,
 * and derives percentiles and means from them. A full analysis normally fills all three in one
 * pass. A request for the weighted histogram alone takes a cheaper path and sets
 * `weighted_histogram_done`; an analysis that follows sees the flag, leaves those bins alone and
 * counts the other two. Both entry points work under the frame's `histograms` mutex, which guards
 * that flag and the shared storage. Results point into the storage of the exposure, so they hold
 * no bins of their own.
 */
#include "fsa/histograms.h"

#include <numeric>

#include "fsa/bins.h"
#include "fsa/cache.h"
#include "fsa/correction.h"
#include "fsa/light.h"
#include "util/maker_note.h"

namespace zeq {
namespace {

// The plain and the weighted histogram always hit the same bin, so one addition serves both: the
// count is the low half of a bin, and the weight the high half.
struct paired_bins {
    // The count cannot carry into the weight: each cell adds 1 to the low half, and two 16-bit
    // sides give at most 65535 x 65535 = 4294836225 cells, below 2^32.
    std::array<u64, fsa_bin_count> bins{};

    // Two cells of weights 3 and 5 in one bin leave 8 in the high half and 2 in the low half. A
    // cell of weight 0 still counts as a cell.
    static u64 sample(u8 weight) { return u64{weight} << 32 | 1; }

    // Assigns every bin instead of adding, so the arrays it writes to need no clearing.
    void split(u32* counts, u32* weights) const {
        for (size_t bin = 0; bin < fsa_bin_count; ++bin) {
            counts[bin] = wrap_to<u32>(bins[bin]);
            weights[bin] = wrap_to<u32>(bins[bin] >> 32);
        }
    }
};

// Sets the totals, and fills `combined` with the sum of the three colours.
void complete(oq_zeq_histogram& histogram, u32* combined, u32& combined_count) {
    // One channel is enough for the total, because each cell puts the same amount into every
    // channel: 1, or its weight in the weighted histogram.
    const u32 total = std::reduce(histogram.r, histogram.r + fsa_bin_count);
    histogram.r_count = histogram.g_count = histogram.b_count = total;
    histogram.y_count = histogram.luma_count = total;
    // Must follow the plain totals: for the raw histogram `combined_count` is `raw.y_count`, which
    // was just set to `total`. With 100 cells it ends at 300, matching the three colours summed in
    // `y`.
    combined_count = 3 * total;
    for (size_t bin = 0; bin < fsa_bin_count; ++bin)
        combined[bin] = histogram.r[bin] + histogram.g[bin] + histogram.b[bin];
}

// Counts the levels of a cell as they come from the grid.
auto raw_counter(oq_zeq_histogram& raw) {
    // Adds to what is there, so the raw bins must be cleared beforehand. The counter refers to
    // `raw` and must not outlive it.
    return [&raw](rgb_levels levels) {
        ++raw.r[levels.r];
        ++raw.g[levels.g];
        ++raw.b[levels.b];
    };
}

// `luma` is the luminance grid's in all three.
void count_all(const fsa_frame& frame, std::span<const oq_zeq_rgbs_cell> cells,
               std::span<const u8> luminance, std::span<const u8> weights,
               fsa_exposure_storage& storage) {
    oq_zeq_histogram& raw = storage.raw_histogram;
    oq_zeq_histogram& cc = storage.cc_histogram;
    oq_zeq_histogram& weighted = storage.weighted_histogram;

    paired_bins r;
    paired_bins g;
    paired_bins b;
    paired_bins y;
    paired_bins luma;
    const auto count_raw = raw_counter(raw);
    const auto count_corrected = [&](size_t cell, rgb_levels levels) {
        // `weights` is read by cell index, so it must be laid out for this very grid; the intake
        // resizes the weights to the grid for that reason.
        const u64 sample = paired_bins::sample(weights[cell]);
        r.bins[levels.r] += sample;
        g.bins[levels.g] += sample;
        b.bins[levels.b] += sample;
        y.bins[levels.y()] += sample;
        luma.bins[luminance[cell]] += sample;
    };
    // One walk over the grid feeds both counters. All three counting functions use the same
    // `gained_levels` mode, so the weighted colour bins do not depend on which request came first.
    for_each_corrected(cells, frame, gained_levels::fractional, count_raw, count_corrected);

    r.split(cc.r, weighted.r);
    g.split(cc.g, weighted.g);
    b.split(cc.b, weighted.b);
    y.split(cc.y, weighted.y);
    luma.split(cc.luma, weighted.luma);
    // Raw and corrected `luma` both count the luminance grid, so a copy does. `raw.y` is filled
    // later, by `complete`.
    std::copy_n(cc.luma, fsa_bin_count, raw.luma);
}

// The raw and the colour-corrected histogram alone, for an exposure whose weighted one stands.
void count_unweighted(const fsa_frame& frame, std::span<const oq_zeq_rgbs_cell> cells,
                      std::span<const u8> luminance, fsa_exposure_storage& storage) {
    // Unlike in `count_all`, both histograms are incremented in place and have to be cleared by
    // the caller.
    oq_zeq_histogram& raw = storage.raw_histogram;
    oq_zeq_histogram& cc = storage.cc_histogram;
    const auto count_raw = raw_counter(raw);
    const auto count_corrected = [&](size_t cell, rgb_levels levels) {
        ++cc.r[levels.r];
        ++cc.g[levels.g];
        ++cc.b[levels.b];
        ++cc.y[levels.y()];
        ++cc.luma[luminance[cell]];
    };
    for_each_corrected(cells, frame, gained_levels::fractional, count_raw, count_corrected);
    std::copy_n(cc.luma, fsa_bin_count, raw.luma);
}

// The weighted histogram alone, with the luminance of each cell taken straight from it.
void count_weighted(const fsa_frame& frame, std::span<const oq_zeq_rgbs_cell> cells,
                    std::span<const u8> weights, oq_zeq_histogram& weighted) {
    const auto count_corrected = [&](size_t cell, rgb_levels levels) {
        const u32 weight = weights[cell];
        weighted.r[levels.r] += weight;
        weighted.g[levels.g] += weight;
        weighted.b[levels.b] += weight;
        weighted.y[levels.y()] += weight;
        // Computing the luminance here spares this path the request for the luminance grid.
        weighted.luma[rgbs_luminance(cells[cell])] += weight;
    };
    for_each_corrected(cells, frame, gained_levels::fractional, count_corrected);
}

// Needs the totals that `complete` sets, since every percentile is looked up against the count of
// its own array.
fsa_histogram_analysis analyze_histograms(const fsa_exposure_storage& storage,
                                          std::span<const float> fractions) {
    const oq_zeq_histogram& raw = storage.raw_histogram;
    const oq_zeq_histogram& cc = storage.cc_histogram;
    const oq_zeq_histogram& weighted = storage.weighted_histogram;
    const float r_mean = mean_bin(raw.r);
    const float g_mean = mean_bin(raw.g);
    const float b_mean = mean_bin(raw.b);
    return {
        .raw_histogram = &raw,
        .raw_r_percentiles = find_percentiles(raw.r, raw.r_count, fractions),
        .raw_g_percentiles = find_percentiles(raw.g, raw.g_count, fractions),
        .raw_b_percentiles = find_percentiles(raw.b, raw.b_count, fractions),
        .raw_rgb_percentiles = find_percentiles(raw.y, raw.y_count, fractions),
        .raw_luma_percentiles = find_percentiles(raw.luma, raw.luma_count, fractions),
        .raw_r_mean = r_mean,
        .raw_g_mean = g_mean,
        .raw_b_mean = b_mean,
        .raw_mean = mean_level(r_mean, g_mean, b_mean),
        .raw_bin_count = raw.bin_count,

        .cc_histogram = &cc,
        .cc_y_percentiles = find_percentiles(cc.y, cc.y_count, fractions),
        .cc_rgb_percentiles = find_percentiles(cc.rgb, cc.rgb_count, fractions),
        .cc_mean = mean_level(cc),
        .cc_bin_count = cc.bin_count,

        .weighted_histogram = &weighted,
        .weighted_y_percentiles = find_percentiles(weighted.y, weighted.y_count, fractions),
        .weighted_rgb_percentiles = find_percentiles(weighted.rgb, weighted.rgb_count, fractions),
        .weighted_mean = mean_level(weighted),
        .weighted_bin_count = weighted.bin_count,
    };
}

// Sets its totals and sums, and gives it to the maker note.
void complete_weighted(const fsa_state& fsa, oq_zeq_histogram& weighted) {
    // The sums come first, because the second note takes the `rgb` bins. Callers get here only
    // while `weighted_histogram_done` is false, so an exposure is noted once per frame.
    complete(weighted, weighted.rgb, weighted.rgb_count);
    add_note(fsa.mkn, note::histogram_y, fsa_bins(weighted.y));
    add_note(fsa.mkn, note::weighted_histogram_rgb, fsa_bins(weighted.rgb));
}

}  // namespace

const fsa_histogram_analysis* fsa_analyze_frame(const fsa_frame* frame, u32 exposure_index) {
    // Also empty for a null frame or an exposure without a grid, so `frame->cache` and the index
    // can be used below. It is requested before the histogram mutex is taken.
    const grid_view<const u8> luminance = fsa_get_luminance_grid(frame, exposure_index);
    if (luminance.empty()) return nullptr;

    fsa_frame_cache& cache = *frame->cache;
    fsa_exposure_cache& entry = cache.exposures[exposure_index];
    const auto analyze = [&] {
        const fsa_state& fsa = *cache.state;
        fsa_exposure_storage& storage = cache.storage.exposures[exposure_index];
        const std::span<const oq_zeq_rgbs_cell> cells =
            fsa_rgbs_cells(frame, exposure_index).cells();
        oq_zeq_histogram& raw = storage.raw_histogram;
        oq_zeq_histogram& cc = storage.cc_histogram;
        oq_zeq_histogram& weighted = storage.weighted_histogram;
        init_histogram(raw, luminance.width, luminance.height);
        // The weighted bins were already handed out and noted. Counting them again would change a
        // histogram that callers may be reading.
        if (entry.weighted_histogram_done) {
            init_histogram(cc, luminance.width, luminance.height);
            count_unweighted(*frame, cells, luminance.cells(), storage);
        } else {
            // The count sets every bin of these two.
            for (oq_zeq_histogram* histogram : {&cc, &weighted})
                init_histogram_keeping_bins(*histogram, {0, 0, luminance.width, luminance.height});
            count_all(*frame, cells, luminance.cells(), fsa.weights.room, storage);
            complete_weighted(fsa, weighted);
            // Set once the bins are complete: from now on `fsa_weighted_histogram` returns them as
            // they are, and the intake no longer stores the caller's histogram over them.
            entry.weighted_histogram_done = true;
        }
        // The raw sum goes to `y`, which no counter has filled; the corrected one goes to `rgb`,
        // as its `y` already holds the cells' averages.
        complete(raw, raw.y, raw.y_count);
        complete(cc, cc.rgb, cc.rgb_count);
        return analyze_histograms(storage, fsa_percentile_fractions(&fsa, percentile_list::frame));
    };
    return &cached_value(*frame, frame_mutex::histograms, entry.histograms, analyze);
}

const oq_zeq_histogram* fsa_weighted_histogram(const fsa_frame* frame, u32 exposure_index) {
    const grid_view<const oq_zeq_rgbs_cell> grid = fsa_rgbs_cells(frame, exposure_index);
    if (grid.empty()) return nullptr;

    fsa_frame_cache& cache = *frame->cache;
    oq_zeq_histogram& weighted = cache.storage.exposures[exposure_index].weighted_histogram;
    // Shares its mutex and flag with the full analysis, so after either one this only returns the
    // address.
    once_per_frame(mutex_of(*frame, frame_mutex::histograms),
                   cache.exposures[exposure_index].weighted_histogram_done, [&] {
                       const fsa_state& fsa = *cache.state;
                       init_histogram(weighted, grid.width, grid.height);
                       count_weighted(*frame, grid.cells(), fsa.weights.room, weighted);
                       complete_weighted(fsa, weighted);
                   });
    return &weighted;
}

}  // namespace zeq
