// The percentile registry. The algorithms register their fractions at creation, each analysis
// resolves a whole list in one walk over a histogram, and a reader finds its own by value:
//
//     fsa_register_precentile(fsa, percentile_list::frame, median);
//     ...
//     fsa_get_percentile(frame, percentile_list::frame, median, analysis->cc_y_percentiles);
#pragma once

#include <oq_types.h>

#include <array>
#include <span>

#include "fsa/frame.h"

namespace zeq {

enum class percentile_list : u32 {
    frame = 0,    // whole-frame histograms and the segmentation
    faces = 1,    // face analyses
    regions = 2,  // rectangles and luminance bands
};

inline constexpr size_t percentile_list_count = 3;
inline constexpr size_t max_percentiles = 20;

struct fsa_percentile_list {
    u32 count = 0;
    std::array<float, max_percentiles> values{};  // the first `count` ascend strictly
};

// Per fraction of a list, the first bin from 1 on at which the running count reaches that fraction
// of the total. Never index with one unchecked: a fraction that is not reached leaves the count
// that it asked for, and the slots beyond the list are all ones.
using percentile_bins = std::array<u32, max_percentiles>;

// For creation only. A fraction that is already there is fine, even in a full list; otherwise a
// full list, like a null state, gives `oq_status_bad_argument`.
oq_status fsa_register_precentile(fsa_state* fsa, percentile_list list, float fraction);

// The registered fractions, ascending; none for a null state.
std::span<const float> fsa_percentile_fractions(const fsa_state* fsa, percentile_list list);

// The entry of `bins` for exactly this fraction; 1 when it is not in the list or without a frame.
u32 fsa_get_percentile(const fsa_frame* frame, percentile_list list, float fraction,
                       const percentile_bins& bins);

}  // namespace zeq
