/* Auto focus: the requests and the results of `oq_zeq_af_run` and `oq_zeq_af_bracket`. Lens
 * positions are in the actuator's steps. */
#ifndef OQ_ZEQ_AF_H
#define OQ_ZEQ_AF_H

#include <oq_types.h>
#include <oq_zeq_common.h>

enum OQ_SIZED(oq_zeq_focus_mode, uint32_t) {
    oq_zeq_focus_mode_auto = 0,
    oq_zeq_focus_mode_infinity = 1,
    oq_zeq_focus_mode_hyperfocal = 2,
    oq_zeq_focus_mode_manual = 3,
    oq_zeq_focus_mode_hold = 4, /* leaves the lens where it is */
    oq_zeq_focus_mode_auto_continued = 5,
};

enum OQ_SIZED(oq_zeq_focus_range, uint32_t) {
    oq_zeq_focus_range_normal = 0, /* and any other value */
    oq_zeq_focus_range_macro = 1,  /* searches no further out than 500 mm */
};

enum OQ_SIZED(oq_zeq_af_metering_mode, uint32_t) {
    oq_zeq_af_metering_mode_auto = 0,   /* a face, else the middle of the image */
    oq_zeq_af_metering_mode_window = 1, /* the request's `focus_window` */
};

/* In the 0 to 8192 system. A window without width or height counts as none. */
typedef struct oq_zeq_focus_window {
    int32_t left;
    int32_t top;
    int32_t width;
    int32_t height;
} oq_zeq_focus_window;
OQ_ASSERT_SIZE(oq_zeq_focus_window, 16);

enum OQ_SIZED(oq_zeq_manual_focus_action, uint8_t) {
    oq_zeq_manual_focus_action_none = 0,
    oq_zeq_manual_focus_action_focus_distance = 1,
    oq_zeq_manual_focus_action_lens_position = 2, /* and any other value */
    oq_zeq_manual_focus_action_focal_distance = 3,
};

typedef struct oq_zeq_manual_focus_parameters {
    int32_t focus_distance_mm;         /* to the subject */
    int32_t lens_position;             /* not limited to the lens's range */
    int32_t focal_distance;            /* lens to sensor, um; infinity up to the focal length */
    oq_zeq_manual_focus_action action; /* which of the three applies */
} oq_zeq_manual_focus_parameters;
OQ_ASSERT_SIZE(oq_zeq_manual_focus_parameters, 16);

/* Both pointers may be null, and are read during the call only. */
typedef struct oq_zeq_af_input {
    oq_zeq_frame_use frame_use;
    int32_t lens_position;                  /* during the frame; negative when not known */
    uint64_t lens_movement_start_timestamp; /* of the last move; microseconds, the frames' clock */
    oq_zeq_focus_mode focus_mode;
    oq_zeq_focus_range focus_range;
    oq_zeq_af_metering_mode focus_metering_mode;
    oq_zeq_flash_mode flash_mode; /* governs the assist light */
    const oq_zeq_focus_window* focus_window;
    const oq_zeq_manual_focus_parameters* manual_focus;
    uint8_t trigger_new_search; /* non-zero starts afresh with this frame */
} oq_zeq_af_input;
OQ_ASSERT_SIZE(oq_zeq_af_input, 44);

enum OQ_SIZED(oq_zeq_af_status, uint32_t) {
    oq_zeq_af_status_idle = 0,
    oq_zeq_af_status_local_search = 1,
    oq_zeq_af_status_extended_search = 2,
    oq_zeq_af_status_success = 3,
    oq_zeq_af_status_fail = 4,
};

enum OQ_SIZED(oq_zeq_lens_action, uint32_t) {
    oq_zeq_lens_action_none = 0,
    oq_zeq_lens_action_move = 1, /* move the lens to `next_lens_position` */
};

typedef struct oq_zeq_af_results {
    oq_zeq_af_status status;
    uint16_t focus_distance_mm; /* of the current lens position; 10000 after creation */
    int32_t next_lens_position;
    oq_zeq_lens_action lens_action;
    uint8_t use_af_assist_light;         /* 1: switch the assist light on */
    uint8_t final_lens_position_reached; /* 1 once a search has placed the lens */
} oq_zeq_af_results;
OQ_ASSERT_SIZE(oq_zeq_af_results, 20);

enum { oq_zeq_max_bracket_positions = 12 };

enum OQ_SIZED(oq_zeq_bracket_mode, int32_t) {
    oq_zeq_bracket_mode_symmetric = 0,
    oq_zeq_bracket_mode_towards_near = 1, /* the centre and higher positions */
    oq_zeq_bracket_mode_towards_far = 2,  /* the centre and lower positions */
};

/* Bracket positions always rise towards near, also for a module that counts the other way. */
typedef struct oq_zeq_af_bracket_input {
    uint8_t position_count;       /* 0 to 12 */
    oq_zeq_af_results af_results; /* its `next_lens_position` is the centre */
    oq_zeq_bracket_mode bracket_mode;
} oq_zeq_af_bracket_input;
OQ_ASSERT_SIZE(oq_zeq_af_bracket_input, 28);

/* One entry per requested position. */
typedef struct oq_zeq_af_bracket_results {
    uint16_t* focus_distances_mm;
    int32_t* lens_positions;
} oq_zeq_af_bracket_results;
OQ_ASSERT_SIZE(oq_zeq_af_bracket_results, 8);

#endif
