// What auto exposure keeps for the backlight analysis.
#pragma once

#include "tests/fsa/fixture.h"

namespace zeq::test {

struct backlight_analysis : analysis {
    backlight_analysis() : analysis(sim::standard_module(), 80, 60) {
        want(percentile_list::frame, {0.12f, 0.3f, 0.4f, 0.5f, 0.6f});
    }

    fsa_backlight analyze(const fsa_frame* frame) const {
        const oq_zeq_orientation orientation =
            frame != nullptr ? frame->camera_orientation : oq_zeq_orientation_unknown;
        return analyze_frame_backlightness(*workspace, nullptr, mkn.handle, frame, orientation);
    }

    using workspace_type = fsa_backlight_workspace;
    std::unique_ptr<workspace_type, void (*)(workspace_type*)> workspace{
        block_create<workspace_type>([](workspace_type& areas, block_carver& block) {
            areas = take_backlight_workspace(block, 80, 60);
        }),
        block_destroy<workspace_type>};
};

}  // namespace zeq::test
