// The focus state machine. `position` is always the frame's lens position.
#pragma once

#include <optional>

#include "af/state.h"

namespace zeq {

struct frame_times {
    u64 frame_timestamp = 0;
    u64 lens_movement_start = 0;

    [[nodiscard]] u64 since_movement_start_us() const {
        return frame_timestamp > lens_movement_start ? frame_timestamp - lens_movement_start : 0;
    }
};

// One frame in whichever state the results' status names. The descriptors must be up to date.
void do_autofocus(af_state& af, i32 position, const frame_times& times);

// ---- Between searches (idle.cpp, settling.cpp, trigger.cpp, pending.cpp, start.cpp)

void do_idle_iteration(af_state& af, i32 position, const frame_times& times);

// Two earlier frames; `share` of the way from the first to the second, the lens was where it is
// now.
struct position_bracket {
    u32 age_a = 0;
    u32 age_b = 0;
    float share = 0;
};

// Looks back from `first_age` for as long as the lens comes closer to `position`.
std::optional<position_bracket> find_closest_lens_position_index(const af_state& af, i32 position,
                                                                 u32 first_age);

// False while the focus values still drift after the lens's last move.
bool lens_move_finished(const af_state& af);

// Whether the scene is no longer the one that the search measured.
bool scene_changed_during_approach(af_state& af, i32 position);
bool scene_changed_after_search(af_state& af, i32 position);

// By the latest comparison. False without an accepted focus.
bool scene_matches_accepted_focus(const af_state& af);

// When this frame votes for a search, the gain on its first step.
std::optional<float> calculate_search_start_conditions(af_state& af, i32 position);

// Takes a window that is calm enough into the coming search.
void admit_stable_woi(af_state& af, const woi_record& woi);

// Adds the reasons to put the search off to `search_pending_reasons`.
void calculate_search_pending_conditions(af_state& af, i32 position);

// Chooses the direction, takes the first step and enters the local search.
void start_search(af_state& af, i32 position, float gain);

// Makes this frame the start of a pass in the other direction.
void init_focus_parameters_reverse_search(af_state& af);

// ---- Steps (step.cpp)

i32 calculate_reference_step_size(const af_state& af);

// The `in_focus_ratio` at which a step of one reference step suits.
float set_expected_focus_change_average(oq_zeq_frame_use frame_use, lens_direction direction);

i32 first_step_size(const af_state& af, float gain);

// Not kept within the lens's range; the next frame's check deals with the ends.
i32 calculate_next_lens_position(af_state& af, i32 position);

inline void take_search_step(af_state& af, i32 position) {
    move_lens_to(af, calculate_next_lens_position(af, position));
}

lens_limit do_out_of_range_check(const af_state& af, i32 position);

// ---- The searches (search.cpp, local.cpp, extended.cpp, peak_pass.cpp, reverse.cpp, stop.cpp)

// The first stages of a frame of either search.
void update_search_descriptors(af_state& af, i32 position);
void feed_self_calibration(af_state& af, i32 position);
void note_lens_progress(af_state& af, i32 position);

void do_local_search(af_state& af, i32 position);
void do_extended_search(af_state& af, i32 position);

bool analyze_forward_peak_pass_to_near(const af_state& af, i32 position);

// The `peak_pass_reason`s that hold.
u16 analyze_forward_peak_pass_to_far(const af_state& af, i32 position);

bool fv_decrease_detected(const af_state& af, i32 position);

// False when the frame is blurred and getting no sharper.
bool scene_is_in_focus_at_search(const af_state& af);

// Whether the lens must turn for another pass. In video they may end the search instead.
bool analyze_reverse_search_need_to_near(af_state& af, i32 position);
bool analyze_reverse_search_need_to_far(af_state& af, i32 position, bool passed);

// Whether the search must end now; `search_converged` then tells if it has found its peak.
bool stop_focus_search(af_state& af, i32 position);

// ---- The end of a search (window_choice.cpp, finish.cpp, approach.cpp)

// Settles `chosen_woi` and the filter to believe. False abandons the search. No window may be
// chosen when the search has been stopped.
bool choose_final_woi(af_state& af, i32 position);

// Of the chosen window.
i32 final_peak_position(const af_state& af);

// Success, unless the lens has run into an end of its range.
void conclude_search(af_state& af);

// The idle iteration will start another, unless a still has no time left for that.
void abandon_search(af_state& af);

void move_to_final_peak(af_state& af, i32 position);

// Decide the status and the lens's last move after `search_stopped` has been set.
void handle_local_search_stop(af_state& af, i32 position);
void handle_extended_search_stop(af_state& af, i32 position);

inline constexpr i8 max_adjustment_steps_num = 6;

// Plans video's way to the final position, and takes the first step of it.
void begin_video_approach(af_state& af, i32 position);

void do_incremental_lens_adjustment(af_state& af, i32 position);

}  // namespace zeq
