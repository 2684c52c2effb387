// An auto-focus state without tuning, whose windows are set by hand and whose analyses are called
// one at a time.
//
// The built-in state has 15 windows on a 5 x 3 grid (centre 7 with 2, 6, 8 and 12 around it,
// corners 0, 4, 10 and 14, the bottom row from 10); the window-count fractions are half 7, third 5,
// quarter 3, fifth 3, sixth 2, three quarters 11 and two thirds 10. The lens table is soc 100,
// inf 175, hyperfocal 181, 1200 mm 190, 950 mm 197, 500 mm 207, 300 mm 230, 100 mm 380, 85 mm 400
// and eoc 430; the lens runs from 0 to 1023 and the self-calibration keeps 1024 positions. The
// contrast levels are multiples of 131072: C2 262144, C3 393216, C4 524288, C6 786432,
// C8 1048576.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "af/af.h"
#include "af/descriptors/descriptors.h"
#include "af/learning/learning.h"
#include "af/search/search.h"

namespace zeq::test {

inline constexpr i32 woi_total = 15;

// The ratio of the two filters that the tests take for a blurred window; 1.25 keeps them exact.
inline constexpr float blurred_ratio = 1.25f;

class focus_fixture : public ::testing::Test {
protected:
    focus_fixture() { af.learning.parameters.resolutions[0].learned_filter_ratio = blurred_ratio; }

    woi_record& woi(i32 index) { return woi_at(af, index); }

    // Frame `frame` of a search that has already begun.
    void search(oq_zeq_af_status status, lens_direction direction, i32 reference_step = 17,
                u32 frame = 4) {
        af.results.status = status;
        af.search.search_direction = direction;
        af.search.previous_search_direction = direction;
        af.search.reference_step = reference_step;
        af.search.local_search_flags = local_step_taken;
        af.frame_counter = frame;
    }

    // Every window valid and unsaturated, as at the start of a search.
    void validate_all() {
        for (const woi_record& window : af.wois) af.selection.valid_woi_mask.add(window.index);
        af.selection.valid_woi_count = woi_total;
        af.selection.valid_unsaturated_woi_count = woi_total;
    }

    // Every window valid and showing the values of the frame before.
    void hold_values(i32 fv_1, i32 fv_2) {
        search(oq_zeq_af_status_local_search, towards_near);
        validate_all();
        for (woi_record& window : af.wois) {
            window.stats.fv_1 = fv_1;
            window.stats.fv_2 = fv_2;
            window.change = {.previous_fv_1 = fv_1,
                             .previous_fv_2 = fv_2,
                             .fv_rise_1 = 1,
                             .fv_fall_1 = 1,
                             .fv_rise_2 = 1,
                             .fv_fall_2 = 1};
        }
    }

    // A window near its peak at `peak`, on both filters and in the forward pass, with the peak's
    // interval 5 either side; its course and values are the caller's.
    static void peak_at(woi_record& window, i32 peak) {
        window.ratio.step_weight = 1;
        window.ratio.woi_state = woi_near_peak;
        window.peaks = {.peak_position = peak,
                        .second_peak_position = peak,
                        .peak_interval = {peak - 5, peak + 5},
                        .second_peak_interval = {peak - 5, peak + 5}};
        window.forward = window.peaks;
    }

    // The lens positions of the last frames, the latest first.
    void lens_went(std::initializer_list<i32> latest_first) {
        u32 age = 0;
        for (const i32 position : latest_first) {
            af.lens.lens_history
                .slots[frame_ring<i32, woi_history_depth>::slot(af.frame_counter, age++)] =
                position;
        }
        af.lens.frame_lens_position = *latest_first.begin();
        af.lens.previous_lens_position = *(latest_first.begin() + 1);
    }

    static void set_history(woi_ring& ring, u32 frame_counter,
                            std::initializer_list<i32> latest_first) {
        u32 age = 0;
        for (const i32 value : latest_first)
            ring.slots[woi_ring::slot(frame_counter, age++)] = value;
    }

    std::unique_ptr<af_state, decltype(&af_deinit)> owner{af_init(nullptr, nullptr, nullptr),
                                                          &af_deinit};
    af_state& af = *owner;
};

}  // namespace zeq::test
