// One frame's statistics as a value that can be recorded, copied and changed by hand.
#pragma once

#include "sim/settings.h"

namespace sim {

// An empty grid is not handed over; an empty `response_1` means no AF grid.
struct exposure_statistics {
    grid<oq_zeq_rgbs_cell> rgbs{};
    grid<i32> response_1{};
    grid<i32> response_2{};
};

struct lens_state {
    i32 position = 175;         // in the module's own counting
    u64 move_timestamp_us = 0;  // when it last started to move
};

struct frame {
    u64 id = 1;
    u64 timestamp_us = 0;
    settings applied{};
    lens_state lens{};
    std::vector<exposure_statistics> exposures{};  // in the order of the applied exposures
    std::vector<oq_zeq_face> faces{};
    oq_zeq_orientation orientation = oq_zeq_orientation_rotate_0;

    // Makes it the frame after this one, with the same content.
    void advance(u32 period_us = 33333) {
        ++id;
        timestamp_us += period_us;
    }
};

constexpr oq_zeq_rgbs_cell cell_of(u8 r, u8 g, u8 b, u8 saturation = 0) {
    return {g, r, b, g, saturation};
}

// Frame 1, exposed for 10 ms at gain 1, with equal cells and an AF grid of equal responses.
frame uniform_frame(u16 width, u16 height, const oq_zeq_rgbs_cell& cell, i32 response = 1000);

// The average of (Gr + R + B + Gb) / 4 over the cells whose centres lie in `area`.
double mean_level(const grid<oq_zeq_rgbs_cell>& rgbs,
                  const oq_coordinate_rect& area = {0, 0, oq_coordinate_extent,
                                                    oq_coordinate_extent});

// Sets the first exposure's time, at gain 1, to the whole microseconds at which a library of ISO
// 100 comes closest to estimating `lux` from the cells as they are.
void expose_for_lux(frame& shot, double lux);

// The first of `cell_count` cells along an axis whose centre is not before `coordinate`.
i32 first_cell_from(i32 coordinate, i32 cell_count);

// A frame in the library's form, for as long as the frame stays as it is. It allocates nothing. A
// test may damage any of the records, or hang histograms on `statistics`.
struct statistics_view {
    explicit statistics_view(const frame& source);
    statistics_view(const statistics_view&) = delete;
    statistics_view& operator=(const statistics_view&) = delete;

    template <class Record>
    using per_exposure = std::array<Record, oq_zeq_max_exposures>;

    oq_zeq_frame_statistics statistics{};
    per_exposure<oq_zeq_rgbs_grid> rgbs_grids{};
    per_exposure<const oq_zeq_rgbs_grid*> rgbs_grid_list{};
    per_exposure<oq_zeq_af_filter_grid> af_grids{};
    per_exposure<const oq_zeq_af_filter_grid*> af_grid_list{};
    oq_zeq_face_list faces{};
    oq_zeq_ae_results ae{};
    per_exposure<oq_zeq_ae_exposure_result> exposures{};
    oq_zeq_weight_grid weights{};
    oq_zeq_pa_results pa{};
    oq_zeq_lsc_tables lsc_tables{};
};

}  // namespace sim
