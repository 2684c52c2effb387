// What the library remembers from one run to the next, as a maker-note container of its own.
#pragma once

#include <oq_mkn.h>

#include <span>

#include "base/convert.h"

namespace zeq {

// The tags name the layout of the blocks; an algorithm takes only blocks whose tag and size it
// knows. What is absent is zero or empty.
struct zeqd_af_part {
    u32 tag_1 = 0;
    u32 tag_2 = 0;
    std::span<const u8> block_1;
    std::span<const u8> block_2;
};

struct zeqd_ae_part {
    u32 tag = 0;
    u32 tag_2 = 0;
    std::span<const u8> data;
};

// The parts are as they were read at creation.
struct zeqd_data {
    u32 run_counter = 0;  // 1 on the first run
    zeqd_af_part af;
    zeqd_ae_part ae;
    // Holds one set of records, which every export replaces in place. Null until it is reserved,
    // and when memory was short.
    oq_mkn_handle out_container = nullptr;
};

// A null or foreign blob counts as a first run. Null when memory is short.
zeqd_data* zeqd_data_init(const oq_data_blob* blob);

// Makes room for exports of parts of these sizes. The records of a part keep their sizes, so the
// room is never short for a later export of the same parts.
void zeqd_data_reserve(zeqd_data& zeqd, const zeqd_af_part& af, const zeqd_ae_part& ae);

// Null is accepted.
void zeqd_data_deinit(zeqd_data* zeqd);

// Serialises the run counter and the two parts into `out`, in place of the export before.
// `oq_status_not_ready`, with `out` empty, when they do not all fit.
oq_status zeqd_data_export(const zeqd_data& zeqd, const zeqd_af_part& af, const zeqd_ae_part& ae,
                           oq_data_blob& out);

}  // namespace zeq
