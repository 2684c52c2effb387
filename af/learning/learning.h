// Learning: where the lens's travel really ends, where infinity really lies, and what a blurred and
// a featureless window look like in each sensor mode.
#pragma once

#include <optional>

#include "af/state.h"
#include "base/block.h"
#include "frame/config/persistent.h"

namespace zeq {

// ---- Sensor modes (resolution.cpp)

std::optional<size_t> find_matching_resolution(const af_grid_geometry& geometry,
                                               const calibration_data& data);

// Makes `geometry` the current mode; a new one is registered with the current window layout.
void select_resolution(af_state& af, const af_grid_geometry& geometry);

// What brings the focus values of the current layout to the size of the mode's first.
float focus_value_scale(const af_state& af);

// The first bin at which the running sum exceeds both `fraction` of the entries and the next bin.
u16 find_histogram_n_percent_min_ind(const learning_histogram& histogram, float fraction);

// Adds the frame's windows to the mode's histograms, and moves the learnt values towards them.
void learn_resolution(af_state& af);

// ---- Samples of the searches (calibration.cpp, percentiles.cpp)

// Records how much the image changed between the previous lens position and this one.
void add_calibration_data(af_state& af, i32 position);

// Moves samples from one total to another. A total never falls below zero.
inline void transfer_samples(u32& from, u32& to, u32 count) {
    from -= std::min(from, count);
    to += count;
}

inline u32 hundredth_of_samples(u32 total) {
    return trunc_to<u32>(0.01f * to_float(total));
}

// Refines both ends of the range in which the lens changes the image.
void estimate_percentile_parameters(const calibration_data& data,
                                    calibration_parameters& parameters);

// ---- The position table (focus_range.cpp)

// No scene at infinity focuses above this position, however the camera is held.
inline i32 infinity_boundary(const lens_position_table& table,
                             const af_optomechanics& optomechanics) {
    return table.position_inf + optomechanics.lens_offset_horz_to_down;
}

void init_calibration_data(calibration_data& data, const lens_position_table& table,
                           const af_optomechanics& optomechanics);

// Records where a successful search ended.
void add_flp(af_state& af, i32 position);

struct focus_range_moves {
    bool soc = false;
    bool inf = false;
    bool eoc = false;

    [[nodiscard]] bool any() const { return soc || inf || eoc; }
};

// Corrects the table a little towards what has been learnt.
focus_range_moves update_focus_range_parameters(lens_position_table& table,
                                                const af_optomechanics& optomechanics,
                                                const af_learning& learning);

// Brings what depends on the infinity boundary in line with a corrected table.
void update_infinity_position(calibration_data& data, const lens_position_table& table,
                              const af_optomechanics& optomechanics);

// Where `entry` goes when the stretch from `pivot` to `old_end` is pulled to `new_end`.
i32 scale_range(i32 entry, i32 pivot, i32 old_end, i32 new_end);

// ---- The stored form (persistence.cpp)

void carve_learning(af_learning& learning, block_carver& block, u32 position_count);

// Both are for a fresh state. A block that is absent, foreign or unsound is not taken.

// False leaves the data all zero.
bool restore_calibration_data(af_learning& learning, const zeqd_af_part& stored);

// Returns the position table that came with the block; all zero when it is not taken.
lens_position_table restore_calibration_parameters(af_learning& learning,
                                                   const zeqd_af_part& stored);

}  // namespace zeq
