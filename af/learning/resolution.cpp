// Per sensor mode: the filter ratio of a blurred window and the focus value of a featureless one.
// Both are low percentiles of all the windows ever seen.
#include "af/learning/learning.h"

namespace zeq {
namespace {

// The last bin is open-ended: add_entry also puts everything beyond the range here.
constexpr u16 last_bin = learning_histogram::bin_count - 1;

// A ratio bin is one percent of the default ratio wide, and the first starts at it.
constexpr double first_bin_ratio = 1.2464;
// The two factors are reciprocals, one for turning a bin into a ratio and one for the way back,
// and have to change together.
constexpr double ratio_per_bin = 0.012464;
constexpr float bins_per_ratio = 80.231064f;

// The unit is an eighth of the reference contrast, so that contrast starts out at bin 8: 800 gives
// a unit of 100. A reference below 8 gives a unit of 0, with which no focus values are collected.
resolution_parameters initial_parameters(const af_state& af) {
    constexpr float unit_per_min_contrast = 0.125f;
    const u32 min_contrast = af.tuned.reference_min_contrast;
    return {.learned_filter_ratio = default_filter_ratio,
            .learned_min_contrast = min_contrast,
            .fv_histogram_unit = trunc_to<u32>(to_float(min_contrast) * unit_per_min_contrast),
            .woi_cell_count = saturate_to<i16>(cells_per_woi(af.layout))};
}

size_t register_resolution(af_state& af, const af_grid_geometry& geometry) {
    calibration_data& data = af.learning.data;
    // Once all 16 slots are taken, a further mode uses the last one, whose geometry, histograms
    // and parameters stay as they are.
    if (data.resolution_count == max_resolutions) return max_resolutions - 1;  // they share it
    const size_t slot = data.resolution_count++;
    resolution_data& mode = data.resolution_list[slot];
    mode.geometry = geometry;
    mode.ratio_histogram.min_bin = learning_histogram::bin_count;
    mode.fv_histogram.min_bin = learning_histogram::bin_count;
    af.learning.parameters.resolutions[slot] = initial_parameters(af);
    return slot;
}

void add_entry(learning_histogram& histogram, i64 bin) {
    const auto index = wrap_to<u16>(std::clamp<i64>(bin, 0, last_bin));
    ++histogram.bins[index];
    ++histogram.count;
    histogram.min_bin = std::min(histogram.min_bin, index);
}

void add_focus_calibration_data(const af_state& af, resolution_data& data,
                                const resolution_parameters& learnt) {
    for (const woi_record& woi : af.wois) {
        if (is_saturated(af, woi)) continue;
        const i32 fv = woi.stats.fv_1;
        if (fv > af.tuned.contrast_levels.c2) {
            // Moves the slope from the learnt ratio to the default one, where the bins begin. A
            // slope of 0.1 lands in bin 8 while the learnt ratio is still the default, and in bin
            // 12 once it is 1.3.
            const float above_default =
                woi.ratio.fv_slope - default_filter_ratio + learnt.learned_filter_ratio;
            add_entry(data.ratio_histogram, trunc_to<i32>(above_default * bins_per_ratio));
        }
        if (fv > 0 && learnt.fv_histogram_unit != 0)
            add_entry(data.fv_histogram, wrap_to<u32>(fv) / learnt.fv_histogram_unit);
    }
}

// Towards a target `distance` away; slow while the histogram is young.
double learning_step(double distance, u32 entries) {
    // The share of the distance covered grows with the logarithm of the entries: none at 1 entry,
    // about 3.5 percent at 1000. The cap at the full distance rules out overshooting. Callers
    // ensure that there are entries, as the logarithm of 0 has no finite value.
    constexpr double rate = 0.005f;
    const double size = std::abs(distance);
    return std::copysign(std::min(rate * size * std::log(entries), size), distance);
}

void learn_filter_ratio(const learning_histogram& histogram, float& learned_filter_ratio) {
    constexpr float blurred_fraction = 0.05f;
    const u16 bin = find_histogram_n_percent_min_ind(histogram, blurred_fraction);
    // Bin 5 gives 5 * 0.012464 + 1.2464 = 1.30872. Bin 0 gives the default, so the target never
    // lies below it.
    const float target = to_float(bin * ratio_per_bin + first_bin_ratio);
    learned_filter_ratio = to_float(learned_filter_ratio +
                                    learning_step(target - learned_filter_ratio, histogram.count));
}

void learn_min_contrast(const learning_histogram& histogram, resolution_parameters& learnt) {
    constexpr float featureless_fraction = 0.025f;
    const u16 bin = find_histogram_n_percent_min_ind(histogram, featureless_fraction);
    // Bin 0 counts as bin 1, which keeps the target from falling to zero.
    const double target = std::max<u16>(bin, 1) * static_cast<double>(learnt.fv_histogram_unit);
    const double step = learning_step(target - learnt.learned_min_contrast, histogram.count);
    // Steps below one are cut to nothing, so the value rests once it is close: with 1000 entries a
    // distance of 20 gives 0.69 and no move.
    learnt.learned_min_contrast =
        saturate_to<u32>(learnt.learned_min_contrast + trunc_to<i64>(step));
}

// Keeps the low percentile clear of both ends of the histogram, which starts again after a change.
void adapt_bin_width(learning_histogram& histogram, u32& unit) {
    constexpr u32 from_1024_entries = 0x0FFFFC00;
    if ((histogram.count & from_1024_entries) == 0) return;
    const auto exceeds = [&](u64 entries, float share) {
        return to_float(entries) > to_float(histogram.count) * share;
    };
    const auto& bins = histogram.bins;
    // A thirtieth is the share of one bin if entries were spread evenly. With 3000 entries, more
    // than 100 in bin 0 make the bins too wide.
    const bool too_wide = exceeds(bins[0], 1.0f / 30) || exceeds(u64{bins[0]} + bins[1], 2.0f / 30);
    const bool too_narrow =
        exceeds(bins[last_bin], 0.65f) || exceeds(u64{bins[last_bin - 1]} + bins[last_bin], 0.75f);
    if (!too_wide && !too_narrow) return;
    // If both tests hold, narrowing wins. A unit of 100 becomes 80 or 125, and the old counts are
    // dropped because they were taken in the old unit; learned_min_contrast stays.
    unit = trunc_to<u32>(to_float(unit) * (too_wide ? 0.8f : 1.25f));
    histogram = {.min_bin = learning_histogram::bin_count};
}

}  // namespace

std::optional<size_t> find_matching_resolution(const af_grid_geometry& geometry,
                                               const calibration_data& data) {
    for (size_t slot = 0; slot < data.resolution_count; ++slot) {
        if (data.resolution_list[slot].geometry == geometry) return slot;
    }
    return std::nullopt;
}

void select_resolution(af_state& af, const af_grid_geometry& geometry) {
    const std::optional<size_t> known = find_matching_resolution(geometry, af.learning.data);
    af.learning.resolution_index = known ? *known : register_resolution(af, geometry);

    // The list of modes may have been restored without their parameters.
    resolution_parameters& learnt =
        af.learning.parameters.resolutions[af.learning.resolution_index];
    // A registered mode has a positive cell count, so zero marks parameters that were never set.
    if (learnt.woi_cell_count <= 0) learnt = initial_parameters(af);
}

// Needs a mode chosen by select_resolution. A mode registered with 200 cells per window and now
// using 100 gets a factor of 2.
float focus_value_scale(const af_state& af) {
    const af_learning& learning = af.learning;
    return to_float(learning.parameters.resolutions[learning.resolution_index].woi_cell_count) /
           to_float(cells_per_woi(af.layout));
}

// With 100 entries, a fraction of 0.05 and bins 8, 20, 3, bin 0 passes the wanted 5 but not its
// neighbour's 20, so the answer is bin 1 with a sum of 28. If no bin qualifies, the last one is
// returned.
u16 find_histogram_n_percent_min_ind(const learning_histogram& histogram, float fraction) {
    const auto wanted = trunc_to<u32>(to_float(histogram.count) * fraction);
    u32 sum = 0;
    u16 bin = histogram.min_bin;
    for (; bin < last_bin; ++bin) {
        sum += histogram.bins[bin];
        if (sum > wrap_to<u16>(histogram.bins[bin + 1u]) && sum > wanted) break;
    }
    return bin;
}

void learn_resolution(af_state& af) {
    resolution_data& data = af.learning.data.resolution_list[af.learning.resolution_index];
    resolution_parameters& learnt =
        af.learning.parameters.resolutions[af.learning.resolution_index];
    add_focus_calibration_data(af, data, learnt);
    if (data.ratio_histogram.count != 0)
        learn_filter_ratio(data.ratio_histogram, learnt.learned_filter_ratio);
    if (data.fv_histogram.count != 0) {
        // Learning comes before the width changes, since the bin found must be multiplied by the
        // unit it was counted in, and a histogram just emptied has no percentile.
        learn_min_contrast(data.fv_histogram, learnt);
        adapt_bin_width(data.fv_histogram, learnt.fv_histogram_unit);
    }
}

}  // namespace zeq
