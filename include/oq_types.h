/* What all the camera libraries share: statuses, blobs and the means to declare their records. */
#ifndef OQ_TYPES_H
#define OQ_TYPES_H

#include <stdint.h>

#ifdef __cplusplus
#define OQ_BEGIN_DECLARATIONS extern "C" {
#define OQ_END_DECLARATIONS }
#define OQ_STATIC_ASSERT static_assert
#else
#define OQ_BEGIN_DECLARATIONS
#define OQ_END_DECLARATIONS
#define OQ_STATIC_ASSERT _Static_assert
#endif

/* `enum OQ_SIZED(name, type) {...}` is an enumeration that is stored as `type`. In both languages
 * it can hold every value of that type. */
#ifdef __cplusplus
#define OQ_SIZED(name, type) \
    name:                    \
    type
#else
/* clang-format off */
#define OQ_SIZED(name, type) { name##_size = sizeof(type) }; typedef type name; enum name##_values
/* clang-format on */
#endif

/* The size of a record on 32-bit x86 is part of the binary interface. */
#define OQ_ASSERT_SIZE(type, bytes) \
    OQ_STATIC_ASSERT(sizeof(void*) != 4 || sizeof(type) == (bytes), "size of " #type)

enum OQ_SIZED(oq_status, uint32_t) {
    oq_status_ok = 0,
    oq_status_no_memory = 4,    /* an allocation failed, or a container is full */
    oq_status_missing_data = 8, /* statistics, tuning or module data that the call needs */
    oq_status_not_ready = 16,   /* the persistent data is not available */
    oq_status_bad_argument = 32,
};

/* Bytes and their count. Each call that takes or gives one says who owns the bytes. */
typedef struct oq_data_blob {
    const void* data;
    uint32_t size;
} oq_data_blob;
OQ_ASSERT_SIZE(oq_data_blob, 8);

#endif
