/* liboq_nvm: the calibration memory, which holds what was measured on one individual module.
 *
 * The stored form is little-endian and unpadded; bytes after its end are ignored:
 *   u32 tag, u8 focus_selector, u8 actuator_bits, u8 flags (`oq_nvm_has_...`),
 *   u8 light_source_count, u8 lsc_count, u8 lsc_width, u8 lsc_height, u8 0,
 *   i16 far[2], i16 near[2], i16 start, i16 end,
 *   per light source: u8 cie_x_code, u8 cie_y_code, u16 channel_average[4],
 *   per ratio grid: u8 scale_exponent, then four planes of samples: u8 up to exponent 8, else u16.
 */
#ifndef OQ_NVM_H
#define OQ_NVM_H

#include <oq_types.h>

OQ_BEGIN_DECLARATIONS

enum { oq_nvm_tag = 0x564E514F /* "OQNV" */ };
enum { oq_nvm_has_far_and_near = 1, oq_nvm_has_start = 2, oq_nvm_has_end = 4 };

/* A white surface under one light of the calibration station. */
typedef struct oq_nvm_light_source {
    uint8_t cie_x_code; /* CIE 1931 chromaticity: code / 255 * 0.22 + 0.27 */
    uint8_t cie_y_code;
    uint16_t channel_average[4]; /* in the calibration colour order, black level included */
} oq_nvm_light_source;

/* The module's lens shading relative to the reference module's, under one light. */
typedef struct oq_nvm_lsc {
    uint8_t scale_exponent;    /* a sample s stands for the ratio 1 + s / 2^scale_exponent */
    const uint16_t* planes[4]; /* row-major, in the calibration colour order */
} oq_nvm_lsc;

typedef struct oq_nvm_data {
    uint8_t focus_selector; /* 0: no focus data; 1: element 0 of `far` and `near`; else element 1 */
    uint8_t actuator_bits;
    const int16_t* far; /* lens positions: two each, or null */
    const int16_t* near;
    const int16_t* start; /* ends of the usable travel: one each, or null */
    const int16_t* end;
    uint8_t light_source_count;
    const oq_nvm_light_source* light_sources;
    uint8_t lsc_count;
    uint8_t lsc_width;
    uint8_t lsc_height;
    const oq_nvm_lsc* lsc; /* null when `lsc_count` is 0 */
} oq_nvm_data;

/* Sets `*parsed` to a record that shares nothing with the blob. On failure it is null:
 * `oq_status_missing_data` for a foreign or truncated blob, `oq_status_no_memory`, or
 * `oq_status_bad_argument` for a null argument. */
oq_status oq_nvm_parse(const oq_data_blob* blob, oq_nvm_data** parsed);

/* Frees a parsed record; null is accepted. */
void oq_nvm_deinit(oq_nvm_data* parsed);

OQ_END_DECLARATIONS

#endif
