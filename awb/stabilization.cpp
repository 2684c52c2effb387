/*
 * Keeps a timed history of white points in the state's filter and reads a steadier one back from
 * it. Each run of the stabilization adds one sample, either the frame's own estimate or, when that
 * is weak, the filtered value so far. The results are later overwritten from the same filter,
 * depending on the frame use and on where the frame's own white point came from. The previous mode
 * is only read here, to notice a change of mode.
 */
#include "awb/stabilization.h"

#include <algorithm>

#include "awb/state.h"
#include "util/numeric.h"

namespace zeq {
namespace {

constexpr u32 wp_channels = 2;

u32 window_us_for(const awb_params& params, oq_zeq_frame_use frame_use) {
    const auto in_us = [](double seconds) { return trunc_to<u32>(1e6 * seconds); };
    if (frame_use == oq_zeq_frame_use_preview) return in_us(params.window_preview);
    if (frame_use == oq_zeq_frame_use_video) return in_us(params.window_video);
    return in_us(params.window_other);
}

// A scene without grey says less about the light than a settled history does.
bool should_hold(const awb_state& state, oq_zeq_awb_mode mode, float support) {
    // An unknown support does not count as weak, so such an estimate is never held back.
    const bool weak = support < state.params.support_lux_gain && support != unknown_support;
    const bool settled =
        state.wp_filter != nullptr && i64{state.wp_filter->count} > state.params.hold_min_samples;
    return mode == oq_zeq_awb_mode_auto && weak && settled;
}

// By how far the newest samples lie from the filtered white point.
float distance_from_convergence(const awb_state& state, polygon_point filtered) {
    std::array<float, wp_channels> deviations{};
    filter_get_diff_f(state.wp_filter, std::array{filtered.x, filtered.y}, deviations);
    const float deviation = (deviations[0] + deviations[1]) * 0.5f;
    const awb_params& params = state.params;
    // From the upper limit on the answer is 1 without the fade, which also settles the case of two
    // equal limits.
    if (deviation >= params.convergence_high) return 1;
    return fade_in(deviation, params.convergence_low, params.convergence_high);
}

}  // namespace

filter_state_f* awb_create_wp_filter(const awb_params& params) {
    constexpr double max_frames_per_second = 34;
    const float longest_s =
        std::max({params.window_preview, params.window_video, params.window_other});
    // Sized so that the longest window still fits at the highest frame rate: 2 seconds at 34
    // frames make 68 samples.
    return filter_create_f(filter_type_timed_trimmed_mean,
                           trunc_to<u32>(max_frames_per_second * longest_s), {}, wp_channels);
}

void awb_put_wp(awb_state& state, polygon_point white, u64 timestamp_us, u32 window_us) {
    filter_put_data_f(state.wp_filter, std::array{white.x, white.y},
                      {timestamp_us, window_us, state.params.filter_min_count});
}

polygon_point awb_wp_stabilization(const fsa_frame& frame, awb_state& state,
                                   const oq_zeq_awb_input& input, awb_estimate estimate) {
    // Samples of another mode would pull the mean away, so a change of mode empties the history.
    // Holding is considered only while the mode stays the same, and the frame after a change
    // enters with its own estimate.
    if (state.last_mode != wrap_to<i32>(u32{input.mode})) {
        if (state.last_mode != no_previous_mode) filter_reset_f(state.wp_filter);
    } else if (should_hold(state, input.mode, estimate.support)) {
        estimate.white = awb_filtered_wp(state, estimate.white);
        // The sign tells a reader of the maker note that the white point was held.
        if (estimate.support > 0) estimate.support = -estimate.support;
    }
    add_note(state.mkn, note::awb_support, estimate.support);
    // A held white point is added as a new sample as well, under the time of this frame.
    awb_put_wp(state, estimate.white, frame.timestamp,
               window_us_for(state.params, input.frame_use));
    return estimate.white;
}

polygon_point awb_filtered_wp(const awb_state& state, polygon_point if_empty) {
    // Filled with the fallback first, which is what remains when the filter has nothing to give.
    std::array white{if_empty.x, if_empty.y};
    filter_get_data_f(state.wp_filter, white);
    return {white[0], white[1]};
}

void awb_get_stabilized_wp(const awb_state& state, oq_zeq_frame_use frame_use, awb_outcome outcome,
                           oq_zeq_awb_results& result) {
    // A still keeps what it found itself and turns to the history only when it found nothing.
    // Other frames take the filtered value unless theirs is merely the middle of the range.
    const bool keeps_own = frame_use == oq_zeq_frame_use_still
                               ? outcome != awb_outcome::none
                               : outcome == awb_outcome::range_middle;
    // The distance from convergence is left as it was, too.
    if (keeps_own) return;
    const polygon_point filtered = awb_filtered_wp(state, accurate_white(result));
    set_accurate_white(result, filtered);
    result.distance_from_convergence = distance_from_convergence(state, filtered);
}

}  // namespace zeq
