// A library that runs only brightness and contrast, and frames with a chosen histogram.
#pragma once

#include <algorithm>

#include "sim/sim.h"
#include "tests/support/notes.h"

namespace zeq::test {

// Grey levels at the library's percentiles: 0.005, 0.1, 0.5, 0.9, 0.993 and 0.999.
struct histogram_points {
    u8 black, shadow, median, light, highlight, peak;
};

// 1000 grey cells, exposed so that the library estimates `lux`.
inline sim::frame frame_with(const histogram_points& points, double lux) {
    sim::frame shot = sim::uniform_frame(40, 25, {});
    const std::pair<u8, int> runs[] = {{points.black, 20},     {points.shadow, 200},
                                       {points.median, 560},   {points.light, 200},
                                       {points.highlight, 16}, {points.peak, 4}};
    auto cell = shot.exposures[0].rgbs.cells.begin();
    for (const auto& [level, count] : runs)
        cell = std::fill_n(cell, count, sim::cell_of(level, level, level));
    sim::expose_for_lux(shot, lux);
    return shot;
}

inline sim::camera_module module_with(const sim::gbce_record& record) {
    sim::camera_module data;
    data.tuning.emplace().gbce = record;
    return data;
}

using table = std::vector<u16>;

struct tables {
    table gamma;
    table tone;
    bool operator==(const tables&) const = default;
};

inline tables tables_of(const oq_zeq_gbce_results& results) {
    return {{results.gamma_lut_0, results.gamma_lut_0 + results.gamma_lut_size},
            {results.tone_map_lut, results.tone_map_lut + results.tone_map_lut_size}};
}

struct gbce_rig {
    explicit gbce_rig(const sim::camera_module& data = {}) : lib(data) {}

    // The tables after so many frames of this content.
    tables show(sim::frame shot, int frames = 1) {
        const oq_zeq_gbce_results* results = nullptr;
        for (int i = 0; i < frames; ++i) {
            shot.id = ++frame_id;
            shot.timestamp_us = frame_id * period_us;
            results = lib.process(shot, wanted).gbce;
        }
        return tables_of(*results);
    }

    [[nodiscard]] std::vector<i32> note(u16 id) const { return read_record<i32>(lib.notes(), id); }

    sim::library lib;
    sim::requests wanted{sim::run_gbce};
    u64 period_us = 33333;
    u64 frame_id = 0;
};

}  // namespace zeq::test
