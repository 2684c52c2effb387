// The limits of a run: a row of the tuning, narrowed by the caller and by motion.
#pragma once

#include <oq_zeq_ae.h>

#include <optional>

#include "frame/config/tuning.h"

namespace zeq {

inline float gain_for_iso(i16 iso, u16 base_iso) {
    return to_float(iso) / to_float(base_iso);
}

// The tuning has at least one row of limits. The first serves where the index names no other.
ae_exposure_limits calculate_exposure_limits(const trec_tuning& tuning, oq_zeq_frame_use frame_use,
                                             u32 operation_mode);

// The total exposure above which the automatic flash fires, from the same row.
i32 calculate_flash_threshold(const trec_tuning& tuning, oq_zeq_frame_use frame_use,
                              u32 operation_mode);

// A manual time above 0 overrides `manual`. With a sensor, `max_frame_time_us` becomes the longest
// exposure time that such a frame has room for. Each pointer may be null.
void set_manual_exposure_limits(const oq_cmc_sensor_limits* sensor_limits,
                                const oq_exc_sensor_descriptor* sensor,
                                const oq_zeq_ae_manual_limits* manual, i32 manual_time_us,
                                ae_exposure_limits& limits);

// A manual gain of at least 1 overrides `manual`, which may be null.
void set_manual_gain_limits(u16 base_iso, const oq_zeq_ae_manual_limits* manual,
                            std::optional<float> manual_gain, ae_exposure_limits& limits);

// Trades time for gain while the scene moves.
void update_motion_blur_limits(u8 motion_level, ae_exposure_limits& limits);

}  // namespace zeq
