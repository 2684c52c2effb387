/* Auto white balance: the request and the results of `oq_zeq_awb_run`. */
#ifndef OQ_ZEQ_AWB_H
#define OQ_ZEQ_AWB_H

#include <oq_coordinate.h>
#include <oq_types.h>
#include <oq_zeq_common.h>

/* A preset keeps the estimate within a range of colour temperatures. A range binds in whole
 * segments of the tuning's white map, so the result may lie somewhat outside it; without a map it
 * has no effect. The tuning can change the ranges of presets 1 to 8. Other values estimate without
 * a range.
 *
 * In every mode but `flash`, a frame that the flash lit gets a mix of the ambient white point so
 * far and the colour of the flash. */
enum OQ_SIZED(oq_zeq_awb_mode, uint32_t) {
    oq_zeq_awb_mode_auto = 0,
    oq_zeq_awb_mode_preset_1 = 1, /* 5000 to 7000 K */
    oq_zeq_awb_mode_preset_2 = 2, /* 5500 to 9000 K */
    oq_zeq_awb_mode_preset_3 = 3, /* 6000 to 7000 K */
    oq_zeq_awb_mode_preset_4 = 4, /* 2700 to 5500 K */
    oq_zeq_awb_mode_preset_5 = 5, /* 2700 to 3100 K */
    oq_zeq_awb_mode_preset_6 = 6, /* 2700 to 3000 K */
    oq_zeq_awb_mode_preset_7 = 7, /* 2700 to 6000 K */
    oq_zeq_awb_mode_manual_cct_range = 8,
    oq_zeq_awb_mode_manual_white_point = 9,
    oq_zeq_awb_mode_preset_8 = 10,  /* 2700 to 6500 K */
    oq_zeq_awb_mode_preset_9 = 11,  /* 1800 to 2000 K */
    oq_zeq_awb_mode_flash = 12,     /* the colour of the module's flash */
    oq_zeq_awb_mode_preset_10 = 13, /* 5000 to 12000 K */
    oq_zeq_awb_mode_preset_11 = 14, /* 5000 to 10000 K */
};

/* Kelvin; {0, 0} is no range. */
typedef struct oq_zeq_cct_range {
    uint32_t min_cct;
    uint32_t max_cct;
} oq_zeq_cct_range;
OQ_ASSERT_SIZE(oq_zeq_cct_range, 8);

/* Both pointers may be null, and are read during the call only, each in its own mode. Without a
 * coordinate the manual white point is {1, 1}; when no cell at, right of or below it is usable, the
 * light is estimated. */
typedef struct oq_zeq_awb_input {
    oq_zeq_frame_use frame_use;
    oq_zeq_awb_mode mode;
    const oq_zeq_cct_range* manual_cct_range;
    const oq_coordinate_point* manual_white_coordinate; /* a point of the image that is grey */
} oq_zeq_awb_input;
OQ_ASSERT_SIZE(oq_zeq_awb_input, 16);

/* A white point is the sensor's red and blue response to a grey surface, over its green one. */
typedef struct oq_zeq_awb_results {
    float accurate_r_per_g; /* the light as estimated */
    float accurate_b_per_g;
    float final_r_per_g; /* the one to balance for: keeps some of the light's mood */
    float final_b_per_g;
    uint32_t cct;                    /* correlated colour temperature, kelvin; 0 when not known */
    float distance_from_convergence; /* 0 (settled) to 1 (moving) */
} oq_zeq_awb_results;
OQ_ASSERT_SIZE(oq_zeq_awb_results, 24);

#endif
