/* One frame's statistics, as `oq_zeq_statistics_set` takes them. */
#ifndef OQ_ZEQ_STATISTICS_H
#define OQ_ZEQ_STATISTICS_H

#include <oq_coordinate.h>
#include <oq_types.h>
#include <oq_zeq_ae.h>
#include <oq_zeq_af.h>
#include <oq_zeq_awb.h>
#include <oq_zeq_pa.h>

/* Linear averages of one block of the image, 0 to 255, without black level or white balance. */
typedef struct oq_zeq_rgbs_cell {
    uint8_t avg_gr; /* green of the red rows */
    uint8_t avg_r;
    uint8_t avg_b;
    uint8_t avg_gb;     /* green of the blue rows */
    uint8_t saturation; /* the share of clipped pixels; 0 is none */
} oq_zeq_rgbs_cell;
OQ_ASSERT_SIZE(oq_zeq_rgbs_cell, 5);

/* Taken when it has cells, but no more than the limits given at creation allow. */
typedef struct oq_zeq_rgbs_grid {
    oq_zeq_rgbs_cell* cells; /* row-major */
    uint16_t width;
    uint16_t height;
} oq_zeq_rgbs_grid;
OQ_ASSERT_SIZE(oq_zeq_rgbs_grid, 8);

/* Sharpness per block of the image, through two filters. It is resampled to the RGBS grid's size.
 */
typedef struct oq_zeq_af_filter_grid {
    uint16_t width;
    uint16_t height;
    uint16_t block_width; /* pixels */
    uint16_t block_height;
    int32_t* filter_response_1; /* row-major; a null plane counts as zeros */
    int32_t* filter_response_2;
} oq_zeq_af_filter_grid;
OQ_ASSERT_SIZE(oq_zeq_af_filter_grid, 16);

enum { oq_zeq_max_histogram_bins = 256 };

/* Taken when it has at most 256 bins and its `r`, `g`, `b` and `y` arrays; the other two are not
 * read. */
typedef struct oq_zeq_histogram {
    uint32_t roi_left; /* the part of the image that was counted */
    uint32_t roi_top;
    uint32_t roi_width;
    uint32_t roi_height;
    uint32_t bin_count;
    uint32_t* r;
    uint32_t* g;
    uint32_t* b;
    uint32_t* y;
    uint32_t* rgb;
    uint32_t* luma;
    uint32_t r_count; /* the samples in each array */
    uint32_t g_count;
    uint32_t b_count;
    uint32_t y_count;
    uint32_t rgb_count;
    uint32_t luma_count;
} oq_zeq_histogram;
OQ_ASSERT_SIZE(oq_zeq_histogram, 68);

/* How the camera is turned; it tells where the top of a face or a figure is. */
enum OQ_SIZED(oq_zeq_orientation, uint32_t) {
    oq_zeq_orientation_unknown = 0,
    oq_zeq_orientation_rotate_0 = 1,
    oq_zeq_orientation_rotate_90 = 2,
    oq_zeq_orientation_rotate_180 = 3,
    oq_zeq_orientation_rotate_270 = 4,
};

/* Every pointer may be null; what the library needs is copied during the call. Grid, AF grid and
 * histogram i belong to entry i of `frame_ae_parameters->exposures`: without those parameters none
 * is taken. A count above the handle's `max_exposures` refuses the whole frame. Exposure gains,
 * colour gains, a colour matrix or a white point that are not finite are left out, and so are
 * colour gains of which one is negative.
 *
 * Frames whose first flash is a pre-flash or main flash are kept apart from the others. That entry
 * of `frame_ae_parameters->flashes` is read whatever `flash_count` says: without one, pass null. */
typedef struct oq_zeq_frame_statistics {
    uint64_t frame_id;                            /* a new value starts a new frame; begin at 1 */
    uint64_t frame_timestamp;                     /* microseconds, rising */
    const oq_zeq_ae_results* frame_ae_parameters; /* the exposure that produced this frame */
    const oq_zeq_af_results* frame_af_parameters; /* the focus results in force for it */
    const oq_zeq_rgbs_grid* const* rgbs_grids;
    uint32_t rgbs_grid_count;
    const oq_zeq_af_filter_grid* const* af_grids;
    uint32_t af_grid_count;
    const oq_zeq_histogram* const* histograms;
    uint32_t histogram_count;
    const oq_zeq_pa_results* frame_pa_parameters; /* what the pipeline applied to it */
    const oq_zeq_face_list* faces;
    oq_zeq_orientation camera_orientation;
    const oq_zeq_awb_results* frame_awb_parameters; /* the white balance in force for it */
} oq_zeq_frame_statistics;
OQ_ASSERT_SIZE(oq_zeq_frame_statistics, 64);

#endif
