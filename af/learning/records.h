// What the auto focus learns and keeps from one run to the next.
#pragma once

#include <array>
#include <span>

#include "base/convert.h"

namespace zeq {

// ---- The lens

// A lens position is classed by how much the image changes, on average, with a step to or from it.
// Where it hardly changes, the lens has probably met a mechanical stop.
enum fv_change_class : u8 {
    small_fv_change,
    clear_fv_change,
};

// The largest mean of each class, percent.
inline constexpr std::array<u16, 2> fv_change{7, 10000};

template <class Value>
using per_fv_change_class = std::array<Value, fv_change.size()>;

constexpr fv_change_class fv_change_class_of(u16 mean) {
    return mean <= fv_change[small_fv_change] ? small_fv_change : clear_fv_change;
}

inline constexpr u32 calibration_ring_depth = 20;

struct position_calibration {
    std::array<u8, calibration_ring_depth> calibration_fv_change_ring{};  // percent
    u32 calibration_sample_count = 0;
    u32 calibration_fv_change_sum = 0;
    u32 flp_histogram = 0;          // searches that ended here
    u16 calibration_fv_change = 0;  // the mean; 0 counts as no samples
};

// Where successful searches ended ("flp": final lens position).
struct final_positions {
    float flp_weight_sum = 0;  // weighted by how likely each was a scene at infinity
    float flp_weighted_sum = 0;
    u32 flp_count = 0;
    u16 flp_min = 0;
    u16 flp_max = 0;
    u16 flp_infinity_estimate = 0;  // 0 when there is none
};

// The outermost sampled positions of one class at one end of the range, in no order.
struct range_end {
    std::span<u16> list;
    u16 list_count = 0;
    u16 inner_bound = 0;  // the entry nearest to the middle of the range
    u16 inner_bound_index = 0;
    u16 scan_start = 0;  // the outermost entry
    u32 list_samples = 0;
    u32 list_mean = 0;
    u16 end_position = 0;  // the mean of the outermost hundredth of all samples
    u16 end_scan_stop = 0;

    [[nodiscard]] std::span<u16> entries() const { return list.first(list_count); }
    [[nodiscard]] bool is_full() const { return list_count >= list.size(); }
};

// ---- The sensor modes

inline constexpr size_t max_resolutions = 16;

// The ratio of the two filters on a blurred window, until a better one is learnt.
inline constexpr float default_filter_ratio = 1.2464f;

struct af_grid_geometry {
    u16 width = 0;
    u16 height = 0;
    u16 block_width = 0;
    u16 block_height = 0;

    bool operator==(const af_grid_geometry&) const = default;
};

struct learning_histogram {
    static constexpr u16 bin_count = 30;

    std::array<u32, bin_count> bins{};
    u32 count = 0;
    u16 min_bin = 0;  // `bin_count` while a registered histogram is empty
};

struct resolution_data {
    af_grid_geometry geometry;
    learning_histogram ratio_histogram;
    learning_histogram fv_histogram;
};

struct resolution_parameters {
    float learned_filter_ratio = 0;
    u32 learned_min_contrast = 0;
    u32 fv_histogram_unit = 0;
    i16 woi_cell_count = 0;  // at registration; focus values are scaled to windows of this size
};

// ---- The two stored blocks; either can be restored without the other

struct calibration_data {
    std::span<position_calibration> positions;
    per_fv_change_class<u32> calibration_total_low{};  // samples up to the infinity boundary
    per_fv_change_class<u32> calibration_total_high{};
    u16 calibration_infinity_position = 0;  // that boundary
    final_positions finals;
    u16 resolution_count = 0;
    std::array<resolution_data, max_resolutions> resolution_list{};

    [[nodiscard]] i32 last_position() const { return saturate_to<i32>(positions.size()) - 1; }
    [[nodiscard]] bool covers(i32 position) const {
        return position >= 0 && position <= last_position();
    }
    [[nodiscard]] position_calibration& at(i32 position) const {
        return positions[wrap_to<size_t>(position)];
    }
};

struct calibration_parameters {
    per_fv_change_class<range_end> low{};
    per_fv_change_class<range_end> high{};
    u32 low_percentile_need = 0;  // the samples that the last scan asked for
    u32 high_percentile_need = 0;
    u16 calibration_list_capacity = 0;
    std::array<resolution_parameters, max_resolutions> resolutions{};
};

struct af_learning {
    calibration_data data;
    calibration_parameters parameters;
    size_t resolution_index = 0;  // of the current sensor mode
    std::span<u8> block_1;        // room for the stored form of `data`
    std::span<u8> block_2;        // and of `parameters`
};

}  // namespace zeq
