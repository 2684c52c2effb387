// An exposure in the sensor's own units: lines, pixels and gain codes.
#pragma once

#include "ae/state.h"

namespace zeq {

struct ae_integration {
    u16 coarse = 0;  // lines
    u16 fine = 0;    // pixels
};

inline u32 gain_in_q16(float gain) {
    return trunc_to<u32>(gain * 65536);
}

// Whether times can be converted with it; false for null.
bool is_usable_sensor(const oq_exc_sensor_descriptor* sensor);

// `limits` may be null.
ae_integration integration_for(const oq_cmc_sensor_limits* limits,
                               const oq_exc_sensor_descriptor& sensor, i32 time_us);
i32 integration_time_us(const oq_exc_sensor_descriptor& sensor, ae_integration integration);

// The smallest change of the exposure time in microseconds; at least 1, and 1 without a sensor.
i32 calculate_exposure_time_step(const oq_exc_sensor_descriptor* sensor);

// What binds an exposure while it is fitted to the sensor.
struct ae_sensor_fit {
    const ae_module& module;
    const oq_exc_sensor_descriptor& sensor;
    const ae_exposure_limits& limits;
    i32 time_step;
    bool manual_gain;
    bool time_fixed;       // manual, or rounded to the flicker period
    i32 stabilised_total;  // the analog gain is rounded towards it
};

// Finds the codes and gives `exposure` the values that they stand for. What the analog gain's steps
// miss goes into the time, and the rest into the digital gain. Without the module's analog-gain
// section nothing happens.
void limit_and_redistribute_sensor(const ae_sensor_fit& fit, oq_zeq_exposure_parameters& exposure,
                                   oq_zeq_sensor_exposure_parameters& codes);

}  // namespace zeq
