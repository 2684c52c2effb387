// What the auto focus knows about each focus window, and the tallies over all of them.
//
// A focus value ("fv") is a window's response to one of the two sharpness filters. It is never
// negative, so the difference of two always fits 32 bits.
#pragma once

#include <array>
#include <span>

#include "af/frame_ring.h"
#include "af/window_mask.h"

namespace zeq {

inline constexpr u32 woi_history_depth = 7;
using woi_ring = frame_ring<i32, woi_history_depth>;

// In the order in which a window meets them as the lens passes its peak; rules compare them.
enum woi_phase : u8 {
    woi_no_evidence,  // also every window outside a search
    woi_rising_steeply,
    woi_rising,
    woi_near_peak,
    woi_at_peak,
    woi_falling,
    woi_phase_count,
};

enum woi_vote : i32 {
    vote_falling = -1,
    vote_undecided = 0,
    vote_rising = 1,
};

// How many windows changed by at least so much. Each user has its own thresholds, and not every
// user fills every class.
struct change_counts {
    i32 slight = 0;
    i32 small = 0;
    i32 medium = 0;
    i32 large = 0;
    i32 huge = 0;
};

// The classes that one window's change reaches.
struct change_tests {
    bool slight = true;
    bool small = true;
    bool medium = true;
    bool large = false;
    bool huge = false;
};

// Counts a window in every class up to the first that it fails.
inline void count_change(change_counts& counts, const change_tests& reaches) {
    if (!reaches.slight) return;
    ++counts.slight;
    if (!reaches.small) return;
    ++counts.small;
    if (!reaches.medium) return;
    ++counts.medium;
    if (!reaches.large) return;
    ++counts.large;
    if (reaches.huge) ++counts.huge;
}

// From 0, no contrast, to 5.
using contrast_counts = std::array<i32, 6>;

// ---- Per window

// The first cell with the most saturation and the first with the most light.
struct cell_extremes {
    i32 saturation_max = 0;
    i32 luma_at_saturation_max = 0;
    i32 luma_max = 0;
    i32 saturation_at_luma_max = 0;
    i32 fv_at_luma_max = 0;
};

struct cell_sums {
    i64 response_1 = 0;
    i64 response_2 = 0;
    i64 luma = 0;
    i64 saturation = 0;
    cell_extremes extremes;
};

struct af_statistics {
    cell_sums cells;
    i32 fv_1 = 0;
    i32 fv_2 = 0;
    i32 fv_normalized_1 = 0;  // at the previous frame's brightness
    i32 fv_normalized_2 = 0;
    i32 luma_sum = 0;
    i32 saturation_mean = 0;
    woi_ring fv_history_1;
    woi_ring fv_history_2;
    woi_ring luma_history;
};

// From the previous frame to this one. Without a change, rise and fall are both 1: neither is ever
// 0, and at least one is positive.
struct woi_change {
    i32 previous_fv_1 = 0;
    i32 previous_fv_2 = 0;
    i32 previous_luma_sum = 0;
    i32 luma_change = 0;
    i32 previous_luma_change = 0;
    i32 fv_rise_1 = 0;
    i32 fv_fall_1 = 0;
    i32 fv_rise_2 = 0;
    i32 fv_fall_2 = 0;
    i32 previous_fv_rise_1 = 0;
    i32 previous_fv_fall_1 = 0;
    i32 previous_fv_rise_2 = 0;
    i32 fv_rise_rel_1 = 0;  // in 1024ths of the focus value
    i32 fv_rise_rel_2 = 0;
    woi_vote direction_vote = vote_undecided;
    woi_vote previous_direction_vote = vote_undecided;
    i32 turn_accumulator = 0;  // rising frames less the others, while the lens goes to and fro
};

// The first filter gains on the second as the image sharpens, so their ratio tells how sharp a
// window is whatever its contrast.
struct woi_ratio {
    float fv_slope = 0;  // the ratio less that of a blurred window; at least 0.001 from 0
    float previous_fv_slope = 0;
    float fv_slope_change = 0;
    i32 extrapolated_peak_position = 0;
    i32 far_weight_base = 0;  // the way ahead to that position, at least a reference step
    float step_weight = 0;    // confidence in that position, 0 to 1
    float step_multiplier = 0;
    float step_attenuation = 0;
    u32 woi_state_history = 0;  // one bit for each phase of this pass
    woi_phase woi_state = woi_no_evidence;
    woi_phase previous_woi_state = woi_no_evidence;
    bool ratio_high_flag = false;   // very sharp
    bool woi_rise_flag = false;     // sharp
    bool woi_hold_flag = false;     // blurred or weak
    bool woi_reverse_flag = false;  // blurred or weak ever since the search began, and not turned
};

// The course of the focus values since the search began.
struct woi_course {
    i32 fv_high = 0;
    i32 fv_low = 0;
    i32 fv_low_2 = 0;
    i32 peak_fv = 0;  // the highest of this pass
    i32 peak_fv_2 = 0;
    i32 fall_peak_fv = 0;  // the highest that a fall followed
    i32 fv_base = 0;       // the largest gain over the lowest
    i32 fv_base_2 = 0;
    i32 fv_fall_depth = 0;  // the deepest fall below `peak_fv`
    i32 fv_drop = 0;        // how far `peak_fv` has climbed above `fall_peak_fv`
    i32 forward_fv_drop = 0;
    i32 forward_fv_fall_depth = 0;
    u8 sample_state = 0;  // 1, and one more for each climb back to `fall_peak_fv`
};

// Lens positions between which a peak lies.
struct peak_bounds {
    i32 low = 0;
    i32 high = 0;

    [[nodiscard]] i64 width() const { return i64{high} - low; }
    [[nodiscard]] bool is_below(const peak_bounds& other) const { return high < other.low; }
    [[nodiscard]] bool overlaps(const peak_bounds& other) const {
        return !is_below(other) && !other.is_below(*this);
    }
};

// Where the two filters peak.
struct woi_peaks {
    i32 peak_position = 0;
    i32 second_peak_position = 0;
    peak_bounds peak_interval;
    peak_bounds second_peak_interval;
};

// The parabola a·x² + b·x + c through the first filter's peak.
struct woi_peak_fit {
    double peak_fit_a = 0;
    double peak_fit_b = 0;
    double peak_fit_c = 0;
    bool peak_fit_valid = false;
};

// The window as it was when the focus was last accepted.
struct woi_reference {
    i32 reference_fv = 0;  // 0 when there is none
    i32 reference_luma = 0;
    float reference_fv_slope = 0;
};

struct woi_record {
    i32 index = 0;
    af_statistics stats;
    woi_change change;
    i32 fv_spread = 0;  // over the last four frames
    woi_ratio ratio;
    woi_course course;
    woi_peaks peaks;
    woi_peaks forward;  // as the forward pass left them
    woi_peak_fit fit;
    i32 saved_peak_position = 0;  // as they were at the local search's last turn
    i32 saved_second_peak_position = 0;
    woi_reference reference;
};

// ---- Over all windows

struct common_statistics_descriptors {
    change_counts luminance_change_counts;
    change_counts fv_increase_counts;
    change_counts fv_decrease_counts;
    change_counts previous_fv_increase_counts;
    change_counts previous_fv_decrease_counts;
    contrast_counts contrast_class_counts{};
    i32 fv_rise_rel_mean = 0;  // both means take in the previous frame's as one more window
    i32 fv_mean_1 = 0;
    i32 fv_percentile_30 = 0;
    i32 fv_percentile_87 = 0;
};

struct in_focus_ratio_descriptors {
    std::array<i32, woi_phase_count> woi_state_counts{};
    i32 peak_window_count = 0;            // sharp windows past their peak
    i32 peak_window_secondary_count = 0;  // the centre windows among them
    i32 peak_window_tertiary_count = 0;   // sharp windows still rising
    i32 rising_window_count = 0;
    i32 far_weight_reference = 0;  // the shortest `far_weight_base` of the confident windows
    float fv_slope_mean = 0;
    float fv_slope_min = 0;
    float fv_slope_max = 0;
    float in_focus_slope = 0;         // the mean `fv_slope_change`
    float in_focus_ratio = 0;         // how sharp the frame is, by the filter ratios
    float contrast_focus_change = 0;  // the same, by its contrast
};

struct search_state_descriptors {
    change_counts search_state_counts_1;  // by gain, `fv_base`
    change_counts search_state_counts_2;  // by depth, `fv_fall_depth`
    change_counts search_state_counts_3;  // by range, from `fv_low` to `fv_high`
    change_counts forward_near_depth_counts;
    contrast_counts valid_contrast_class_counts{};
};

// Tallies of one search frame over the windows that have a peak.
struct peak_counters {
    u16 peak_counter_a = 0;  // climbed well up to it
    u16 peak_counter_b = 0;  // levelled off beyond infinity
    u16 peak_counter_c = 0;  // like a, above the bottom row
    u16 peak_counter_e = 0;  // it lies within one and a half steps behind the lens
    u16 peak_counter_f = 0;  // within two and a half
    u16 peak_counter_g = 0;  // the reverse pass is back at the forward pass's peak
};

struct listed_peak {
    i32 position = 0;
    i32 woi = 0;
};

struct focus_peak_descriptors {
    window_mask peak_found_mask;
    window_mask second_peak_found_mask;
    window_mask peak_support_mask;  // clearly past its peak
    window_mask marked_peak_mask;   // fell with the very first step, so too early to interpolate
    window_mask listed_peak_mask;
    window_mask previous_listed_peak_mask;  // "previous" is the forward pass
    window_mask unreliable_peak_mask;
    window_mask reliable_peak_mask;
    window_mask previous_reliable_peak_mask;

    std::span<listed_peak> peak_list;  // from near to far
    u16 listed_peak_count = 0;         // a window can be listed twice, so it may exceed the list
    u16 peak_counter_d = 0;            // windows in `peak_found_mask`
    peak_counters counters;
    i32 marked_peak_count = 0;  // counts both filters

    i32 chosen_woi = no_woi;
    i32 saved_chosen_woi = no_woi;
    i32 lowest_peak_position = 0;
    i32 highest_peak_position = 0;
    i32 last_peak_position = 0;  // chosen before the last turn; 0 when there is none
};

// One idle frame against the accepted focus.
struct scene_difference {
    change_counts fv_rise_class_counts;
    change_counts fv_fall_class_counts;
    change_counts luma_change_class_counts;
    change_counts slope_change_class_counts;
    i32 brightest_woi = no_woi;  // by focus value
    u16 invalid_fall_count = 0;
    u16 rising_woi_count = 0;
    u16 luma_stable_count = 0;
    u16 fv_stable_count = 0;
};

struct idle_descriptors {
    scene_difference difference;
    u32 reference_lux = 0;  // at acceptance, or at suspension
    u8 max_motion = 0;      // since the last search began
};

}  // namespace zeq
