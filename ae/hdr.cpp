/*
 * Gives the slots of a multi-exposure plan their new totals. The luminances of exposure 0 are
 * first cut into one band per slot: two overlapping halves for an even count, then pairs that
 * close in from both ends. Each band is then measured by itself. Its highlights suggest a target,
 * which is bounded, adjusted for faces and filtered, and the proposal made from it is either
 * smoothed or adopted at once. The band plans live for one call, while last totals and segment
 * targets stay in `ae`, indexed by slot.
 */
#include "ae/hdr.h"

#include <algorithm>

#include "ae/convergence.h"
#include "ae/faces.h"
#include "ae/target.h"
#include "fsa/light.h"
#include "util/maker_note.h"

namespace zeq {
namespace {

// A value that a tuned fraction moves from `at_0` to `at_1`. The slope is their difference as it
// is used in between.
struct tuned_scale {
    float at_0;
    float slope;
    float at_1;

    // A 16-bit setting can stand for a fraction of almost 2, so everything from 1 on yields
    // exactly `at_1` and does not run past it. Halfway, `dark_floor` gives 0.16 + 0.05 * 0.5 =
    // 0.185.
    [[nodiscard]] float at(u16 fraction_q15) const {
        const float fraction = ae_fraction(fraction_q15);
        return fraction >= 1 ? at_1 : at_0 + slope * fraction;
    }
};

// By this factor each half of the scene reaches past the mean.
constexpr tuned_scale half_overlap{1.33f, -0.33000004f, 1};

// The range of a pair's targets, as fractions of the top bin.
constexpr tuned_scale dark_floor{0.16f, 0.049999997f, 0.21f};
constexpr tuned_scale dark_ceiling{0.25f, 0.050000012f, 0.3f};
// At a setting of 0, dark and bright bands share the range 0.16 to 0.25. Raising the settings
// lifts the dark bands' range and, through these negative slopes, lowers that of the bright ones.
constexpr tuned_scale bright_floor{0.16f, -0.08f, 0.08f};
constexpr tuned_scale bright_ceiling{0.25f, -0.120000005f, 0.13f};

// The pairs together cover at least so many levels from either end.
constexpr i32 min_dark_span = trunc_to<i32>(0.06f * ae_top_level);
// With a top level of 255 this comes to 79 levels, against 15 at the dark end.
constexpr i32 min_bright_span = trunc_to<i32>(0.31f * ae_top_level);

// `lo` and `hi` choose the samples, `fractions` bounds the result. With an odd count the entry of
// slot 0 keeps its defaults and is not read.
struct band_plan {
    i32 lo = 0;  // luminances of exposure 0, both inclusive
    i32 hi = 0;
    ae_level_range fractions;  // of the top bin, between which its target lies
};

// A mean of 100 with a split factor of 0 gives 0 to 133 and, with a top bin of 255, 75 to 255. At
// the full factor the overlap is 1 and the halves meet at the mean.
void lay_out_halves(const trec_ae_tuning& tuning, float mean, std::span<band_plan, 2> bands) {
    const float overlap = half_overlap.at(tuning.hdr_split_factor_q15);
    const ae_level_range fractions{ae_fraction(tuning.hdr_split_low_q15),
                                   ae_fraction(tuning.hdr_split_high_q15)};
    // The overlap can carry this edge out of the histogram, as 1.33 * 220 = 293 does. The other
    // half needs no such bound, because dividing by at least 1 cannot raise the mean.
    bands[0] = {0, std::min(round_to<i32>(overlap * mean), ae_top_bin), fractions};
    bands[1] = {round_to<i32>(mean / overlap), ae_top_bin, fractions};
}

// Dark and bright by turns.
void lay_out_pairs(const trec_ae_tuning& tuning, const fsa_frame* frame,
                   const percentile_bins& luma_percentiles, std::span<band_plan> bands) {
    const i32 pairs = saturate_to<i32>(bands.size() / 2);
    // Two exposures are served by the halves alone; leaving here also keeps `pairs` from dividing
    // by 0 below.
    if (pairs == 0) return;
    const auto level_at = [&](float fraction) -> i32 {
        return saturate_to<u8>(
            fsa_get_percentile(frame, percentile_list::frame, fraction, luma_percentiles));
    };
    const i32 shadows = level_at(ae_p10);
    const i32 highlights = level_at(ae_p95);
    // Two pairs with shadows at 40, highlights at 200 and a top bin of 255 give steps of 40 / 2 =
    // 20 and 79 / 2 = 39. The dark bands become 0 to 40 and 20 to 40, the bright ones 200 to 255
    // and 177 to 216.
    const i32 dark_step = std::max(min_dark_span, shadows) / pairs;
    const i32 bright_step = std::max(ae_top_bin - highlights, min_bright_span) / pairs;
    const ae_level_range dark{dark_floor.at(tuning.hdr_dark_bounds_q15),
                              dark_ceiling.at(tuning.hdr_dark_bounds_q15)};
    const ae_level_range bright{bright_floor.at(tuning.hdr_bright_bounds_q15),
                                bright_ceiling.at(tuning.hdr_bright_bounds_q15)};

    auto band = bands.begin();
    // The inner edges are stretched to the percentiles, so a dark band ends no lower than
    // `shadows` and a bright one starts no higher than `highlights`, however small the steps are.
    for (i32 pair = 0; pair < pairs; ++pair) {
        *band++ = {pair * dark_step, std::max((pair + 1) * dark_step, shadows), dark};
        *band++ = {std::min(ae_top_bin - (pair + 1) * bright_step, highlights),
                   ae_top_bin - pair * bright_step, bright};
    }
}

// The average at which the band's highlights land on their level.
i32 band_highlight_target(const trec_ae_tuning& tuning, const fsa_frame* frame,
                          const fsa_region_levels& band, u32 average) {
    const u32 target_mid = highlight_level(tuning);
    // Clipped samples push the reckoned highlight up and the target down. With a tenth clipped, a
    // level of 200 to aim at and a factor of 1.5, the boost is 30: a highlight at 170 counts as
    // 200, and an average of 60 stays 60 where it would have become 70.
    const u32 boost = round_to<u32>(clipped_share(band.histogram) * to_float(target_mid) *
                                    from_fixed<16>(tuning.saturation_boost_q16));
    const u32 highlight = std::max(
        boosted_highlight(frame, percentile_list::regions, tuning, band.y_percentiles, boost),
        boosted_highlight(frame, percentile_list::regions, tuning, band.rgb_percentiles, boost));
    return std::max(scaled_average(average, highlight, target_mid), 1);
}

ae_target_average calculate_segment_target_average(ae_state& ae, const ae_request& request,
                                                   const fsa_band_analysis& band,
                                                   const ae_level_range& fractions, u32 slot,
                                                   bool reset) {
    const trec_ae_tuning& tuning = ae_tuning_of(ae);
    const u32 average = average_level(band.levels.mean_luma);
    i32 target = band_highlight_target(tuning, request.frame, band.levels, average);
    // Stored before the range and the faces change it, so the note written at the end shows what
    // the highlights alone asked for.
    ae.target.segment_targets[slot] = saturate_to<u32>(target);
    target = clamp_target(
        target, target_range(fractions.low * ae_top_level, fractions.high * ae_top_level));

    if (ae_has_feature(ae, ae_feature_face_priority)) {
        const ae_level_range face_levels{tuned_level(tuning.face_target_low_q15),
                                         tuned_level(tuning.face_target_high_q15)};
        target = modify_target_average_for_faces(
            ae, request, {{band.levels.histogram, average}, face_levels, slot, &band}, target);
    }

    // The filter may only calm the exposure, never lead it further away than the new target.
    const i32 filtered = filter_target(ae, request, slot, target, reset);
    // With an average of 60 and a target of 90, a filtered 80 is used, being 20 away and not 30,
    // but a filtered 100 is dropped. The 64-bit difference keeps the unsigned average from
    // wrapping.
    const bool calmer = std::abs(i64{average} - filtered) <= std::abs(i64{average} - target);
    // The knees keep their defaults of 1, as a band's target sets no dark range of its own.
    return {.target = target, .smoothed_target = calmer ? filtered : target};
}

// The slot's new total; none when the frame cannot give its band.
std::optional<i32> measure_band(ae_state& ae, const ae_request& request, u32 slot,
                                const band_plan& plan) {
    const fsa_frame_exposure& own = fsa_exposure(request.frame, slot);
    // A slot that the frame does not hold, or holds without a grid, is measured on exposure 0. The
    // frame total below must come from the same source, or level and total would describe
    // different exposures.
    const u32 source = own.exposure != nullptr && own.rgbs_grid != nullptr ? slot : 0;
    const fsa_band_analysis* const band = fsa_analyze_frame_segment(
        request.frame, saturate_to<u8>(plan.lo), saturate_to<u8>(plan.hi), source);
    if (band == nullptr) return std::nullopt;

    // A slot beyond the previous results has no past of its own, so filter and smoothing are told
    // to start afresh.
    const bool new_slot = ae.results.exposure_count <= slot;
    const ae_measurement measurement{.level = average_level(band->levels.mean_luma),
                                     .frame_total = fsa_total_exposure_time(request.frame, source),
                                     .target = calculate_segment_target_average(
                                         ae, request, *band, plan.fractions, slot, new_slot)};

    ae_proposal proposal = propose_total(ae, slot, measurement);
    if (proposal.total == ae.totals.last_totals[slot]) proposal.outcome.converged = true;
    // A converged slot keeps the total its frame was taken with. A borrowed source is excluded,
    // since its total belongs to exposure 0 and would replace this slot's own.
    if (proposal.outcome.converged && source == slot) proposal.total = measurement.frame_total;
    record_proposal(ae, slot, proposal);

    if (request.stabilise)
        return update_and_stabilize_exposure(ae, *request.frame, slot, proposal.total, new_slot);
    jump_to_total(ae, slot, proposal.total);
    return proposal.total;
}

}  // namespace

void calculate_segmented_hdr_exposures(ae_state& ae, const ae_request& request,
                                       const fsa_histogram_analysis& analysis,
                                       ae_per_slot<i32>& targets) {
    const trec_ae_tuning& tuning = ae_tuning_of(ae);
    const u32 count = request.input.exposure_count;
    const bool has_halves = count % 2 == 0;

    ae_per_slot<band_plan> room;
    const std::span<band_plan> bands = std::span(room).first(count);
    // `measure_exposures` calls this with more than one exposure, so an even count has the two
    // entries that the halves take. What remains for the pairs is even in both cases.
    if (has_halves) lay_out_halves(tuning, analysis.raw_mean, bands.first<2>());
    lay_out_pairs(tuning, request.frame, analysis.raw_luma_percentiles,
                  bands.subspan(has_halves ? 2 : 1));

    // A band that cannot be measured leaves the slot's earlier target in place.
    for (u32 slot = has_halves ? 0 : 1; slot < count; ++slot)
        targets[slot] = measure_band(ae, request, slot, bands[slot]).value_or(targets[slot]);
    add_note(ae.mkn, note::ae_segment_targets, std::span(ae.target.segment_targets).first(count));
}

}  // namespace zeq
