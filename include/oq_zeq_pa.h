/* Parameter adaptation: the request and the results of `oq_zeq_pa_run`. */
#ifndef OQ_ZEQ_PA_H
#define OQ_ZEQ_PA_H

#include <oq_types.h>
#include <oq_zeq_ae.h>
#include <oq_zeq_awb.h>
#include <oq_zeq_lsc.h>

/* The part of the sensor's pixel array that the frame shows, in pixels. */
typedef struct oq_zeq_sensor_frame_params {
    uint16_t crop_left;
    uint16_t crop_top;
    uint16_t crop_width;
    uint16_t crop_height;
    uint16_t aux_1; /* the caller's own; a change rebuilds the lens-shading table */
    uint16_t aux_2;
} oq_zeq_sensor_frame_params;
OQ_ASSERT_SIZE(oq_zeq_sensor_frame_params, 12);

/* Every pointer may be null, and is read during the call only. A white point that gives no finite
 * gains or matrix keeps the previous ones, a multiplier that would make its gain negative or not
 * finite leaves that gain as it is, and an empty crop counts as the whole array. Leaving out
 * `sensor_frame_params` rebuilds nothing: an earlier crop stays until the next table. */
typedef struct oq_zeq_pa_input {
    uint32_t lsc_frame_id; /* names the sensor mode; a change rebuilds the lens-shading table */
    const oq_zeq_sensor_frame_params* sensor_frame_params; /* null: the whole array */
    const oq_zeq_awb_results* awb_results;      /* without them the run changes nothing */
    const oq_zeq_exposure_parameters* exposure; /* for black level and saturation */
    const float* color_gain_multipliers;        /* four factors for the gains: Gr, R, B, Gb */
} oq_zeq_pa_input;
OQ_ASSERT_SIZE(oq_zeq_pa_input, 20);

/* Factors per Bayer channel; `gr` and `gb` are the greens of the red and of the blue rows. */
typedef struct oq_zeq_color_gains {
    float gr;
    float r;
    float b;
    float gb;
} oq_zeq_color_gains;
OQ_ASSERT_SIZE(oq_zeq_color_gains, 16);

/* Hand the applied results back with the statistics: the choice between lights of one colour needs
 * to know which lens-shading table shaped the frame. Otherwise the last one built is assumed. */
typedef struct oq_zeq_pa_results {
    oq_zeq_lsc_tables* lsc_tables; /* one table, cropped; null until the first was built */
    float* color_matrix;   /* nine values, row-major over R, G, B; null until a run set it */
    uint16_t* black_level; /* four, in the order and scale of the characterisation's */
    oq_zeq_color_gains* color_gains;
    float saturation_factor; /* 1.0 leaves the colours as they are */
    float brightness_ratio;  /* the frame's mean level, 0 to 1 */
    uint8_t lsc_updated;     /* 1 when this run built a new table */
} oq_zeq_pa_results;
OQ_ASSERT_SIZE(oq_zeq_pa_results, 28);

#endif
