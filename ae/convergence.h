// From a target brightness to a total exposure: how far the frame is from it, and a steady way
// there.
#pragma once

#include "ae/levels.h"
#include "ae/state.h"

namespace zeq {

// What one exposure of a frame showed, and should show.
struct ae_measurement {
    u32 level;  // at least 1
    i32 frame_total;
    ae_target_average target;
};

struct ae_proposal {
    i32 total;
    ae_convergence outcome;
};

inline float threshold_in_ev(u16 thousandths) {
    return to_float(thousandths) * 0.001f;
}

// The total that brings the level to the smoothed target. It also goes into the target history.
i32 calculate_total_target_exposure(ae_target_history& history, const ae_measurement& measurement);

// How far `level` is from the target. The distance counts for less where the histogram's bins or
// the sensor's time step are too coarse to remove it. Between the target and the smoothed target it
// is 0, yet not converged.
ae_convergence convergence(u32 level, const ae_target_average& target, u32 total, u32 time_step,
                           float threshold);

// The same with the run's time step and the slot's threshold.
ae_convergence judge_total(const ae_state& ae, u32 slot, const ae_target_average& target, u32 level,
                           i32 total);

// The total for a measurement, and how far the measured level is from the target.
ae_proposal propose_total(ae_state& ae, u32 slot, const ae_measurement& measurement);

// Makes it the slot's last total, and puts its outcome into the results.
void record_proposal(ae_state& ae, u32 slot, const ae_proposal& proposal);

// Moves the slot's stabilised total towards `total` and returns it. The slot's threshold follows
// its recorded outcome, or with `restart` returns to the base value.
i32 update_and_stabilize_exposure(ae_state& ae, const fsa_frame& frame, u32 slot, i32 total,
                                  bool restart);

// Sets the stabilised total at once; the stabiliser starts anew.
void jump_to_total(ae_state& ae, u32 slot, i32 total);

// Three low-pass stages in a row; a change of direction is held back for one call.
i32 stabilize_total_target_exposure(ae_stabiliser& stabiliser, u16 gain_q8, i32 total,
                                    i32 previous);

}  // namespace zeq
