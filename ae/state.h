// The auto-exposure state. Each exposure of a plan has a slot, which keeps its history.
#pragma once

#include <array>
#include <optional>

#include "ae/ae.h"
#include "ae/target_history.h"
#include "ae/weight_grid.h"
#include "fsa/backlight.h"
#include "util/filter.h"

namespace zeq {

template <class Value>
using ae_per_slot = std::array<Value, oq_zeq_max_exposures>;

// The bits of the tuning's `feature_flags`.
enum ae_feature : u32 {
    ae_feature_motion_blur_limit = 1 << 0,
    ae_feature_backlight_compensation = 1 << 1,
    ae_feature_face_priority = 1 << 2,
    ae_feature_red_eye_preflash = 1 << 3,
    ae_feature_fill_in_flash = 1 << 4,
};

// What the results point at.
struct ae_result_records {
    // In slot order during a run, by ascending total exposure between runs.
    ae_per_slot<oq_zeq_ae_exposure_result> exposures{};
    ae_per_slot<oq_zeq_exposure_parameters> parameters{};
    ae_per_slot<oq_zeq_sensor_exposure_parameters> sensor_exposures{};
    oq_zeq_weight_grid weight_grid{};
    ae_weight_map weights{};
    std::array<oq_zeq_flash_parameters, oq_zeq_max_flashes> flashes{};
};

// Stored as it lies.
struct ae_persistent_data {
    u32 vote_count = 0;          // flicker votes ever cast
    u8 flicker_decision = 0;     // an `oq_zeq_flicker_mode`, like each vote
    std::array<u8, 30> votes{};  // a ring: `vote_count` modulo its size is the next place
    u8 padding = 0;
    i32 last_total = 0;  // slot 0's latest total without an EV shift
};
static_assert(sizeof(ae_persistent_data) == 40);

// From the characterisation; each section may be null.
struct ae_module {
    const oq_cmc_analog_gain* cmc_analog_gain_section = nullptr;
    const oq_cmc_digital_gain* cmc_digital_gain_section = nullptr;
    const oq_cmc_optomechanics* cmc_optics_section = nullptr;
    const oq_cmc_sensor_limits* cmc_sensor_limits = nullptr;
    const oq_cmc_flash_emitters* cmc_flash_section = nullptr;
    std::optional<float> f_number;  // at which it was characterised; only with the optics section
    u16 base_iso = 100;
};

// The request and the outcome of the run before.
struct ae_previous_run {
    u64 last_frame_timestamp = 0;
    oq_zeq_flash_status prev_flash_status = oq_zeq_flash_status_off;
    oq_zeq_frame_use prev_frame_use = oq_zeq_frame_use_preview;
    float prev_ev_shift = 0;
    std::optional<oq_coordinate_point> prev_point;
    std::optional<oq_coordinate_rect> prev_window;
    bool assist_light_prev = false;
};

struct ae_totals {
    ae_per_slot<i32> last_totals{};     // as last measured
    ae_per_slot<i32> prev_totals{};     // the same, stabilised
    ae_per_slot<i32> smoothing_base{};  // from where the plan glides to `prev_totals`
    u32 frame_counter = 0;              // frames since the last measurement
};

struct ae_convergence_state {
    ae_per_slot<float> convergence_threshold{};  // EV
    u32 still_flash_frames = 0;                  // stills measured with the flash off
    std::array<bool, 2> same_target_ring{};      // per measurement: slot 0's total was repeated
    size_t same_target_index = 0;
};

struct ae_stabiliser {
    std::array<float, 3> stages{};
    i32 direction = 0;  // the last accepted change
    bool valid = false;
};

struct ae_target_state {
    ae_per_slot<filter_state*> target_filters{};
    filter_state* target_average_filter = nullptr;      // of the frame's median
    filter_state* backlight_filter = nullptr;           // of the backlight analysis's threshold
    filter_state_f* target_average_filter_f = nullptr;  // of the backlight weight
    fsa_backlight_workspace backlight;
    i32 held_target = -1;                // the last one without an EV shift; negative: none yet
    ae_per_slot<u32> segment_targets{};  // of the luminance bands, before any clamp
    ae_target_history history;
};

struct ae_face_state {
    ae_per_slot<u64> face_seen_timestamp{};
    ae_per_slot<i32> face_target_offset{};  // bins
};

struct ae_flash_state {
    u32 red_eye_time_us = 0;
    u32 preflash_frames = 0;
    u32 assist_light_frames = 0;
    i32 assist_light_hold_total = 3'000'000;  // until there was an assist light, it limits nothing
};

struct ae_flicker_state {
    oq_zeq_flicker_mode flicker_mode_detected = oq_zeq_flicker_mode_auto;  // the first verdict
    oq_zeq_flicker_mode default_mode = oq_zeq_flicker_mode_auto;           // while there is none
};

// The distance from the target, in EV: positive when too bright.
struct ae_convergence {
    float distance = 0;
    bool converged = false;
};

struct ae_cold_start_state {
    i32 count = 0;  // frames of the bracket still to be judged; -1 once it was given up
    i32 best_total = 0;
    ae_convergence best{.distance = 1000};
    i32 smoothed_total = -1;  // the damped target, in bins; negative: none yet
};

struct ae_state {
    oq_zeq_ae_results results{};
    ae_result_records records;
    ae_persistent_data persistent;

    const trec_tuning* tuning = nullptr;  // has at least one row of limits
    ae_module module;
    oq_mkn_handle mkn = nullptr;

    u32 feature_flags = 0;  // of this run
    i32 time_step = 0;      // of this run: the sensor's finest step in microseconds, at least 1

    ae_previous_run previous;
    ae_totals totals;
    ae_convergence_state convergence;
    ae_per_slot<ae_stabiliser> stabilisers{};
    ae_per_slot<i32> last_exposure_time{};
    ae_target_state target;
    ae_face_state faces;
    ae_flash_state flash;
    ae_flicker_state flicker;
    ae_cold_start_state cold_start;
    ae_weight_history weight_history;
};

inline const trec_ae_tuning& ae_tuning_of(const ae_state& ae) {
    return ae.tuning->ae_tuning;
}

inline bool ae_has_feature(const ae_state& ae, ae_feature feature) {
    return (ae.feature_flags & feature) != 0;
}

}  // namespace zeq
