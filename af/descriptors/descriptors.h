// The analyses that turn focus values into descriptors. `position` is the frame's lens position.
#pragma once

#include <optional>

#include "af/state.h"

namespace zeq {

// ---- Shared measures

// A value that goes from `start` to `end` as a focus value climbs between two contrast levels.
struct contrast_ramp {
    i32 af_contrast_levels::*from;
    i32 af_contrast_levels::*to;
    float start;
    float end;
    float fall = start - end;
};

inline float ramp_value(const af_state& af, const contrast_ramp& ramp, i32 fv) {
    const i32 from = af.tuned.contrast_levels.*ramp.from;
    const i32 to = af.tuned.contrast_levels.*ramp.to;
    const float share = fv <= from ? 0 : fv >= to ? 1 : to_float(fv - from) / to_float(to - from);
    return std::clamp(ramp.start - share * ramp.fall, std::min(ramp.start, ramp.end),
                      std::max(ramp.start, ramp.end));
}

// The slope at which a window counts as fully sharp when its rise or fall is judged.
inline constexpr contrast_ramp full_slope_ramp{&af_contrast_levels::c4, &af_contrast_levels::c8,
                                               0.5f, 0.4f};

// Noise moves a dark level more than a bright one. Thresholds are widened by a factor that falls
// from about 32 at black to 1, along the arctangent of the level.
inline constexpr float noise_level_scale = 0.05f;

inline float noise_factor_at_angle(double angle, double gain = 20) {
    constexpr double right_angle = 1.57079;
    return to_float((right_angle - angle) * gain + 1);
}

inline double noise_angle(float level) {
    return std::atan(double{noise_level_scale * level});
}

inline float noise_factor(float level) {
    return noise_factor_at_angle(noise_angle(level));
}

// ---- Every frame (normalization.cpp, common.cpp, ratio.cpp)

// False when the frame repeats the previous one's focus values.
bool verify_statistics(const af_state& af);

// Takes out of the focus values what a change of light or exposure did to them.
void normalize_focus_values(af_state& af);

void calculate_common_statistics_descriptors(af_state& af);

void calculate_in_focus_ratio_descriptors(af_state& af, i32 position);

// Sums the windows' ratios and contrast up into two measures of how sharp the frame is.
void estimate_next_focus_change(const common_statistics_descriptors& common,
                                in_focus_ratio_descriptors& ratio, i32 c12);

// Classes the scene by its windows' contrast. `oq_status_bad_argument`, with the class unchanged,
// when they have not all been counted.
oq_status set_scene_contrast(af_state& af);

// ---- Every search frame (search_state.cpp, peak.cpp, peak_counts.cpp)

void calculate_luminance_change_num(af_state& af, const woi_record& woi);

void calculate_search_state_statistics_descriptors(af_state& af, woi_record& woi, i32 position);

// The vertex of the parabola through a filter's last three samples, when the middle one is the
// highest and the lens moved steadily; otherwise `default_position`. `fit` may be null.
i32 calculate_peak_lens_position(af_state& af, const woi_record& woi, const woi_ring& fv_history,
                                 i32 default_position, woi_peak_fit* fit);

void calculate_focus_peak_descriptors(af_state& af, woi_record& woi, i32 position);

// Enters a valid window, whose peaks are up to date, in the frame's tallies and the peak list.
void count_valid_woi(af_state& af, const woi_record& woi, i32 position);

// ---- Which windows to believe (reliability.cpp); false when the window was dropped or is in doubt

bool analyze_woi_reliability_peak_independent(af_state& af, const woi_record& woi, i32 position);
bool analyze_woi_reliability_peak_dependent(af_state& af, const woi_record& woi, i32 position);

// Drops a window whose peak has moved between the two passes.
bool analyze_woi_reliability_criterion_c(af_state& af, const woi_record& woi);

void set_woi_to_invalid(af_state& af, const woi_record& woi);

// ---- The peak list (peak_list.cpp)

// Lists the window's peak if it is convincing. The nearest listed peak is the chosen one.
bool find_true_peaks(af_state& af, const woi_record& woi);

// The window's best-founded peak of either pass. Unless this pass listed it, it must be in `mask`.
std::optional<i32> is_valid_peak(const af_state& af, const window_mask& mask,
                                 const woi_record& woi);

// The mean of the valid peaks around a window. Without any it counts a miss and answers one above
// `default_position`.
i32 find_nearest_neighbor_peak(const af_state& af, const window_mask& mask, const woi_record& woi,
                               i32 default_position, i32& misses);

// The nearest of the extrapolated peaks in `mask`, at least 0.
i32 find_closest_extrapolated_lens_position(const af_state& af, const window_mask& mask);

}  // namespace zeq
