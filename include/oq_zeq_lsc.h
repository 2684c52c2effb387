/* Lens-shading tables, in the one form that the characterisation and the pipeline share. */
#ifndef OQ_ZEQ_LSC_H
#define OQ_ZEQ_LSC_H

#include <oq_types.h>

/* The order of the four Bayer channels in a table or a list. The names describe each order as a
 * permutation of R, Gr, Gb, B. */
enum OQ_SIZED(oq_zeq_color_order, uint16_t) {
    oq_zeq_color_order_swap_pairs = 0,  /* Gr, R, B, Gb */
    oq_zeq_color_order_identity = 1,    /* R, Gr, Gb, B */
    oq_zeq_color_order_reverse = 2,     /* B, Gb, Gr, R */
    oq_zeq_color_order_swap_halves = 3, /* Gb, B, R, Gr */
};

enum OQ_SIZED(oq_zeq_lsc_mode, uint16_t) {
    oq_zeq_lsc_mode_single = 0,        /* only the first table is used */
    oq_zeq_lsc_mode_characterised = 1, /* the tables as they are */
    oq_zeq_lsc_mode_calibrated = 2, /* the reference tables times the calibration memory's ratios */
};

typedef struct oq_zeq_lsc_grid_info {
    uint8_t reserved_0[4];
    uint8_t version; /* 100; from 101 on, tables are chosen by their sensor chromaticity */
    uint8_t reserved_1[3];
    oq_zeq_lsc_mode mode;
    uint16_t table_count;
    uint16_t width; /* grid points; the outer ones lie on the edges of the image */
    uint16_t height;
} oq_zeq_lsc_grid_info;
OQ_ASSERT_SIZE(oq_zeq_lsc_grid_info, 16);

/* The light under which a table was measured. */
typedef struct oq_zeq_lsc_table_head {
    uint16_t light_source_type; /* types 1, 12 and 20 count as related, and so do 17 and 19 */
    uint16_t reserved;
    uint16_t cie_x; /* CIE 1931 chromaticity, Q16 */
    uint16_t cie_y;
} oq_zeq_lsc_table_head;
OQ_ASSERT_SIZE(oq_zeq_lsc_table_head, 8);

/* A run of `table_count` items, each a head followed by four row-major planes of width x height
 * gains (4096 is 1.0) in the sensor's colour order. Item t lies t * (8 + 8 * width * height) bytes
 * after both `table_heads` and `tables`. */
typedef struct oq_zeq_lsc_tables {
    oq_zeq_lsc_grid_info* grid_info;
    oq_zeq_lsc_table_head* table_heads;
    uint16_t* tables;
} oq_zeq_lsc_tables;
OQ_ASSERT_SIZE(oq_zeq_lsc_tables, 12);

#endif
