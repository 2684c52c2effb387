// The state that the analysis and the table construction share.
#pragma once

#include "gbce/gbce.h"
#include "gbce/tuning.h"
#include "util/filter.h"

namespace zeq {

// Contrast strengths, ratios, mixing weights and gains are all Q10.
inline constexpr int gbce_fraction_bits = 10;
inline constexpr i32 gbce_unity = 1 << gbce_fraction_bits;

constexpr i32 rounded_from_q10(i32 value) {
    return (value + gbce_unity / 2) >> gbce_fraction_bits;
}

// As constructed they leave the curves as they are.
struct gbce_parameters {
    i32 black = 0;
    i32 white = gbce_level_range;
    i32 contrast = 0;  // from minus to plus `gbce_unity`
};

// The same as the filter and the maker note take them.
using gbce_sample = std::array<i32, 3>;

constexpr gbce_sample sample_of(const gbce_parameters& parameters) {
    return {parameters.black, parameters.white, parameters.contrast};
}

// Entries from `black` up to, but without, `white`.
struct gbce_index_span {
    size_t black = 0;
    size_t white = 0;
    bool operator==(const gbce_index_span&) const = default;
};

struct gbce_curve_mix {
    gbce_curve_role second = gbce_curve_base;
    i32 weight_q10 = 0;
    bool operator==(const gbce_curve_mix&) const = default;
};

// What one table is made from, besides its mode, which fixes its length.
struct gbce_table_plan {
    gbce_index_span span;
    gbce_curve_mix mix;
    bool operator==(const gbce_table_plan&) const = default;
};

// The last table of one kind as it was made. A table of the same mode, length and plan comes out
// the same, so it is copied from here instead of made again; the caller's copy is not trusted, as
// the caller may have written to it.
struct gbce_made_table {
    std::span<u16> entries;           // room for the longer of the two modes
    const gbce_mode* mode = nullptr;  // none made yet
    gbce_table_plan plan;
};

struct gbce_state {
    oq_zeq_gbce_results results{};  // its tables have room for the longer of the two modes
    gbce_modes modes;
    filter_state* filter = nullptr;  // one history for both modes
    gbce_parameters latest;          // levels after an analysis, indices after a table
    oq_mkn_handle mkn = nullptr;
    std::array<gbce_made_table, 2> made;  // by `gbce_table`
};

}  // namespace zeq
