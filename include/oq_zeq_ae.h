/* Auto exposure: the request and the results of `oq_zeq_ae_run`. */
#ifndef OQ_ZEQ_AE_H
#define OQ_ZEQ_AE_H

#include <oq_coordinate.h>
#include <oq_exc.h>
#include <oq_types.h>
#include <oq_zeq_common.h>

enum { oq_zeq_max_exposures = 10, oq_zeq_max_flashes = 2 };

/* The mains frequency to whose flicker the exposure time is rounded. */
enum OQ_SIZED(oq_zeq_flicker_mode, uint32_t) {
    oq_zeq_flicker_mode_off = 0,
    oq_zeq_flicker_mode_50hz = 1,
    oq_zeq_flicker_mode_60hz = 2,
    oq_zeq_flicker_mode_auto = 3, /* detect it; needs a sensor descriptor and an AF grid */
};

enum OQ_SIZED(oq_zeq_flash_status, uint32_t) {
    oq_zeq_flash_status_off = 0,
    oq_zeq_flash_status_torch = 1,   /* steady light, for preview and video */
    oq_zeq_flash_status_pre = 2,     /* the metering flash before a still */
    oq_zeq_flash_status_main = 3,    /* the flash of the still itself */
    oq_zeq_flash_status_red_eye = 4, /* narrows the pupils before a still */
};

enum OQ_SIZED(oq_zeq_ae_metering_mode, uint32_t) {
    oq_zeq_ae_metering_mode_evaluative = 0,
    oq_zeq_ae_metering_mode_center = 1,
};

/* Every priority but the normal one makes evaluative metering weigh the whole frame alike. */
enum OQ_SIZED(oq_zeq_ae_priority_mode, uint32_t) {
    oq_zeq_ae_priority_mode_normal = 0,
    oq_zeq_ae_priority_mode_highlight = 1, /* lets the shadows fall to keep the highlights */
    oq_zeq_ae_priority_mode_shadow = 2,    /* lifts the shadows */
};

enum OQ_SIZED(oq_zeq_tristate, int32_t) {
    oq_zeq_tristate_default = 0, /* as the tuning says */
    oq_zeq_tristate_off = 1,
    oq_zeq_tristate_on = 2,
};

typedef struct oq_zeq_ae_feature_switches {
    oq_zeq_tristate motion_blur_limit;      /* shorter times while the scene moves */
    oq_zeq_tristate backlight_compensation; /* lifts a subject in front of a bright background */
    oq_zeq_tristate face_priority;          /* exposes for the faces */
    oq_zeq_tristate red_eye_preflash;
    oq_zeq_tristate fill_in_flash; /* flash against backlight */
} oq_zeq_ae_feature_switches;
OQ_ASSERT_SIZE(oq_zeq_ae_feature_switches, 20);

/* Each limit applies only when it is above 0. A manual exposure time sets the four times aside, and
 * a manual gain of at least 1 the two ISO values. */
typedef struct oq_zeq_ae_manual_limits {
    int32_t min_exposure_time_us;
    int32_t max_exposure_time_us;
    int32_t min_frame_time_us;
    int32_t max_frame_time_us;
    int16_t min_iso;
    int16_t max_iso;
} oq_zeq_ae_manual_limits;
OQ_ASSERT_SIZE(oq_zeq_ae_manual_limits, 20);

/* Every pointer may be null, and is read during the call only. */
typedef struct oq_zeq_ae_input {
    uint32_t exposure_count; /* exposures to plan, 1 to 10 */
    oq_zeq_frame_use frame_use;
    oq_zeq_flash_mode flash_mode;
    uint32_t operation_mode; /* with `frame_use`, chooses the row of the tuning's limits */
    oq_zeq_ae_metering_mode metering_mode;
    oq_zeq_ae_priority_mode priority_mode;
    oq_zeq_flicker_mode flicker_reduction_mode;
    const oq_exc_sensor_descriptor* sensor_descriptor; /* without it no sensor codes are made */
    const oq_coordinate_rect* exposure_window;         /* meter on this part of the image */
    const oq_coordinate_point* exposure_coordinate;    /* without a window: around this point */
    float ev_shift;                                    /* exposure compensation, EV */
    int32_t manual_exposure_time_us;                   /* applies above 0 */
    float manual_analog_gain;                          /* applies from 1.0 */
    int16_t manual_iso;                                /* applies above 0, in place of the gain */
    const oq_zeq_ae_feature_switches* feature_switches;
    const oq_zeq_ae_manual_limits* manual_limits;
} oq_zeq_ae_input;
OQ_ASSERT_SIZE(oq_zeq_ae_input, 64);

typedef struct oq_zeq_exposure_parameters {
    int32_t exposure_time_us;
    float analog_gain; /* factors, 1.0 is none */
    float digital_gain;
    float aperture_fn;             /* f-number; not given unless above 0 */
    int32_t total_target_exposure; /* time x gains x what filter and aperture let through */
    uint8_t nd_filter_enabled;
    int32_t iso;
} oq_zeq_exposure_parameters;
OQ_ASSERT_SIZE(oq_zeq_exposure_parameters, 28);

/* The same exposure as the sensor's registers take it. Written only when the request has a usable
 * sensor descriptor and the characterisation an analog-gain section; all zero until then. The
 * digital gain's code also needs a digital-gain section. */
typedef struct oq_zeq_sensor_exposure_parameters {
    uint16_t fine_integration_time;   /* pixels */
    uint16_t coarse_integration_time; /* lines */
    uint16_t analog_gain_code;
    uint16_t digital_gain_code;
    uint16_t line_length;  /* pixels */
    uint16_t frame_length; /* lines */
} oq_zeq_sensor_exposure_parameters;
OQ_ASSERT_SIZE(oq_zeq_sensor_exposure_parameters, 12);

typedef struct oq_zeq_ae_exposure_result {
    uint32_t exposure_index; /* the slot of the plan, 0 to 9 */
    oq_zeq_exposure_parameters* exposure;
    oq_zeq_sensor_exposure_parameters* sensor_exposure;
    float distance_from_convergence; /* EV, of the frame that was metered; above 0: too bright */
    uint8_t converged;
} oq_zeq_ae_exposure_result;
OQ_ASSERT_SIZE(oq_zeq_ae_exposure_result, 20);

typedef struct oq_zeq_weight_grid {
    uint16_t width;
    uint16_t height;
    uint8_t* weights; /* row-major, 0 to 15 */
} oq_zeq_weight_grid;
OQ_ASSERT_SIZE(oq_zeq_weight_grid, 8);

typedef struct oq_zeq_flash_parameters {
    oq_zeq_flash_status status;
    uint8_t power_percent; /* 0 to 100; means nothing while the status is off */
} oq_zeq_flash_parameters;
OQ_ASSERT_SIZE(oq_zeq_flash_parameters, 8);

/* Bits: the scene would gain from merging several frames, or several exposures. */
enum { oq_zeq_scene_hint_low_light = 1, oq_zeq_scene_hint_hdr = 2 };

typedef struct oq_zeq_ae_results {
    oq_zeq_ae_exposure_result* exposures; /* by ascending total exposure */
    uint32_t exposure_count;
    oq_zeq_weight_grid* weight_grid;  /* 32 x 24 metering weights for the pipeline */
    oq_zeq_flash_parameters* flashes; /* one per emitter */
    uint32_t flash_count;             /* 0 to 2 */
    uint32_t lux_level;               /* filtered scene illuminance; 0 without statistics */
    uint32_t scene_hints;
    oq_zeq_flicker_mode flicker_reduction_mode; /* in effect; auto: not known, so no rounding */
} oq_zeq_ae_results;
OQ_ASSERT_SIZE(oq_zeq_ae_results, 32);

#endif
