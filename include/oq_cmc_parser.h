/* liboq_cmc_parser: the characterisation, which describes one type of camera module.
 *
 * Every section is optional; null means absent. An array holds as many elements as its count says.
 * Qn is fixed point with n fraction bits. */
#ifndef OQ_CMC_PARSER_H
#define OQ_CMC_PARSER_H

#include <oq_types.h>
#include <oq_zeq_lsc.h>

OQ_BEGIN_DECLARATIONS

typedef struct oq_cmc_general {
    char module_id[16];   /* not terminated */
    uint16_t array_width; /* the sensor's pixel array, in pixels */
    uint16_t array_height;
    oq_zeq_color_order sensor_color_order; /* of the pixel array, and of the black levels */
} oq_cmc_general;

/* The black level measured at one exposure time and analog gain. */
typedef struct oq_cmc_black_level_entry {
    uint32_t exposure_time_us;
    uint32_t analog_gain_q16;
    uint16_t level[4]; /* in the sensor's colour order; Q8 of the statistics' 8-bit scale */
} oq_cmc_black_level_entry;

typedef struct oq_cmc_black_level {
    uint32_t entry_count;                    /* 0 says that the levels are not known */
    const oq_cmc_black_level_entry* entries; /* interpolated between by time and gain; the
                                              * calibration memory is read against the first */
} oq_cmc_black_level;

typedef struct oq_cmc_sensitivity {
    uint16_t base_iso; /* at gain 1; 0 means 100 */
} oq_cmc_sensitivity;

/* How the lens positions of the focus range are shifted for the pull of gravity. Other values mean
 * no shift. */
enum OQ_SIZED(oq_cmc_actuator_kind, uint8_t) {
    oq_cmc_actuator_shift_up = 0, /* up by `lens_offset_up_to_horz` */
    oq_cmc_actuator_unshifted = 1,
    oq_cmc_actuator_shift_down = 2, /* down by `lens_offset_horz_to_down` */
};

/* A travel is the lens's distance from its infinity focus in micrometres; a position or an offset
 * is in the actuator's steps. */
typedef struct oq_cmc_optomechanics {
    oq_cmc_actuator_kind actuator_kind; /* an `oq_cmc_actuator_kind`, or another value */
    uint16_t focal_length;              /* in units of 10 micrometres */
    uint16_t lens_offset_horz_to_down;  /* sag between looking ahead and looking down */
    uint16_t lens_offset_up_to_horz;    /* sag between looking up and looking ahead */
    uint16_t range_inf_to_85mm;         /* travels that focus on these distances */
    uint16_t range_inf_to_100mm;
    uint16_t range_inf_to_300mm;
    uint16_t range_inf_to_500mm;
    uint16_t range_inf_to_950mm;
    uint16_t range_inf_to_1200mm;
    uint16_t range_inf_to_hyperfocal;
    uint16_t ref_travel_1; /* two points on the line from travel to position */
    uint16_t ref_travel_2;
    uint16_t end_travel;    /* end of the usable travel */
    int16_t ref_position_1; /* the positions at `ref_travel_1` and `ref_travel_2`; positions */
    int16_t ref_position_2; /* that fall towards near make the range inverted */
    int32_t lens_range_upper_limit; /* the largest position */
    int32_t lens_range_lower_limit; /* also taken off the calibration memory's positions */
    uint32_t lens_movement_time;    /* microseconds until a move has settled */
    uint16_t nd_transmission;       /* of the neutral-density filter, Q8 */
    int16_t aperture_count;         /* the lens's apertures; with 0 no f-number is used */
} oq_cmc_optomechanics;

typedef struct oq_cmc_apertures {
    uint16_t count;
    const uint16_t* f_number_x100; /* the first is the one at which the module was characterised */
} oq_cmc_apertures;

/* The sensor's response to a white surface. The field that holds it gives the scale. */
typedef struct oq_cmc_chromaticity {
    uint16_t r_per_g;
    uint16_t b_per_g;
} oq_cmc_chromaticity;

typedef struct oq_cmc_lsc_reference_table {
    uint16_t calibration_source; /* the calibration memory's light that corrects it, from 1 */
    oq_zeq_lsc_table_head head;
    const uint16_t* gains; /* four planes, as in `oq_zeq_lsc_tables` */
} oq_cmc_lsc_reference_table;

/* The tables of the reference module: on the grid of `lsc_sections`, and no more of them. */
typedef struct oq_cmc_lsc_reference {
    uint16_t table_count;
    uint16_t width; /* cells */
    uint16_t height;
    const oq_cmc_lsc_reference_table* tables; /* `table_count` of them */
} oq_cmc_lsc_reference;

/* How the calibration memory's ratio grids are brought to the size of the tables. */
enum OQ_SIZED(oq_cmc_upscale_method, uint16_t) {
    oq_cmc_upscale_polynomial = 0, /* and any other value */
    oq_cmc_upscale_bicubic = 1,
};

typedef struct oq_cmc_lsc_method {
    oq_cmc_upscale_method method;
} oq_cmc_lsc_method;

typedef struct oq_cmc_nvm_color_order {
    oq_zeq_color_order order; /* of the calibration memory's averages and ratio grids */
} oq_cmc_nvm_color_order;

typedef struct oq_cmc_light_source {
    uint16_t cie_x; /* CIE 1931 chromaticity, Q16 */
    uint16_t cie_y;
    uint16_t r_per_g; /* Q10 */
    uint16_t b_per_g;
} oq_cmc_light_source;

/* Any of the four arrays may be null. */
typedef struct oq_cmc_light_sources {
    uint16_t count;                     /* of `entries`, `edge_to` and `edge_from` */
    uint16_t reference_count;           /* of `reference` */
    const oq_cmc_light_source* entries; /* by descending colour temperature */
    /* Per entry, a line of equal colour temperature across the grey locus. */
    const oq_cmc_light_source* edge_to;
    const oq_cmc_light_source* edge_from;
    /* What the reference module saw under the lights of the calibration station. */
    const oq_cmc_light_source* reference;
} oq_cmc_light_sources;

/* The colour of a flash with one emitter, and points that outline its spread; all Q10. A colour
 * without red or without blue, as no light has, counts as not known; so does a mix of emitters
 * that gives one. */
typedef struct oq_cmc_flash_chromaticity {
    oq_cmc_chromaticity white_point;
    uint16_t point_count;
    oq_cmc_chromaticity* points;
} oq_cmc_flash_chromaticity;

/* All Q10. */
typedef struct oq_cmc_flash_emitter {
    oq_cmc_chromaticity first_point; /* the emitter's colour */
    oq_cmc_chromaticity second_point;
    uint16_t point_count;
    const oq_cmc_chromaticity* points; /* outline its spread */
} oq_cmc_flash_emitter;

typedef struct oq_cmc_flash_emitters {
    uint16_t count; /* the first two are used; 0 says that the module has no flash */
    const oq_cmc_flash_emitter* emitters;
} oq_cmc_flash_emitters;

/* Row-major colour-correction matrices for one light. */
typedef struct oq_cmc_color_matrix {
    uint16_t r_per_g; /* Q8 */
    uint16_t b_per_g;
    uint16_t x; /* CIE 1931 chromaticity, Q16 */
    uint16_t y;
    int32_t matrix_q16[9];        /* for the library's own colour analyses */
    int32_t second_matrix_q16[9]; /* for the pipeline */
} oq_cmc_color_matrix;

typedef struct oq_cmc_color_matrices {
    uint16_t count;
    const oq_cmc_color_matrix* entries;
} oq_cmc_color_matrices;

/* The gain is linear in the code; the valid codes are `code_min` plus multiples of `code_step`. */
typedef struct oq_cmc_analog_gain_range {
    uint32_t gain_min_q16;
    uint32_t gain_max_q16;
    uint16_t code_min;
    uint16_t code_max;
    uint16_t code_step;
} oq_cmc_analog_gain_range;

/* One gain that the sensor has, and its code. */
typedef struct oq_cmc_analog_gain_pair {
    uint32_t gain_q16;
    uint16_t code;
} oq_cmc_analog_gain_pair;

/* The sensor's gain codes: the pairs when there are any, else the ranges. Both ascend in gain.
 * Codes whose gains all lie below 1 count as no section for the exposure. */
typedef struct oq_cmc_analog_gain {
    uint16_t range_count;
    uint16_t pair_count;
    const oq_cmc_analog_gain_range* ranges;
    const oq_cmc_analog_gain_pair* pairs;
} oq_cmc_analog_gain;

/* The gain is the code divided by `unity_code`. */
typedef struct oq_cmc_digital_gain {
    uint16_t unity_code;
    uint16_t code_max;
} oq_cmc_digital_gain;

typedef struct oq_cmc_sensor_limits {
    uint32_t max_coarse_lines; /* longest integration in lines; 0 when not known */
    uint32_t max_line_length;  /* pixels */
} oq_cmc_sensor_limits;

typedef struct oq_cmc_data {
    const oq_cmc_general* general;
    const char* module_text; /* zero-terminated */
    const oq_cmc_black_level* black_level;
    const oq_cmc_sensitivity* sensitivity;
    const oq_cmc_optomechanics* optomechanics;
    const oq_cmc_apertures* apertures;
    oq_zeq_lsc_tables lsc_sections;                /* absent when its `grid_info` is null */
    const oq_cmc_chromaticity* lsc_chromaticities; /* one per table, Q8; read from version 101 on */
    const oq_cmc_lsc_reference* lsc_reference;
    const oq_cmc_lsc_method* lsc_method;
    const oq_cmc_nvm_color_order* nvm_color_order;
    const oq_cmc_light_sources* light_sources;
    oq_cmc_flash_chromaticity* flash_chromaticity;
    const oq_cmc_flash_emitters* flash_emitters;
    const oq_cmc_color_matrices* color_matrices;
    const oq_cmc_analog_gain* analog_gain;
    const oq_cmc_digital_gain* digital_gain;
    const oq_cmc_sensor_limits* sensor_limits;
} oq_cmc_data;

/* A copy that shares nothing with `cmc`; null for null or when memory is short. In the copy an
 * empty array is null, and a null array has the count 0, except for the three arrays of the light
 * sources that share a count. */
oq_cmc_data* oq_cmc_deep_copy(const oq_cmc_data* cmc);

/* Frees a copy; null is accepted. */
void oq_cmc_parser_deinit(oq_cmc_data* copy);

OQ_END_DECLARATIONS

#endif
