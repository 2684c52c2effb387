// From a frame's histogram and light level to its black level, white level and contrast strength.
#include <algorithm>
#include <cmath>

#include "fsa/fsa.h"
#include "gbce/state.h"
#include "util/maker_note.h"

namespace zeq {
namespace {

struct frame_measures {
    gbce_percentiles<i32> bins{};  // 1 to 255
    i32 spread_q10 = 0;            // light over shadow
    i32 mid_q10 = 0;               // median over shadow
    i32 peak_q10 = 0;              // peak over light

    // A frame without exposure parameters counts as dark.
    i32 lux = 10;
    i32 analog_gain = 1;  // only for the maker note
};

// `to.low` up to `from.low`, `to.high` from `from.high` on, and 64 steps in between.
i32 interpolate(i32 value, gbce_range from, gbce_range to) {
    constexpr int step_bits = 6;
    constexpr i32 steps = 1 << step_bits;
    // These two returns also guard the division: past them `from.high` is greater than `from.low`.
    // For 1500 in 1000 to 2000, `step` is 500 * 64 / 1000 = 32, which is halfway, so an output
    // range of 0 to 10 gives 5.
    if (value >= from.high) return to.high;
    if (value <= from.low) return to.low;
    const i32 step = (value - from.low) * steps / (from.high - from.low);
    return (to.low * steps + (to.high - to.low) * step) >> step_bits;
}

// Reads the fractions that `register_fractions` entered in the same percentile list when the state
// was created. The results are listed by position, so their order must follow the members of
// `gbce_percentiles`.
gbce_percentiles<i32> read_bins(const fsa_frame& frame, const fsa_histogram_analysis& histograms,
                                const gbce_percentiles<float>& fractions) {
    const auto bin_at = [&](float fraction) -> i32 {
        return saturate_to<u8>(fsa_get_percentile(&frame, percentile_list::frame, fraction,
                                                  histograms.weighted_rgb_percentiles));
    };
    return {bin_at(fractions.black), bin_at(fractions.shadow),    bin_at(fractions.median),
            bin_at(fractions.light), bin_at(fractions.highlight), bin_at(fractions.upper_highlight),
            bin_at(fractions.peak)};
}

// Shadow and light are divisors here, which is why the bins must start at 1. A light bin of 150
// over a shadow bin of 50 gives 150 * 1024 / 50 = 3072, or 3.0 in Q10.
frame_measures measure(const fsa_frame& frame, const gbce_percentiles<i32>& bins) {
    frame_measures measures{.bins = bins,
                            .spread_q10 = bins.light * gbce_unity / bins.shadow,
                            .mid_q10 = bins.median * gbce_unity / bins.shadow,
                            .peak_q10 = bins.peak * gbce_unity / bins.light};
    if (const oq_zeq_exposure_parameters* exposure = fsa_exposure(&frame).exposure) {
        measures.lux = fsa_lux_level_estimate(&frame);
        measures.analog_gain = trunc_to<i32>(exposure->analog_gain + 0.5f);
    }
    return measures;
}

// Where the median lies close to the shadows, cutting off the darkest levels would cost the
// subject.
i32 black_level(const frame_measures& measures, const gbce_tuning& tuning) {
    // With a black bin of 12 and an offset of 4 the cut is at most 8. It falls to 0 as the median
    // nears the shadow, and `black_max` limits it in the end.
    const i32 darkest = std::max(measures.bins.black - tuning.black_offset, 0);
    return std::min(interpolate(measures.mid_q10, tuning.black_ratio, {0, darkest}),
                    tuning.black_max);
}

// A caller who asks for a darker picture must not have it stretched back.
i32 yield_to_ev_shift(i32 white, float ev_shift, float ev_offset) {
    constexpr float min_ev_shift = -10;
    // No shift, a brightening one and one below -10 all leave the white level alone.
    const bool darkens = ev_shift >= min_ev_shift && ev_shift < 0;
    if (!darkens) return white;
    // A higher white level stretches less. With no offset, a shift of -1 doubles a white of 100 to
    // 200 before the cap.
    return std::min(trunc_to<i32>(to_float(white) * std::exp2(-(ev_offset + ev_shift))),
                    gbce_level_range);
}

// Starts between the two highlight bins, nearer the upper one the further the peak lies above the
// light bin, and adds a margin that depends on the spread.
i32 white_level(const frame_measures& measures, const gbce_tuning& tuning, float ev_shift) {
    const i32 highlight = interpolate(measures.peak_q10, tuning.highlight_ratio,
                                      {measures.bins.highlight, measures.bins.upper_highlight});
    const i32 measured = highlight + interpolate(measures.spread_q10, tuning.white_margin_ratio,
                                                 tuning.white_margin);
    if (measured >= gbce_level_range) return gbce_level_range;

    // Stretching a dark scene would amplify its noise.
    const i32 white = interpolate(measures.lux, tuning.white_lux, {gbce_level_range, measured});
    // The minimum comes last, so neither the measurement nor the shift can push the white level
    // below it.
    return std::max(tuning.white_min, yield_to_ev_shift(white, ev_shift, tuning.ev_offset));
}

// Positive for a bright scene with a wide spread, negative in the dark.
i32 contrast_strength(const frame_measures& measures, const gbce_tuning& tuning) {
    constexpr i32 top_bin = fsa_bin_count - 1;
    // Scales the spread as if the peak bin were moved to the top bin. With a `top_bin` of 255, a
    // spread of 3072 and a peak of 204 give 3840.
    const i32 contrast_q10 = measures.spread_q10 * top_bin / measures.bins.peak;
    const i32 by_light = interpolate(measures.lux, tuning.contrast_lux, {0, gbce_unity});
    const i32 by_spread = interpolate(contrast_q10, tuning.contrast_ratio, {0, gbce_unity});
    // Both factors are Q10, so the product needs one shift back: 512 and 512 give 256. It takes
    // both light and spread to get a boost.
    const i32 boost = rounded_from_q10(by_light * by_spread);
    // The sign later picks the curve in `mix_for`. The dark branch runs only when the boost rounds
    // to 0, so the two never add up.
    return boost != 0 ? boost : interpolate(measures.lux, tuning.dark_lux, {-gbce_unity, 0});
}

void add_analysis_note(const gbce_state& state, const frame_measures& measures) {
    const gbce_percentiles<i32>& bins = measures.bins;
    add_note(state.mkn, note::gbce_analysis,
             std::array{state.latest.black, state.latest.white, state.latest.contrast, bins.peak,
                        bins.upper_highlight, bins.highlight, bins.light, bins.median, bins.shadow,
                        bins.black, measures.spread_q10, measures.mid_q10, measures.peak_q10,
                        measures.lux, measures.analog_gain});
}

}  // namespace

oq_status gbce_run(const fsa_frame* frame, const oq_zeq_gbce_input* input, gbce_state& state) {
    if (frame == nullptr) return oq_status_bad_argument;
    // Both failures must return before `state` is touched, so that a bad frame leaves the history
    // as it was.
    const fsa_histogram_analysis* const histograms = fsa_analyze_frame(frame);
    if (histograms == nullptr) return oq_status_missing_data;

    const gbce_tuning& tuning = mode_for(state.modes, input).tuning;
    const float ev_shift = input != nullptr ? input->ev_shift : 0;
    const frame_measures measures =
        measure(*frame, read_bins(*frame, *histograms, tuning.fractions));
    // From here `latest` holds levels again, replacing any table indices that `gbce_apply` left
    // there.
    state.latest = {.black = black_level(measures, tuning),
                    .white = white_level(measures, tuning, ev_shift),
                    .contrast = contrast_strength(measures, tuning)};

    // The filter gets this frame's raw values. `gbce_apply` reads its levels back from the filter
    // and not from `latest`, so a frame that skipped this step would have no effect on the tables.
    filter_put_data(state.filter, sample_of(state.latest),
                    {.timestamp_us = frame->timestamp,
                     .window_us = tuning.filter_window_us,
                     .min_count = tuning.filter_min_count});
    add_analysis_note(state, measures);
    return oq_status_ok;
}

}  // namespace zeq
