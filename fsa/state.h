// The analysis state: its limits, the module's colour tables, and what outlasts a frame.
#pragma once

#include <oq_mkn.h>

#include <array>
#include <span>

#include "cpu/level.h"
#include "frame/config/configuration.h"
#include "fsa/color_matrices.h"
#include "fsa/frame.h"
#include "fsa/motion.h"
#include "fsa/percentiles.h"
#include "fsa/skin_type.h"
#include "util/polygon.h"

namespace zeq {

struct fsa_flicker_state;

enum fsa_slot : u32 { fsa_slot_nonflash = 0, fsa_slot_flash = 1, fsa_slot_count = 2 };

// The metering weights, which both slots share. They are all 1 until the first arrive, and are read
// cell by cell from the start of their room, whatever size they were made for.
struct fsa_weights {
    std::span<u8> prev_weight_grid;  // as the caller last gave them
    i32 prev_width = 0;
    i32 prev_height = 0;
    std::span<u8> room;
    std::span<u8> coarse_room;
    grid_view<u8> weight_grid;         // in the size of the RGBS grid
    grid_view<u8> coarse_weight_grid;  // in the size of the segmentation's reduced grid
};

struct fsa_state {
    // Constant after creation, for any algorithm to read. Each table may be empty.
    u16 max_grid_width = 0;
    u16 max_grid_height = 0;
    u32 max_exposures = 0;
    const tuningconfiguration* tuning = nullptr;  // may be null
    oq_mkn_handle mkn = nullptr;                  // may be null
    std::span<fsa_ccm_entry> ccm_entries;         // by ascending colour temperature
    std::span<float> ccm_matrices;                // their second matrices, back to back
    // Lines of equal colour temperature in the (R/G, B/G) plane, warmest first, and their kelvins.
    std::span<polygon_directed_edge> light_source_edges;
    std::span<i32> light_source_ccts;
    std::array<fsa_percentile_list, percentile_list_count> percentile_lists;
    wide_isa allowed_isa = wide_isa::none;  // the widest wide files that the processor may run

    // Written by the intake.
    std::array<fsa_frame, fsa_slot_count> frames;
    fsa_slot current_slot = fsa_slot_nonflash;
    fsa_weights weights;
    oq_zeq_lsc_tables lsc_tables_copy{};  // see `fsa_applied_lsc_tables`
    u64 lsc_gain_room = 0;

    // The history of the analyses, each for its owner alone.
    fsa_motion_contrast motion_contrast;
    fsa_motion_luminance motion_luminance;
    filter_state* cell_filter = nullptr;  // per coarse cell; no analysis feeds it
    filter_state* segments_filter = nullptr;
    filter_state* lux_filter = nullptr;  // see `fsa_filtered_lux_level_estimate`
    fsa_flicker_state* flicker = nullptr;
    fsa_skin_type skin_type;
};

// Whether the files built for AVX may run. The one place of this folder that asks.
inline bool fsa_runs_avx(const fsa_state& fsa) {
    return fsa.allowed_isa >= wide_isa::avx;
}

// The lens-shading table that the pipeline last reported as applied: one table, on a grid that is
// not empty but may be of any size. Null until there was one, and for a null state.
const oq_zeq_lsc_tables* fsa_applied_lsc_tables(const fsa_state* fsa);

}  // namespace zeq
