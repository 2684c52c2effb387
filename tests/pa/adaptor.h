// A handle whose parameter adaptation is fed by hand, with frames 40 ms apart.
#pragma once

#include <gtest/gtest.h>

#include "base/lsc_tables.h"
#include "sim/sim.h"
#include "tests/support/notes.h"

namespace zeq::test {

using table_weights = std::vector<u16>;

inline constexpr float not_a_number = std::numeric_limits<float>::quiet_NaN();
inline constexpr float infinite = std::numeric_limits<float>::infinity();

struct adaptor {
    static constexpr u32 frame_period_us = 40000;

    explicit adaptor(const sim::camera_module& data = sim::standard_module()) : lib(data) {
        shot.timestamp_us = 5000000;
    }

    // The results live in the library and the next run reports at the same address, so a test that
    // compares two runs has to copy the values first.
    const oq_zeq_pa_results& run_without_frame() {
        oq_zeq_pa_results* results = nullptr;
        EXPECT_EQ(oq_zeq_pa_run(lib.handle(), &input, &results), oq_status_ok);
        return *results;
    }

    const oq_zeq_pa_results& run() {
        // The frame moves on by one period before it is submitted, so each call hands over a later
        // frame than the call before.
        shot.advance(frame_period_us);
        EXPECT_EQ(lib.set_statistics(shot), oq_status_ok);
        return run_without_frame();
    }

    // The number of runs up to and including the next that builds a table; 0 when none does.
    int runs_until_update(int limit = 100) {
        for (int runs = 1; runs <= limit; ++runs) {
            if (run().lsc_updated != 0) return runs;
        }
        return 0;
    }

    [[nodiscard]] table_weights weights() const { return read_record<u16>(lib.notes(), 51); }
    [[nodiscard]] std::vector<float> note(u16 id) const {
        return read_record<float>(lib.notes(), id);
    }

    sim::library lib;
    sim::frame shot = sim::uniform_frame(12, 8, sim::cell_of(100, 100, 100));
    // The accurate R/G and B/G come first, then the final pair, then the colour temperature.
    oq_zeq_awb_results awb{0.5f, 0.8f, 0.5f, 0.8f, 5000, 0};
    oq_zeq_exposure_parameters exposure{10000, 1, 1, -1, 10000, 0, 100};
    // These point at members of the same object, so a copied adaptor would still read the awb and
    // exposure of the original. Tests set a pointer to null to withhold that input.
    oq_zeq_pa_input input{0, nullptr, &awb, &exposure, nullptr};
};

}  // namespace zeq::test
