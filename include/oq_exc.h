/* liboq_exc: conversions between exposure times and gains and the sensor's register codes.
 *
 * The calls keep no state and always write the outputs that they are given. When the descriptor or
 * section is null or unusable they return `oq_status_bad_argument` with a time or code of 0 (a
 * neighbouring code: the code itself) or a gain of 1. */
#ifndef OQ_EXC_H
#define OQ_EXC_H

#include <oq_cmc_parser.h>
#include <oq_types.h>

OQ_BEGIN_DECLARATIONS

/* The timing of the sensor mode in use. It is usable with a positive clock and line length. */
typedef struct oq_exc_sensor_descriptor {
    float pixel_clock;                  /* pixels per microsecond */
    uint16_t line_length;               /* pixels, blanking included */
    uint16_t frame_length;              /* lines, blanking included */
    uint16_t frame_length_offset;       /* lines of vertical blanking */
    uint16_t fine_integration_min;      /* pixels */
    uint16_t fine_integration_margin;   /* pixels that stay free at the end of a line */
    uint16_t coarse_integration_min;    /* lines */
    uint16_t coarse_integration_margin; /* lines that stay free at the end of a frame */
} oq_exc_sensor_descriptor;
OQ_ASSERT_SIZE(oq_exc_sensor_descriptor, 20);

/* The longest integration, in lines (`coarse`) and pixels (`fine`), that does not exceed `time_us`,
 * but at least the sensor's shortest. `limits` may be null. */
oq_status oq_exc_exposure_time_to_sensor_units(const oq_cmc_sensor_limits* limits,
                                               const oq_exc_sensor_descriptor* descriptor,
                                               int32_t time_us, uint16_t* coarse, uint16_t* fine);

/* The time of an integration, rounded up, so that converting it back loses no line. */
oq_status oq_exc_sensor_units_to_exposure_time(const oq_exc_sensor_descriptor* descriptor,
                                               uint16_t coarse, uint16_t fine, int32_t* time_us);

/* The code of the largest gain that does not exceed `gain`, else of the smallest. */
oq_status oq_exc_analog_gain_to_sensor_units(const oq_cmc_analog_gain* section, float gain,
                                             uint16_t* code);

/* The gain of a code. An invalid code counts as the valid one below it, else as the first. */
oq_status oq_exc_sensor_units_to_analog_gain(const oq_cmc_analog_gain* section, uint16_t code,
                                             float* gain);

/* The code of the next higher (`direction` +1) or lower (-1) gain; at either end, the same one. */
oq_status oq_exc_get_analog_gain_code(const oq_cmc_analog_gain* section, uint16_t code,
                                      int32_t direction, uint16_t* neighbour);

/* The valid code nearest to `gain`. */
oq_status oq_exc_digital_gain_to_sensor_units(const oq_cmc_digital_gain* section, float gain,
                                              uint16_t* code);

oq_status oq_exc_sensor_units_to_digital_gain(const oq_cmc_digital_gain* section, uint16_t code,
                                              float* gain);

OQ_END_DECLARATIONS

#endif
