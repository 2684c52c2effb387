/* Coordinate systems, and faces. Every point, window and face that the library takes lies in its
 * internal system, 0 to 8192 on both axes of the image; these calls convert to and from it. They
 * keep no state. */
#ifndef OQ_COORDINATE_H
#define OQ_COORDINATE_H

#include <oq_types.h>

OQ_BEGIN_DECLARATIONS

enum { oq_coordinate_extent = 8192 };

/* The coordinates of an image's edges. Mind the order, which is not that of a rectangle. */
typedef struct oq_coordinate_system {
    int32_t top;
    int32_t left;
    int32_t bottom;
    int32_t right;
} oq_coordinate_system;
OQ_ASSERT_SIZE(oq_coordinate_system, 16);

typedef struct oq_coordinate_point {
    int32_t x;
    int32_t y;
} oq_coordinate_point;
OQ_ASSERT_SIZE(oq_coordinate_point, 8);

typedef struct oq_coordinate_rect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
} oq_coordinate_rect;
OQ_ASSERT_SIZE(oq_coordinate_rect, 16);

/* One face from the caller's detector. The reserved words are the detector's own, and not read. */
typedef struct oq_zeq_face {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
    int32_t reserved_0[10];
    int32_t left_eye_x;
    int32_t left_eye_y;
    int32_t right_eye_x;
    int32_t right_eye_y;
    int32_t reserved_1;
    int32_t mouth_x;
    int32_t mouth_y;
    int32_t reserved_2;
    int32_t landmarks_valid; /* non-zero when the eyes and the mouth were found */
    int32_t reserved_3[2];
} oq_zeq_face;
OQ_ASSERT_SIZE(oq_zeq_face, 100);

enum { oq_zeq_max_faces = 10 }; /* the library looks at no more */

typedef struct oq_zeq_face_list {
    int32_t face_count; /* 0 or less: no faces */
    oq_zeq_face* faces; /* `face_count` of them, in the internal system; the caller's */
} oq_zeq_face_list;
OQ_ASSERT_SIZE(oq_zeq_face_list, 8);

/* Each axis is mapped linearly; the offset from the target's edge is truncated toward zero and the
 * result saturates. An axis on which the source has no extent gives the target's left or top edge.
 * With a null system nothing is converted. */
oq_coordinate_point oq_coordinate_convert(const oq_coordinate_system* source,
                                          const oq_coordinate_system* target,
                                          oq_coordinate_point point);

/* `output` may be `input`. With a null argument nothing is written. */
void oq_coordinate_convert_rect(const oq_coordinate_system* source, const oq_coordinate_rect* input,
                                const oq_coordinate_system* target, oq_coordinate_rect* output);

/* Converts rectangles, eyes and mouths in place. Returns the list's count, 0 without a list. */
int32_t oq_coordinate_convert_faces(oq_zeq_face_list* faces, const oq_coordinate_system* source,
                                    const oq_coordinate_system* target);

OQ_END_DECLARATIONS

#endif
