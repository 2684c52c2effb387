// What continuous focus works out between searches: the contrast of the scene, which earlier frames
// saw the lens where it stands now, and how long the next search's steps are.
#include <vector>

#include "tests/af/search_fixture.h"

namespace zeq::test {
namespace {

class IdleFrame : public focus_fixture {};

// With 15 windows: 4n/5 = 12, n/3 = 5, n/4 = 3.
TEST_F(IdleFrame, ClassifiesTheSceneByTheContrastOfItsWindows) {
    struct scene {
        const char* what;
        contrast_counts windows;
        u8 contrast;
    };
    const std::vector<scene> scenes{
        {"all without contrast", {15, 0, 0, 0, 0, 0}, 0},
        {"more than 4n/5 without, the rest weak", {13, 2, 0, 0, 0, 0}, 0},
        {"exactly 4n/5 without, the rest weak", {12, 3, 0, 0, 0, 0}, 1},
        {"weak and a few fair", {3, 10, 2, 0, 0, 0}, 1},
        {"fair at most", {1, 2, 10, 2, 0, 0}, 2},
        {"many strong and none weak", {0, 0, 5, 6, 3, 1}, 5},
        {"few weak and some strong", {2, 2, 2, 8, 1, 0}, 4},
        {"a third weak", {3, 2, 2, 7, 1, 0}, 3},
    };
    for (const scene& expected : scenes) {
        SCOPED_TRACE(expected.what);
        af.scene.scene_contrast = 9;
        af.common.contrast_class_counts = expected.windows;
        EXPECT_EQ(set_scene_contrast(af), oq_status_ok);
        EXPECT_EQ(af.scene.scene_contrast, expected.contrast);
    }

    af.common.contrast_class_counts = {14, 0, 0, 0, 0, 0};
    EXPECT_EQ(set_scene_contrast(af), oq_status_bad_argument);
    EXPECT_EQ(af.scene.scene_contrast, 3);
}

// The lens stands at 200. Going back from the given age, the scan follows the lens for as long as
// it comes closer, and brackets 200 between the closest frame and a neighbour of it.
TEST_F(IdleFrame, FindsTheEarlierFramesThatBracketTheLensPosition) {
    struct look_back {
        const char* what;
        std::vector<i32> lens;  // from this frame back
        u32 first_age;
        std::optional<position_bracket> found;
    };
    const std::vector<look_back> cases{
        {"hit exactly", {200, 230, 200, 170}, 1, position_bracket{2, 2, 0}},
        {"between the closest and the one after it",
         {200, 230, 210, 180, 150},
         1,
         position_bracket{2, 3, 10.0f / 30}},
        {"between the closest and the one before it",
         {200, 230, 215, 190, 175},
         1,
         position_bracket{3, 2, 10.0f / 25}},
        {"a repeated position does not end the scan",
         {200, 230, 210, 210, 250},
         1,
         position_bracket{3, 3, 0}},
        {"ever closer to the end of the record", {200, 260, 250, 240, 230, 220, 210}, 1, {}},
        {"nothing left to look at", {200, 230, 200, 170}, 7, {}},
    };
    for (const look_back& expected : cases) {
        SCOPED_TRACE(expected.what);
        af.frame_counter = 10;
        for (u32 age = 0; age < expected.lens.size(); ++age)
            af.lens.lens_history.slots[woi_ring::slot(af.frame_counter, age)] = expected.lens[age];
        const std::optional<position_bracket> found =
            find_closest_lens_position_index(af, 200, expected.first_age);
        ASSERT_EQ(found.has_value(), expected.found.has_value());
        if (!found) continue;
        EXPECT_EQ(found->age_a, expected.found->age_a);
        EXPECT_EQ(found->age_b, expected.found->age_b);
        EXPECT_FLOAT_EQ(found->share, expected.found->share);
    }
}

// The way from infinity to the end of the range (255 in the built-in table), held within a sixth
// and two fifths of the lens's travel, divided by a number of steps that depends on the frame use.
TEST_F(IdleFrame, SizesTheReferenceStepByTheRangeAndTheFrameUse) {
    struct sizing {
        const char* what;
        oq_zeq_frame_use use;
        u8 failed_searches;
        i32 range_end;
        i32 travel;
        i32 step;
    };
    const std::vector<sizing> cases{
        {"continuous", oq_zeq_frame_use_continuous, 0, 430, 1023, 17},  // 255 / 15
        {"preview", oq_zeq_frame_use_preview, 0, 430, 1023, 16},        // 255 / 16
        {"preview after a failure", oq_zeq_frame_use_preview, 1, 430, 1023, 17},
        {"video", oq_zeq_frame_use_video, 0, 430, 1023, 12},                  // 255 / 22
        {"video after a failure", oq_zeq_frame_use_video, 1, 430, 1023, 13},  // 255 / 19
        {"a range shorter than a sixth of the travel", oq_zeq_frame_use_still, 0, 275, 1023,
         11},  // 170 / 15
        {"a range beyond two fifths of the travel", oq_zeq_frame_use_still, 0, 430, 300,
         8},  // 120 / 15
    };
    for (const sizing& expected : cases) {
        SCOPED_TRACE(expected.what);
        af.request.frame_use = expected.use;
        af.search.failed_search_count = expected.failed_searches;
        af.lens_positions.position_eoc = expected.range_end;
        af.optomechanics.lens_range_upper_limit = expected.travel;
        EXPECT_EQ(calculate_reference_step_size(af), expected.step);
    }
}

}  // namespace
}  // namespace zeq::test
