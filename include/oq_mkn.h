/* liboq_mkn: maker-note containers of typed, numbered records.
 *
 * A serialised container is little-endian: a 24-byte header (tag, total size, 16 zero bytes), then
 * the records, each an `oq_mkn_record_header` whose size includes itself, the payload, and zeros up
 * to a multiple of 8 bytes. */
#ifndef OQ_MKN_H
#define OQ_MKN_H

#include <oq_types.h>

OQ_BEGIN_DECLARATIONS

typedef struct oq_mkn_container* oq_mkn_handle;

enum {
    oq_mkn_header_size = 24,
    oq_mkn_tag = 0x4E4D514F /* "OQMN", the tag of the containers that this library writes */
};

/* The type of a record's elements. */
enum OQ_SIZED(oq_mkn_format, uint8_t) {
    oq_mkn_format_bytes = 2,
    oq_mkn_format_i16 = 3,
    oq_mkn_format_u16 = 4,
    oq_mkn_format_i32 = 5,
    oq_mkn_format_u32 = 6,
    oq_mkn_format_text = 9,
    oq_mkn_format_f32 = 14,
};

typedef struct oq_mkn_record_header {
    uint32_t size; /* bytes */
    oq_mkn_format data_format;
    uint8_t reserved; /* 0 */
    uint16_t name_id;
} oq_mkn_record_header;
OQ_ASSERT_SIZE(oq_mkn_record_header, 8);

/* An empty container that can grow to `capacity` serialised bytes without allocating again. Null
 * when memory is short or the header would not fit. Pass 0 for `flags` and `reserved`. */
oq_mkn_handle oq_mkn_init(uint32_t flags, uint32_t capacity, uint32_t reserved);

/* Frees the container and what `oq_mkn_prepare` returned; null is accepted. */
void oq_mkn_uninit(oq_mkn_handle container);

/* Stores a copy of `count` elements. A record of the same format and name is replaced where it
 * stands. Calls may overlap. `key` may be null and does not change what is stored.
 * Nothing changes on failure: `oq_status_no_memory` when the container has no room,
 * `oq_status_bad_argument` for a null container, missing data or an unknown format. */
oq_status oq_mkn_add_record(oq_mkn_handle container, oq_mkn_format data_format, uint16_t name_id,
                            const void* data, uint32_t count, const char* key);

/* The serialised container; empty for a null one. The bytes belong to the container and change with
 * the next record that is added. Pass 0 for `flags`. */
oq_data_blob oq_mkn_prepare(oq_mkn_handle container, uint32_t flags);

/* Non-zero when the blob holds at least a header, and that carries `tag`. */
int oq_mkn_is_valid(const oq_data_blob* blob, uint32_t tag);

/* Finds the record of `header->data_format` and `header->name_id` and sets `header->size` to the
 * size of its payload, 0 when there is none. With `dest`, also copies the payload there: ask for
 * the size first. A damaged record hides itself and those after it. `oq_status_bad_argument` when
 * the blob is no container. Pass 0 for `flags`. */
oq_status oq_mkn_get_record(const oq_data_blob* blob, uint32_t flags, oq_mkn_record_header* header,
                            void* dest);

OQ_END_DECLARATIONS

#endif
