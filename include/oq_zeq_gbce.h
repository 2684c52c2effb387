/* Global brightness and contrast enhancement: the request and the results of `oq_zeq_gbce_run`. */
#ifndef OQ_ZEQ_GBCE_H
#define OQ_ZEQ_GBCE_H

#include <oq_types.h>
#include <oq_zeq_common.h>

enum OQ_SIZED(oq_zeq_gbce_level, int32_t) {
    oq_zeq_gbce_level_default = -1, /* as the tuning says */
    oq_zeq_gbce_level_base = 0,     /* the base curves as they are */
    oq_zeq_gbce_level_stretch = 1,  /* stretched between the frame's black and white */
    oq_zeq_gbce_level_contrast = 2, /* and above: also mixed with the tuning's contrast curves */
};

typedef struct oq_zeq_gbce_input {
    oq_zeq_gbce_level gbce_level;
    oq_zeq_frame_use frame_use; /* video has its own tuning */
    float ev_shift;             /* exposure compensation, EV; counts from -10 to just below 0 */
} oq_zeq_gbce_input;
OQ_ASSERT_SIZE(oq_zeq_gbce_input, 12);

/* Each table spans the input levels from black to white. A size of 0 means no table. */
typedef struct oq_zeq_gbce_results {
    uint16_t* gamma_lut_0; /* one per colour channel, all equal; 0 to 255 */
    uint16_t* gamma_lut_1;
    uint16_t* gamma_lut_2;
    uint16_t* tone_map_lut;  /* gains, 1024 is 1.0 */
    uint32_t gamma_lut_size; /* entries */
    uint32_t tone_map_lut_size;
} oq_zeq_gbce_results;
OQ_ASSERT_SIZE(oq_zeq_gbce_results, 24);

#endif
