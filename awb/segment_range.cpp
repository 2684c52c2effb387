/*
 * Turns illuminance, an initial white point and a requested colour temperature range into a short
 * run of white map segments. Each limit becomes a segment range first, and
 * `awb_intersect_cct_segment_ranges` then merges two at a time, with the binding one winning where
 * they disagree. `awb_allowed_segments` drives this once per frame, since without a requested
 * range it also feeds the filter that smooths the ends over time. Intermediate ranges may stick
 * out of the map or be empty; the clamp at the end settles both.
 */
#include "awb/segment_range.h"

#include <algorithm>

#include "awb/state.h"
#include "util/numeric.h"

namespace zeq {
namespace {

// Signed, since the differences that it is compared with are often negative.
i32 as_width(u32 segments) {
    // Saturating at 65535 also leaves headroom for sums such as `lo + window - 1`.
    return saturate_to<u16>(segments);
}

i32 default_segment(const awb_state& state) {
    return awb_cct_to_segment(state.white_map, state.params.default_cct);
}

// Exactly neutral white stands for "no estimate", so the comparison is deliberately without a
// tolerance.
bool is_estimate(polygon_point initial_wp) {
    return initial_wp.x != neutral_white.x || initial_wp.y != neutral_white.y;
}

bool is_narrow(const awb_state& state, awb_segment_range range) {
    // Compares the distance of the ends, so with a width of 4 the four segments {3, 6} still count
    // as narrow and {3, 7} do not.
    return range.hi - range.lo < as_width(state.params.range_min_width);
}

// The default segment keeps its relative place in the range.
awb_segment_range narrowed_to_window(const awb_state& state, awb_segment_range range) {
    const i32 window = as_width(state.params.range_window);
    if (range.hi - range.lo < window) return range;
    const i32 anchor = default_segment(state);
    if (range.lo >= anchor) return {range.lo, range.lo + window - 1};
    if (range.hi <= anchor) return {range.hi - window + 1, range.hi};

    // For {2, 11}, a window of 4 and the default at 6, the scale is 0.4. The 5 segments up to the
    // default shrink to 2, which gives {5, 8}.
    const float scale = to_float(window) / to_float(range.hi - range.lo + 1);
    const i32 up_to_anchor = trunc_to<i32>(scale * to_float(anchor - range.lo + 1) + 0.5f);
    return {anchor - up_to_anchor + 1, anchor - up_to_anchor + window};
}

// A white point that is not fully trusted is drawn a little towards the default.
awb_segment_range window_around(const awb_state& state, polygon_point initial_wp) {
    constexpr float pull_of_default = 0.1f;
    const awb_white_map& map = state.white_map;
    const i32 window = as_width(state.params.range_window);
    const i32 segment = awb_sensor_rgb_to_cct_segment(map, initial_wp).segment;
    const i32 start = std::min(std::max(segment - window / 2, 0), map.last_segment() + 1 - window);

    // At a trust of 1 the window stays put, at 0 it starts at the default segment. With a trust of
    // 0.5, a start of 10 and the default at 16, the pull is 0.05 and (5 + 0.8) / 0.55 rounds to
    // 11.
    const float trust = awb_max_init_wp_weight(state.method_results);
    const float pull = (1 - trust) * pull_of_default;
    const float weighted = trust * to_float(start) + pull * to_float(default_segment(state));
    const i32 first = trunc_to<i32>(weighted / (trust + pull) + 0.5f);
    return {first, first + window - 1};
}

awb_segment_range smoothed(filter_state* filter, awb_segment_range range) {
    std::array ends{range.lo, range.hi};
    // Put before get, so that the current range already counts in the smoothed one.
    filter_put_data(filter, ends);
    filter_get_data(filter, ends);
    return {ends[0], ends[1]};
}

}  // namespace

awb_segment_range awb_reduce_cct_lux(const awb_state& state, i32 lux) {
    const awb_tables& tables = state.tables;
    // Without a table, illuminance rules nothing out and the whole map is allowed.
    if (tables.lux_cct_lux.empty()) return {0, state.white_map.last_segment()};
    const auto segment_by = [&](std::span<const i32> ccts) {
        return awb_cct_to_segment(state.white_map,
                                  linear_interpolate_i(tables.lux_cct_lux, ccts, lux));
    };
    return {segment_by(tables.lux_cct_min), segment_by(tables.lux_cct_max)};
}

awb_segment_range awb_reduce_cct(const awb_state& state, i32 lux, polygon_point initial_wp) {
    const awb_segment_range by_lux = awb_reduce_cct_lux(state, lux);
    if (is_narrow(state, by_lux) || !is_estimate(initial_wp)) return by_lux;
    return awb_intersect_cct_segment_ranges(state, by_lux, window_around(state, initial_wp));
}

awb_segment_range awb_intersect_cct_segment_ranges(const awb_state& state,
                                                   awb_segment_range binding,
                                                   awb_segment_range wanted) {
    const i32 min_width = as_width(state.params.range_min_width);
    // `wanted` starts close to the upper end of `binding` or beyond it, so the top of `binding` is
    // used: {2, 8} and {6, 9} with a width of 4 give {5, 8}. The next case mirrors this at the
    // lower end.
    if (is_narrow(state, {wanted.lo, binding.hi}))
        return {std::max(binding.lo, binding.hi - min_width + 1), binding.hi};
    if (is_narrow(state, {binding.lo, wanted.hi}))
        return {binding.lo, std::min(binding.hi, binding.lo + min_width - 1)};
    return narrowed_to_window(state,
                              {std::max(binding.lo, wanted.lo), std::min(binding.hi, wanted.hi)});
}

awb_segment_range awb_allowed_segments(awb_state& state, oq_zeq_cct_range cct_range, i32 lux,
                                       polygon_point initial_wp) {
    const awb_white_map& map = state.white_map;
    awb_segment_range range = awb_reduce_cct(state, lux, initial_wp);
    if (is_set(cct_range)) {
        const awb_segment_range requested{awb_cct_to_segment(map, cct_range.min_cct),
                                          awb_cct_to_segment(map, cct_range.max_cct)};
        // The requested range binds, so the estimate can choose a place within it but not leave
        // it. It also bypasses the filter and takes effect at once.
        range = awb_intersect_cct_segment_ranges(state, requested, range);
    } else {
        // Intersecting the range with itself has one effect here: it cuts it to a window near the
        // default.
        if (!is_estimate(initial_wp) && !is_narrow(state, range))
            range = awb_intersect_cct_segment_ranges(state, range, range);
        range = smoothed(state.cct_range_filter, range);
    }
    // A tuned width of 0 can push an end off the map.
    const i32 lo = std::clamp(range.lo, 0, map.last_segment());
    // Clamping against `lo` keeps the range from being empty: {5, 4} becomes {5, 5}.
    return {lo, std::clamp(range.hi, lo, map.last_segment())};
}

}  // namespace zeq
