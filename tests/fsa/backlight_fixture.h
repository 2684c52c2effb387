// What auto exposure keeps for the backlight analysis.
#pragma once

#include "tests/fsa/fixture.h"

namespace zeq::test {

struct backlight_analysis : analysis {
    explicit backlight_analysis(u16 max_width = 80, u16 max_height = 60)
        : analysis(sim::standard_module(), max_width, max_height) {
        want(percentile_list::frame, {0.12f, 0.3f, 0.4f, 0.5f, 0.6f});
    }

    // A null frame is passed on with an unknown orientation, so tests can ask about a missing
    // frame too.
    fsa_backlight analyze(const fsa_frame* frame) const {
        const oq_zeq_orientation orientation =
            frame != nullptr ? frame->camera_orientation : oq_zeq_orientation_unknown;
        return analyze_frame_backlightness(*workspace, nullptr, mkn.handle, frame, orientation);
    }

    using workspace_type = fsa_backlight_workspace;
    // This initialiser runs after the base class is constructed, so fsa already exists and gives
    // the grid limits that size the areas. The areas are carved from the workspace's own block and
    // go with it.
    std::unique_ptr<workspace_type, void (*)(workspace_type*)> workspace{
        block_create<workspace_type>([this](workspace_type& areas, block_carver& block) {
            areas = take_backlight_workspace(block, fsa->max_grid_width, fsa->max_grid_height);
        }),
        block_destroy<workspace_type>};
};

}  // namespace zeq::test
