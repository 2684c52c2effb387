/*
 * Runs one estimation from the frame's statistics to new table weights. The flat-field confidence
 * steers it: at 0 only the blocks are used, at full confidence only the whole frame, and in
 * between both feed the final weights. Each stage leaves its results in the shared state for the
 * next, so their order matters.
 */
#include "pa/estimation/lse.h"

#include <algorithm>

#include "fsa/histograms.h"
#include "pa/estimation/candidates.h"
#include "pa/estimation/color_measure.h"
#include "pa/estimation/unshading.h"
#include "pa/estimation/weights.h"

namespace zeq {
namespace {

constexpr u32 filter_window_us = 1500000;
constexpr u32 filter_min_samples = 3;

// A frame is flat when its focus response is much the same everywhere. Empty when it is too dark to
// tell, or some cell has no response.
std::optional<i32> measure_flatness(const fsa_frame* frame) {
    constexpr float dark_level = 20;
    constexpr float flat_ratio = 3.8f;
    constexpr float textured_ratio = 4.8f;  // one more, so the ramp between them needs no scaling

    const fsa_histogram_analysis* const analysis = fsa_analyze_frame(frame);
    const grid_view<const i32> responses = fsa_af_responses(frame).filter_response_1;
    if (analysis == nullptr || analysis->cc_mean <= dark_level || responses.empty())
        return std::nullopt;
    // The weakest response becomes the divisor, so zero or less has to be turned away first.
    const auto [weakest, strongest] = std::ranges::minmax(responses.cells());
    if (weakest <= 0) return std::nullopt;

    const float ratio = to_float(strongest) / to_float(weakest);
    if (ratio >= textured_ratio) return 0;
    if (ratio <= flat_ratio) return full_ff_confidence;
    // A ratio of 4.3 lies halfway down the ramp: 0.5 * 255 is truncated to 127.
    return trunc_to<i32>((textured_ratio - ratio) * full_ff_confidence);
}

u16 flat_field_confidence(lse_state& lse, const fsa_frame* frame, filter_timing timing) {
    const std::optional<i32> flatness = measure_flatness(frame);
    // A frame that can't be judged counts as not flat and adds no sample to the filter.
    if (!flatness) return 0;
    filter_put_value(lse.confidence_filter, *flatness, timing);
    return wrap_to<u16>(filter_value_or(lse.confidence_filter, *flatness));
}

}  // namespace

oq_status calculate_lse(lse_state& lse, const lse_input& input, std::span<u16> weights) {
    const grid_view<const oq_zeq_rgbs_cell> cells = fsa_rgbs_cells(input.frame);
    if (input.cmc.general == nullptr || cells.empty()) return oq_status_bad_argument;
    // Only an empty crop is filled in here; after that it changes through `save_lse_state`.
    if (lse.saved_crop.empty()) lse.saved_crop = input.crop;

    const filter_timing timing{input.frame->timestamp, filter_window_us, filter_min_samples};
    const u16 ff_confidence = flat_field_confidence(lse, input.frame, timing);
    const u16 candidate_count =
        analyze_cct_estimate_cd(lse, input.cmc.lsc_sections, input.cct, ff_confidence, weights);
    if (ff_confidence == 0 && candidate_count == 0) return oq_status_not_ready;

    if (!unshade_statistics(lse, input.cmc, input.applied_tables, cells))
        return oq_status_not_ready;
    create_hue_histograms_cd(lse, ff_confidence);

    // At full confidence the blocks were not measured, so their weights are skipped.
    if (ff_confidence < full_ff_confidence && !calculate_block_weights(lse, timing))
        return oq_status_not_ready;
    if (ff_confidence > 0) calculate_ff_weights(lse.hue_spread, lse.frame_weights);
    // The earlier stages only read `weights`, so each early return above leaves the caller's
    // values intact.
    return calculate_lse_weights_cd(lse, weights, ff_confidence);
}

// The pending flag makes the next estimation resample the applied table. The new crop reaches the
// candidate tables only when they are next resampled, which happens on a change of grid size.
void save_lse_state(lse_state& lse, const lsc_crop_rect& crop) {
    lse.table_update_pending = true;
    lse.saved_crop = crop;
}

}  // namespace zeq
