/* Scene detection: the request and the result of `oq_zeq_dsd_run`. */
#ifndef OQ_ZEQ_DSD_H
#define OQ_ZEQ_DSD_H

#include <oq_types.h>
#include <oq_zeq_af.h>

/* One bit per scene. A result is one of them or none. Of the enabled scenes that fit a frame the
 * first counts, in this order: those with a face, firework, low light, landscape, backlight,
 * barcode, document, action. With any face scene enabled, a big face that fits no other is a
 * close-up portrait, even when that bit is off.
 *
 * Baby, firework, landscape, barcode and document need the focus distance. Backlight and action
 * need the AF grid; barcode and document need it too, and an RGBS grid of at least 20 x 20. */
enum OQ_SIZED(oq_zeq_scene, uint32_t) {
    oq_zeq_scene_none = 0,
    oq_zeq_scene_close_up_portrait = 0x1,
    oq_zeq_scene_portrait = 0x2, /* never reported */
    oq_zeq_scene_lowlight_portrait = 0x4,
    oq_zeq_scene_low_light = 0x8,
    oq_zeq_scene_action = 0x10,
    oq_zeq_scene_backlight = 0x20,
    oq_zeq_scene_landscape = 0x40,
    oq_zeq_scene_document = 0x80,
    oq_zeq_scene_firework = 0x100,
    oq_zeq_scene_lowlight_action = 0x200, /* only with a face */
    oq_zeq_scene_baby = 0x400,
    oq_zeq_scene_barcode = 0x800,
};

typedef struct oq_zeq_dsd_input {
    const oq_zeq_af_results* af_results; /* for the focus distance; may be null */
    uint32_t enabled_scenes;             /* the `oq_zeq_scene` bits to look for */
} oq_zeq_dsd_input;
OQ_ASSERT_SIZE(oq_zeq_dsd_input, 8);

#endif
