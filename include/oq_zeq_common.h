/* What the requests of several algorithms share. */
#ifndef OQ_ZEQ_COMMON_H
#define OQ_ZEQ_COMMON_H

#include <oq_types.h>

/* What the frames are for. It chooses limits, and how much the results are smoothed. */
enum OQ_SIZED(oq_zeq_frame_use, uint32_t) {
    oq_zeq_frame_use_preview = 0,
    oq_zeq_frame_use_still = 1,
    oq_zeq_frame_use_continuous = 2, /* a preview from which stills are taken */
    oq_zeq_frame_use_video = 3,
};

enum OQ_SIZED(oq_zeq_flash_mode, uint32_t) {
    oq_zeq_flash_mode_auto = 0,
    oq_zeq_flash_mode_on = 1,
    oq_zeq_flash_mode_off = 2,
};

#endif
