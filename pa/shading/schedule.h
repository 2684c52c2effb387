// When the lens-shading table is rebuilt, and how its weights move to new ones.
#pragma once

#include <oq_zeq_pa.h>

#include <span>

#include "frame/config/tuning.h"

namespace zeq {

enum lsc_shading_mode : u16 {
    shading_mode_off = 0,
    shading_mode_by_cct = 1,
    shading_mode_estimated = 2,  // and any above: the frame itself refines the weights
};

struct shading_adaptor_params {
    lsc_shading_mode shading_mode = shading_mode_estimated;
    u16 cct_tolerance = 6553;           // Q16: the share of 1000 K that counts as a change there
    u32 refresh_period_us = 1000000;    // the longest time between two weight computations
    u32 transition_period_us = 300000;  // of the gradual change after a refresh; 0 is at once
};

// The defaults, or what the tuning says. `tuning` may be null.
shading_adaptor_params shading_adaptor_init_params(const trec_tuning* tuning);

struct lsc_adaptation_state {
    std::span<u16> target_weights;    // the newest
    std::span<u16> previous_weights;  // the target before
    std::span<u16> current_weights;   // in force
    u64 weights_time_us = 0;          // when the target was computed
    bool transition_pending = false;
    u16 transition_step = 0;  // steps done

    // The last table that was built.
    std::span<u16> output_weights;
    u32 output_cct = 0;
    u64 output_time_us = 0;

    // The sensor's frame configuration.
    u32 lsc_frame_id = 0;
    oq_zeq_sensor_frame_params sensor_frame_copy{};
    bool frame_changed = false;  // in this run
};

// What the caller wants a table for.
struct lsc_request {
    u32 cct = 0;
    u32 lsc_frame_id = 0;
    const oq_zeq_sensor_frame_params* sensor_frame = nullptr;  // may be null
};

enum class lsc_update : u32 {
    none = 0,
    rebuild = 1,  // from the target weights as they are
    full = 2,     // new weights
    transition_step = 3,
};

// The change of colour temperature, in kelvin, that calls for new weights at `cct`.
u32 lsc_cct_threshold(u32 cct, u16 cct_tolerance);

// Also notes the frame configuration, and starts or ends a transition.
lsc_update lsc_update_needed(lsc_adaptation_state& adaptation, const shading_adaptor_params& params,
                             const lsc_request& request, u64 timestamp_us);

// Puts the target in force, or during a transition takes a step towards it when one is due. False
// when there are no new weights to build from.
bool advance_lsc_weights(lsc_adaptation_state& adaptation, u32 transition_period_us,
                         u64 timestamp_us);

// Whether a new table would differ enough from the last one to be worth loading.
bool lsc_table_outdated(const lsc_adaptation_state& adaptation);

}  // namespace zeq
