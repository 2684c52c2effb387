// Auto exposure behind its exported call: on frames made by hand, and in a closed loop.
#pragma once

#include <gtest/gtest.h>

#include "sim/sim.h"
#include "tests/support/notes.h"

namespace zeq::test {

inline constexpr i32 columns = 40;
inline constexpr i32 rows = 30;

// A module with nothing but this exposure tuning.
inline sim::camera_module tuned(const sim::ae_record& record = {}) {
    sim::camera_module data;
    data.tuning.emplace().ae = record;
    return data;
}

// A grey frame, exposed for 10 ms, whose first `left_columns` have another level.
inline sim::frame grey_frame(u8 level, i32 left_columns = 0, u8 left_level = 0) {
    sim::frame shot = sim::uniform_frame(columns, rows, sim::cell_of(level, level, level));
    shot.exposures[0].rgbs.fill(0, 0, left_columns, rows,
                                sim::cell_of(left_level, left_level, left_level));
    return shot;
}

inline const oq_zeq_exposure_parameters& exposure_of(const oq_zeq_ae_results& results,
                                                     u32 position = 0) {
    return *results.exposures[position].exposure;
}

inline i32 total_of(const oq_zeq_ae_results& results, u32 position = 0) {
    return exposure_of(results, position).total_target_exposure;
}

// Of a flat scene with the built-in tuning: the level rounds to within 3 of 127.
inline bool is_on_target(double level) {
    return level >= 123.5 && level < 130.5;
}

// The newest entry of one of the target's history records.
template <class Element = i32>
Element newest(const sim::library& lib, u16 id) {
    const i32 index = read_record<i32>(lib.notes(), 78).at(0);
    return read_record<Element>(lib.notes(), id).at(saturate_to<size_t>(index));
}

// The frames take no notice of the results. Without a sensor descriptor, each one is measured.
struct open_loop {
    explicit open_loop(const sim::camera_module& data = tuned(), sim::library_setup setup = {})
        : lib(data, std::move(setup)) {
        input.sensor_descriptor = nullptr;
    }

    const oq_zeq_ae_results& run() {
        oq_zeq_ae_results* results = nullptr;
        EXPECT_EQ(oq_zeq_ae_run(lib.handle(), &input, &results), oq_status_ok);
        return *results;
    }

    // As the next frame, 1/30 s after the last.
    const oq_zeq_ae_results& run(sim::frame shot) {
        shot.id = ++frames;
        shot.timestamp_us = frames * 33333;
        EXPECT_EQ(lib.set_statistics(shot), oq_status_ok);
        return run();
    }

    // The totals that the last run aimed at, by slot.
    [[nodiscard]] std::vector<u32> planned() const { return read_record<u32>(lib.notes(), 160); }

    sim::library lib;
    oq_zeq_ae_input input = sim::requests().ae;
    u64 frames = 0;
};

// A camera without noise, in which only auto exposure runs.
struct closed_loop : sim::rig {
    explicit closed_loop(const sim::camera_module& data = sim::standard_module(),
                         sim::library_setup setup = {})
        : rig(sim::run_ae, data, std::move(setup)) {
        cam.parts.sensor.noise = 0;
        cam.parts.sensor.grid_width = 16;
        cam.parts.sensor.grid_height = 12;
    }

    const oq_zeq_ae_results& run(int frames = 1) { return *rig::run(frames).ae; }
};

}  // namespace zeq::test
