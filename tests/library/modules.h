// The module of the whole-library tests.
#pragma once

#include "sim/module.h"

namespace zeq::test {

// A module with every tuning record, so that every table is allocated.
inline sim::camera_module full_module() {
    sim::camera_module data = sim::standard_module();
    data.tuning->gbce.emplace().video.emplace();
    data.tuning->saturation.emplace().entries = {{10, 80}, {1000, 110}};
    data.tuning->awb->lux_cct_ranges = {{100, 2300, 7000}, {20000, 4500, 9000}};
    data.tuning->awb->appearance = {{10, 1000, 2800, {1100, 900}, 50, 20},
                                    {10, 1000, 6500, {1024, 1024}, 0, 0}};
    data.tuning->raw_records.push_back(sim::raw_record(257, 100, {1, 2, 3, 4}));
    return data;
}

}  // namespace zeq::test
