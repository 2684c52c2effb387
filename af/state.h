// Everything the auto focus keeps between frames, and the questions that all its stages ask of it.
#pragma once

#include <oq_mkn.h>
#include <oq_zeq_af.h>

#include "af/descriptors/records.h"
#include "af/learning/records.h"
#include "af/parameters.h"

namespace zeq {

// Light levels, lux.
inline constexpr u32 min_lux_level_self_calibration = 50;
inline constexpr u32 min_lux_level_very_low_light = 80;
inline constexpr u32 min_lux_level_low_light_reduce_af_video_range = 120;
inline constexpr u32 min_lux_level_low_light = 300;
inline constexpr u32 min_lux_level_bright_light = 1800;

// Motion levels, on the frame analysis's scale up to 100.
inline constexpr i32 slight_motion_level = 14;
inline constexpr i32 clear_motion_level = 37;
inline constexpr i32 strong_motion_level = 75;

// Changes of the exposure from one frame to the next, as shares of it.
inline constexpr float min_exposure_time_diff_multiplier_low = 0.018f;
inline constexpr float min_exposure_time_diff_multiplier_high = 0.024f;
inline constexpr float max_exposure_time_diff_multiplier_low = 0.08f;
inline constexpr float max_exposure_time_diff_multiplier_high = 0.12f;

struct focus_request {
    oq_zeq_focus_mode focus_mode = oq_zeq_focus_mode_auto;
    oq_zeq_focus_range focus_range = oq_zeq_focus_range_normal;
    oq_zeq_af_metering_mode focus_metering_mode = oq_zeq_af_metering_mode_auto;
    oq_zeq_frame_use frame_use = oq_zeq_frame_use_continuous;
    oq_zeq_frame_use previous_frame_use = oq_zeq_frame_use_continuous;  // the last but still
    oq_zeq_manual_focus_parameters manual{5000, 0, 0, oq_zeq_manual_focus_action_none};
};

struct still_focus_request {
    u8 still_iteration_count = 0;
    bool still_request_done = false;
    bool saturation_check_inhibit = false;  // the assist light has been used; it causes highlights
};

struct focus_area {
    oq_zeq_focus_window focus_window{};
    oq_zeq_focus_window saved_focus_window{};  // what a new window is compared with
    bool focus_window_changed = true;
    bool woi_setup_pending = true;
    bool user_window_active = false;
    bool face_window_active = false;
};

// Where the windows lie on the AF grid: on equal blocks of cells, several blocks to a window.
struct woi_layout {
    i32 grid_width = 0;  // of the AF grid that this was made for
    i32 grid_height = 0;
    i32 woi_first_column = 0;  // in cells
    i32 woi_first_row = 0;
    i32 woi_cell_width = 0;  // of one block
    i32 woi_cell_height = 0;
    i32 woi_columns = 0;  // in blocks
    i32 woi_rows = 0;
    i32 woi_column_step = 0;  // blocks in a window
    bool narrow_grid = false;
};

inline i64 cells_per_woi(const woi_layout& layout) {
    return i64{layout.woi_cell_width} * layout.woi_cell_height * layout.woi_column_step;
}

enum class brightness_trend : u8 { steady, darker, brighter };

struct focus_scene {
    frame_ring<u32, 4> lux_history;
    frame_ring<i8, 2> motion_history;
    frame_ring<i32, 5> ae_convergence_history;  // thousandths
    frame_ring<i32, 5> exposure_history;
    i32 exposure_change = 0;
    brightness_trend normalization_state = brightness_trend::steady;
    bool normalization_needed = false;  // the windows' brightness changed alike, if at all
    u8 scene_contrast = 3;              // 0 to 5
};

struct lens_tracking {
    i32 frame_lens_position = 0;  // of the last frame with new statistics
    i32 previous_lens_position = 0;
    woi_ring lens_history;
    bool lens_moving = false;
    bool lens_wait = false;
};

// The windows that a search listens to.
struct woi_selection {
    window_mask valid_woi_mask;
    window_mask woi_start_mask;
    window_mask excluded_woi_mask;      // valid, but held back from the final choice
    window_mask out_of_range_woi_mask;  // still rising at the near end
    window_mask saturated_woi_mask;
    u16 valid_woi_count = 0;  // these two only mean something during a search
    u16 valid_unsaturated_woi_count = 0;
    u16 start_woi_count = 0;
    u32 saturated_woi_count = 0;
    u8 direction_change_count_1 = 0;  // windows whose curve turned while the lens did not
    u8 direction_change_count_2 = 0;  // windows whose curve did not turn with the lens
};

enum search_pending_reason : u32 {
    pending_exposure_unsettled = 0x01,
    pending_windows_falling = 0x02,
    pending_best_window_unstable = 0x04,
    pending_windows_rising = 0x08,
    pending_saturated_at_far = 0x10,
    pending_centre_unstable = 0x20,
    pending_centre_unsupported = 0x40,
};

// Between searches.
struct focus_monitoring {
    u32 scene_change_frames = 0;  // in a row that differed from the accepted focus
    i32 search_start_votes = 0;   // in a row
    u32 search_pending_reasons = 0;
    i32 stable_frames = 0;  // steady in brightness, yet without a vote
    float step_gain = 1;    // grows with them
    i8 frames_since_convergence = 0;
    bool caf_suspended = false;
};

enum class focus_pass : u32 { forward = 1, reverse = 2 };

enum class lens_limit : i32 { far_end = -1, none = 0, near_end = 1 };

enum local_search_flag : u8 {
    local_initial = 0x01,
    local_step_taken = 0x02,
    local_windows_agree = 0x04,
    local_turned_without_peak = 0x08,
    local_stepped_back = 0x10,
};

enum peak_pass_reason : u16 {
    passed_values_fall = 0x01,
    passed_beyond_infinity = 0x02,
    passed_sharp_windows_fall = 0x04,
    passed_windows_at_peak = 0x08,
    passed_clear_peaks = 0x10,
};

struct focus_search {
    focus_pass search_pass = focus_pass::forward;
    lens_direction search_direction = towards_near;
    lens_direction previous_search_direction = towards_near;
    i32 direction_consistency = 0;   // frames without a passed peak less frames with one
    i32 reference_step = 0;          // at least 1 once a search has started
    i32 reverse_start_position = 0;  // where this pass began
    lens_limit out_of_range = lens_limit::none;
    u16 peak_pass_reasons = 0;
    u8 local_search_flags = local_initial;
    u8 extended_search_iterations = 0;
    u8 failed_search_count = 0;
    u8 failed_search_age = 0;
    bool reverse_needed = false;
    bool search_start_flag = false;  // until the reverse pass is under way
    bool search_stopped = false;
    bool search_converged = false;
    bool strict_stop = false;  // started on a change of light alone, so it gives up sooner
    bool near_start = false;
    bool deep_macro = false;
    bool use_second_filter_peak = false;
    bool saved_use_second_filter_peak = false;
};

// Video glides to the final position over several frames.
struct video_approach {
    i32 adjustment_step = 0;
    i8 adjustment_steps_left = 0;
};

// The last frames, in the form of their maker notes.
struct focus_frame_history {
    static constexpr u32 depth = 24;
    using column = frame_ring<i32, depth>;

    std::span<i32> fv_1;  // `depth` rows of one value per window
    std::span<i32> fv_2;
    column lens_position, next_lens_position, status, lux, frame_counter;
    column valid_wois, saturated_wois, listed_peaks;
    column valid_unsaturated_woi_count, search_pending_reasons;
};

struct focus_bracket {
    std::array<u16, oq_zeq_max_bracket_positions> focus_distances_mm{};
    std::array<i32, oq_zeq_max_bracket_positions> lens_positions{};
    oq_zeq_af_bracket_results results{};
};

struct af_state {
    af_parameters tuned;
    af_optomechanics optomechanics;
    woi_grid grid;
    lens_position_table lens_positions;  // corrected as the lens is learnt

    focus_request request;
    still_focus_request still;
    focus_area area;
    woi_layout layout;

    u32 frame_counter = 0;  // frames with new statistics
    focus_scene scene;
    lens_tracking lens;

    std::span<woi_record> wois;
    woi_selection selection;
    common_statistics_descriptors common;
    in_focus_ratio_descriptors ratio;
    search_state_descriptors course;
    focus_peak_descriptors peaks;
    idle_descriptors idle;

    focus_monitoring monitoring;
    focus_search search;
    video_approach approach;
    af_learning learning;

    oq_zeq_af_results results{};       // its status is the state of the state machine
    oq_zeq_af_results host_results{};  // the caller's copy, in the module's counting
    focus_bracket bracket;
    focus_frame_history frame_history;
    oq_mkn_handle mkn = nullptr;

    std::span<i32> woi_values;  // scratch, one per window
    std::span<i32> percentile_work;
};

// Back to idle, without an accepted focus. What has been learnt stays.
void af_reinit(af_state& af);

// Clears what each frame counts afresh.
void init_focus_parameters(af_state& af);

// ---- The request

inline bool is_video(const af_state& af) {
    return af.request.frame_use == oq_zeq_frame_use_video;
}

inline bool is_still(const af_state& af) {
    return af.request.frame_use == oq_zeq_frame_use_still;
}

inline bool is_preview(const af_state& af) {
    return af.request.frame_use == oq_zeq_frame_use_preview;
}

inline bool is_for_stills(const af_state& af) {
    return is_still(af) || af.request.frame_use == oq_zeq_frame_use_continuous;
}

inline bool is_auto_continued(const af_state& af) {
    return af.request.focus_mode == oq_zeq_focus_mode_auto_continued;
}

inline bool half_of_still_frames_spent(const af_state& af) {
    return af.still.still_iteration_count >= af.tuned.max_af_iter_still_af_request / 2;
}

inline bool still_is_hurried(const af_state& af) {
    return is_still(af) && half_of_still_frames_spent(af);
}

// ---- The scene

inline u32 light_level(const af_state& af, u32 age = 0) {
    return af.scene.lux_history.at(af.frame_counter, age);
}

inline i32 motion_level(const af_state& af, u32 age = 0) {
    return af.scene.motion_history.at(af.frame_counter, age);
}

inline i32 exposure_level(const af_state& af, u32 age = 0) {
    return af.scene.exposure_history.at(af.frame_counter, age);
}

inline float exposure_change_size(const af_state& af) {
    return std::abs(to_float(af.scene.exposure_change));
}

inline bool exposure_changed_by(const af_state& af, float share) {
    return exposure_change_size(af) > share * to_float(exposure_level(af));
}

// From here on there is surely enough light for video to focus.
inline u32 caf_resume_lux(const af_state& af) {
    return std::max(min_lux_level_very_low_light, 2 * af.tuned.caf_suspend_lux);
}

// ---- The windows

inline woi_record& woi_at(af_state& af, i32 index) {
    return af.wois[wrap_to<size_t>(index)];
}

inline const woi_record& woi_at(const af_state& af, i32 index) {
    return af.wois[wrap_to<size_t>(index)];
}

inline bool is_valid(const af_state& af, const woi_record& woi) {
    return af.selection.valid_woi_mask.has(woi.index);
}

inline bool is_saturated(const af_state& af, const woi_record& woi) {
    return af.selection.saturated_woi_mask.has(woi.index);
}

inline bool has_enough_unsaturated_wois(const af_state& af) {
    return af.selection.valid_unsaturated_woi_count > af.grid.woi_count_third;
}

inline i32 wois_in(const af_state& af, woi_phase phase) {
    return af.ratio.woi_state_counts[phase];
}

inline float share_of_valid_wois(const af_state& af, float share) {
    return share * to_float(af.selection.valid_woi_count);
}

// More than `enough` windows, or more than `share` of those still valid.
inline bool are_many(const af_state& af, i32 windows, i32 enough, float share) {
    return windows > enough || to_float(windows) > share_of_valid_wois(af, share);
}

inline bool has_chosen_woi(const af_state& af) {
    return af.peaks.chosen_woi != no_woi;
}

inline float expected_filter_ratio(const af_state& af) {
    return af.learning.parameters.resolutions[af.learning.resolution_index].learned_filter_ratio;
}

// ---- The search and the lens

inline bool is_searching(const af_state& af) {
    return af.results.status == oq_zeq_af_status_local_search ||
           af.results.status == oq_zeq_af_status_extended_search;
}

inline bool is_forward_pass(const af_state& af) {
    return af.search.search_pass == focus_pass::forward;
}

inline bool is_heading_far(const af_state& af) {
    return af.search.search_direction == towards_far;
}

inline bool is_heading_near(const af_state& af) {
    return af.search.search_direction == towards_near;
}

inline bool is_at_near_end(const af_state& af) {
    return af.search.out_of_range == lens_limit::near_end;
}

// Any one of `flags`.
inline bool has_local_flag(const af_state& af, i32 flags) {
    return (af.search.local_search_flags & flags) != 0;
}

inline i32 lens_position_at(const af_state& af, u32 age) {
    return af.lens.lens_history.at(af.frame_counter, age);
}

inline i32 last_step_size(const af_state& af, i32 position) {
    return std::abs(position - af.lens.previous_lens_position);
}

inline i32 pass_travel(const af_state& af) {
    return std::abs(af.lens.frame_lens_position - af.search.reverse_start_position);
}

inline void move_lens_to(af_state& af, i32 target) {
    af.results.next_lens_position = target;
    af.results.lens_action = oq_zeq_lens_action_move;
}

inline void step_lens(af_state& af, i32 position, i32 step) {
    move_lens_to(af, position - af.search.search_direction * step);
}

inline void leave_lens_at(af_state& af, i32 position) {
    af.results.next_lens_position = position;
    af.results.lens_action = oq_zeq_lens_action_none;
}

// A move to `target` unless the lens is there already.
inline void af_set_results(af_state& af, i32 position, i32 target) {
    if (target != position) {
        move_lens_to(af, target);
    } else {
        af.results.lens_action = oq_zeq_lens_action_none;
    }
}

}  // namespace zeq
