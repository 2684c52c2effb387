// The frame context: the library's copy of one frame's statistics, which every algorithm reads.
#pragma once

#include <oq_zeq_statistics.h>

#include <span>

#include "base/grid.h"
#include "fsa/cell.h"

namespace zeq {

struct fsa_state;
struct fsa_frame_cache;

// Each pointer is null when the frame came without that item. A grid has at least one cell and at
// most `max_grid_width` x `max_grid_height`, but either side alone may exceed its limit.
struct fsa_frame_exposure {
    const oq_zeq_exposure_parameters* exposure = nullptr;  // its gains are finite
    const oq_zeq_sensor_exposure_parameters* sensor_exposure = nullptr;
    const oq_zeq_rgbs_grid* rgbs_grid = nullptr;
    // Has both planes, and any RGBS grid's size. Only the first exposure's is taken.
    const oq_zeq_af_filter_grid* af_grid = nullptr;
    const oq_zeq_histogram* histogram = nullptr;  // `fsa_analyze_frame` overwrites it
    float distance_from_convergence = 0;
};

// A context that never took a frame has no exposures.
struct fsa_frame {
    u64 frame_id = 0;
    u64 timestamp = 0;                        // microseconds
    std::span<fsa_frame_exposure> exposures;  // `max_exposures` entries, by exposure index
    u32 exposure_count = 0;                   // the highest index that was taken, plus 1

    // At most 10. Only left and top are kept from 0 up, and right and bottom up to 8192: a face can
    // still be empty, inverted or off the frame, and its landmarks anywhere.
    std::span<const oq_zeq_face> faces;
    std::span<const oq_zeq_flash_parameters> flashes;  // at most 2
    const oq_zeq_af_results* af_results = nullptr;     // may be null
    const oq_zeq_awb_results* awb_results = nullptr;   // may be null; its ratios are finite

    // What the pipeline applied; always finite. A frame that does not say keeps the last values.
    rgb_gains wb_gains;
    matrix_3x3 color_matrix = identity_3x3;

    fsa_frame_cache* cache = nullptr;  // never null; for the analyses alone
    bool grid_size_changed = false;    // against the previous RGBS grid of this context
    bool weight_grid_changed = false;
    oq_zeq_orientation camera_orientation = oq_zeq_orientation_unknown;  // may be any value
};

// The state that owns the frame, and its two contexts: the last frame lit by a pre-flash or main
// flash, and the last other one. Null only for a null frame.
const fsa_state* fsa_state_of(const fsa_frame* frame);
fsa_frame* fsa_get_flash_frame(const fsa_frame* frame);
fsa_frame* fsa_get_nonflash_frame(const fsa_frame* frame);

// An exposure of the frame; one without any item when there is no such exposure.
inline const fsa_frame_exposure& fsa_exposure(const fsa_frame* frame, u32 index = 0) {
    static constexpr fsa_frame_exposure none;
    return frame != nullptr && index < frame->exposure_count ? frame->exposures[index] : none;
}

// The grids of an exposure; empty when they are missing. See also `fsa_get_luminance_grid`.
inline grid_view<const oq_zeq_rgbs_cell> fsa_rgbs_cells(const fsa_frame* frame, u32 index = 0) {
    const oq_zeq_rgbs_grid* const grid = fsa_exposure(frame, index).rgbs_grid;
    if (grid == nullptr) return {};
    return {grid->cells, grid->width, grid->height};
}

struct fsa_af_planes {
    grid_view<const i32> filter_response_1;  // the caller's values, of any sign
    grid_view<const i32> filter_response_2;
};

// Of the first exposure, the only one whose AF grid is taken.
inline fsa_af_planes fsa_af_responses(const fsa_frame* frame) {
    const oq_zeq_af_filter_grid* const grid = fsa_exposure(frame).af_grid;
    if (grid == nullptr) return {};
    return {{grid->filter_response_1, grid->width, grid->height},
            {grid->filter_response_2, grid->width, grid->height}};
}

// A torch does not count: it is steady light.
constexpr bool fsa_is_flash_lit(std::span<const oq_zeq_flash_parameters> flashes) {
    return !flashes.empty() && (flashes[0].status == oq_zeq_flash_status_pre ||
                                flashes[0].status == oq_zeq_flash_status_main);
}

}  // namespace zeq
