// A white map that can be checked by hand, and a library to feed single frames to.
#pragma once

#include <gtest/gtest.h>

#include "awb/state.h"
#include "frame/handle.h"
#include "sim/sim.h"
#include "tests/support/notes.h"

namespace zeq::test {

// The straight locus runs from 2000 K to 11000 K, with a cross-section at every 1000 K. At green
// 128, red falls and blue rises by 8 levels per 1000 K. `offset` is added to both: the inner region
// reaches 2 levels to either side, the middle one 6, the outer one 12.
constexpr polygon_point on_locus(float cct, float offset = 0) {
    return {(128 - cct / 125 + offset) / 128, (24 + cct / 125 + offset) / 128};
}

constexpr oq_zeq_rgbs_cell cell_at(float cct, float offset = 0) {
    const polygon_point color = on_locus(cct, offset);
    return sim::cell_of(round_to<u8>(128 * color.x), 128, round_to<u8>(128 * color.y));
}

inline oq_cmc_chromaticity to_q10(polygon_point point) {
    return {round_to<u16>(1024 * point.x), round_to<u16>(1024 * point.y)};
}

inline sim::awb_map_item map_item(u16 cct, float offset = 0) {
    const auto vertex = [&](float side) { return to_q10(on_locus(cct, offset + side)); };
    return {cct, vertex(-6), vertex(6), vertex(-12), vertex(12), vertex(-2), vertex(2)};
}

// It has no characterisation.
inline sim::camera_module straight_module() {
    sim::camera_module data;
    sim::awb_record& awb = data.tuning.emplace().awb.emplace();
    awb.segment_count = 10;
    awb.restriction_maps = {{0, {map_item(11000), map_item(2000)}}};
    return data;
}

// Of a characterisation that has only these light sources.
inline rgb_gains daylight_gains_of(std::vector<oq_cmc_light_source> entries) {
    oq_cmc_light_sources sources{};
    sources.count = saturate_to<u16>(entries.size());
    sources.entries = entries.data();
    oq_cmc_data cmc{};
    cmc.light_sources = &sources;
    return awb_compute_RperG_BperG_at_5500K(&cmc);
}

// Of the initial white point of a uniform frame, since the distance sums drop every cell's
// fraction.
inline constexpr float truncation_error = 2e-3f;

inline constexpr oq_zeq_rgbs_cell black = sim::cell_of(0, 0, 0);

struct balancer {
    explicit balancer(const sim::camera_module& data = straight_module()) : lib(data) {}

    // Runs on `frames` copies of `shot`, 1/30 s apart.
    oq_zeq_awb_results run(int frames = 1) {
        sim::results answers;
        for (int i = 0; i < frames; ++i) {
            shot.advance();
            answers = lib.process(shot, wanted);
        }
        EXPECT_EQ(answers.status, oq_status_ok);
        return answers.awb != nullptr ? *answers.awb : oq_zeq_awb_results{};
    }

    void fill(const oq_zeq_rgbs_cell& cell) { std::ranges::fill(grid().cells, cell); }

    // The accurate white point after so many frames of one colour.
    polygon_point see(const oq_zeq_rgbs_cell& cell, int frames = 1) {
        fill(cell);
        return accurate_white(run(frames));
    }

    sim::grid<oq_zeq_rgbs_cell>& grid() { return shot.exposures[0].rgbs; }
    awb_state& state() const { return *lib.handle()->awb; }

    template <class Element = float>
    std::vector<Element> record(u16 id) const {
        return read_record<Element>(lib.notes(), id);
    }

    polygon_point point_record(u16 id) const {
        const std::vector<float> values = record(id);
        return values.size() == 2 ? polygon_point{values[0], values[1]} : polygon_point{NAN, NAN};
    }

    sim::library lib;
    sim::requests wanted{sim::run_awb};
    sim::frame shot = sim::uniform_frame(20, 20, cell_at(5000));
};

inline testing::AssertionResult is_near(polygon_point actual, polygon_point expected,
                                        float tolerance = 1e-4f) {
    if (distance_between(actual, expected) <= tolerance) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ") is not ("
                                       << expected.x << ", " << expected.y << ")";
}

}  // namespace zeq::test
