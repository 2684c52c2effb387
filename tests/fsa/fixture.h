// An analysis state on its own, so that a test decides what is registered and who asks first.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "fsa/fsa.h"
#include "sim/sim.h"
#include "tests/support/notes.h"

namespace zeq::test {

constexpr oq_zeq_rgbs_cell grey(u8 level) {
    return sim::cell_of(level, level, level);
}

// Any levels and saturation.
template <class Random>
std::vector<oq_zeq_rgbs_cell> random_cells(size_t count, Random& random) {
    std::vector<oq_zeq_rgbs_cell> cells(count);
    for (oq_zeq_rgbs_cell& cell : cells) {
        for (u8* level : {&cell.avg_gr, &cell.avg_r, &cell.avg_b, &cell.avg_gb, &cell.saturation})
            *level = wrap_to<u8>(random());
    }
    return cells;
}

// A frame without that exposure makes at() throw instead of reading past the end.
inline sim::grid<oq_zeq_rgbs_cell>& cells_of(sim::frame& shot, size_t exposure = 0) {
    return shot.exposures.at(exposure).rgbs;
}

// A second exposure, like the first.
inline void add_exposure(sim::frame& shot) {
    // The shot must have AE parameters and exactly one exposure, because the new entry gets the
    // fixed index 1 and has to match the position of the copy.
    shot.exposures.push_back(shot.exposures.front());
    shot.applied.ae->exposures.push_back({.exposure_index = 1});
}

inline oq_zeq_face face_at(i32 left, i32 top, i32 right, i32 bottom) {
    oq_zeq_face face{};
    face.left = left;
    face.top = top;
    face.right = right;
    face.bottom = bottom;
    return face;
}

inline std::array<i32, 4> edges(const oq_coordinate_rect& rect) {
    return {rect.left, rect.top, rect.right, rect.bottom};
}

// A module with this characterisation and nothing else.
inline sim::camera_module module_with(sim::characterisation cmc) {
    return {.tuning = sim::tuning{}, .cmc = std::move(cmc)};
}

// Owns a tuning configuration and the analysis state built on it. A test passes frames in with
// take, which keeps the shot's identifier, or take_next, which gives it a new one, and then
// queries the returned frame. Copying is deleted because the destructor releases both raw handles.
struct analysis {
    explicit analysis(const sim::camera_module& data = {}, u32 max_width = 40, u32 max_height = 32)
        : image(sim::encode(data)) {
        const oq_data_blob blob{image.tuning.data(), static_cast<u32>(image.tuning.size())};
        tuning = tuningconfiguration_init(&blob, nullptr, image.cmc.get(), nullptr);
        // The 2 is the exposure limit: a frame that announces 3 is refused.
        fsa = fsa_init(tuning, max_width, max_height, 2, mkn.handle);
    }
    ~analysis() {
        // Released in reverse order, since the state was made from the tuning.
        fsa_deinit(fsa);
        tuningconfiguration_deinit(tuning);
    }
    analysis(const analysis&) = delete;
    analysis& operator=(const analysis&) = delete;

    [[nodiscard]] fsa_frame* take(const sim::statistics_view& view) const {
        return fsa_frame_init(fsa, view.statistics);
    }
    fsa_frame* take(const sim::frame& shot) const { return take(sim::statistics_view(shot)); }

    // Takes the content of `shot` as a new frame.
    fsa_frame* take_next(sim::frame& shot) const {
        shot.advance();
        return take(shot);
    }

    void want(percentile_list list, std::initializer_list<float> fractions) const {
        // The status is dropped; a test about refused fractions calls fsa_register_precentile
        // itself.
        for (const float fraction : fractions) fsa_register_precentile(fsa, list, fraction);
    }

    // Members outlive the destructor's body, so the encoded bytes and the notes exist until both
    // deinit calls have returned.
    sim::module_image image;
    notes mkn;
    tuningconfiguration* tuning;
    fsa_state* fsa;
};

}  // namespace zeq::test
