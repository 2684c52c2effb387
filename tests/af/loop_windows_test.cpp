// Where the auto focus looks: a touched window, a face, and a module that counts its lens
// positions the other way.
#include "tests/af/loop_fixture.h"

namespace zeq::test {
namespace {

// A subject in the top left corner, well away from the middle of the image, before a background.
constexpr oq_coordinate_rect corner{0, 0, 3000, 3000};
// The two peaks are 100 positions apart and the tolerance is 20, so a lens that settled on the
// wrong one cannot pass.
constexpr float background_peak = 250;
constexpr float subject_peak = 350;

sim::surface subject() {
    return {.distance_mm = subject_distance_mm(subject_peak)};
}

// The base constructor places the background while there are no patches yet. Add the subject
// afterwards and do not call set_peak() again: it would move every patch to the background's
// distance.
struct subject_loop : focus_loop {
    explicit subject_loop(oq_zeq_frame_use use) : focus_loop(use, background_peak) {}

    // Until the lens rests; its distance from `peak`.
    float settle_and_measure(float peak) {
        // EXPECT and not ASSERT, because a fatal assertion can only return from a function without
        // a result.
        EXPECT_GT(run_until_settled(60), 0);
        EXPECT_EQ(last.results.status, oq_zeq_af_status_success);
        return std::abs(static_cast<float>(last.lens_position) - peak);
    }
};

TEST(FocusWindows, WithoutATouchTheMiddleOfTheImageDecides) {
    subject_loop loop(oq_zeq_frame_use_preview);
    loop.cam.world.patches.push_back({.area = corner, .material = subject()});
    EXPECT_LE(loop.settle_and_measure(background_peak), 20);
}

TEST(FocusWindows, ATouchedWindowIsFocusedOn) {
    for (const oq_zeq_frame_use use : all_frame_uses) {
        SCOPED_TRACE(testing::Message() << "frame use " << use);
        subject_loop loop(use);
        loop.cam.world.patches.push_back({.area = corner, .material = subject()});
        // The focus window takes a width and a height where the rectangle has right and bottom
        // edges. The request keeps only a pointer to it, so it must outlive the frames processed
        // below.
        const oq_zeq_focus_window touched{corner.left, corner.top, corner.right - corner.left,
                                          corner.bottom - corner.top};
        loop.wanted.af.focus_metering_mode = oq_zeq_af_metering_mode_window;
        loop.wanted.af.focus_window = &touched;
        EXPECT_LE(loop.settle_and_measure(subject_peak), 20);
    }
}

TEST(FocusWindows, AFaceIsFocusedOn) {
    for (const oq_zeq_frame_use use : all_frame_uses) {
        SCOPED_TRACE(testing::Message() << "frame use " << use);
        subject_loop loop(use);
        // No window is requested here: the face alone has to draw the focus away from the middle
        // of the image.
        sim::add_face(loop.cam.world, corner, subject_distance_mm(subject_peak));
        EXPECT_LE(loop.settle_and_measure(subject_peak), 20);
    }
}

// The same search, seen from both ends of the actuator.
TEST(FocusWindows, AnInvertedModuleSearchesAsItsMirrorImage) {
    const auto module_with = [](bool inverted) {
        sim::hardware parts;
        parts.lens.inverted = inverted;
        return sim::standard_module(parts);
    };
    constexpr i32 upper_limit = sim::lens_model::upper_limit;
    focus_loop upright(oq_zeq_frame_use_preview, 175, 175, module_with(false));
    // Both lenses start at infinity, which the inverted module counts from the other end. The peak
    // of 175 is replaced below.
    focus_loop inverted(oq_zeq_frame_use_preview, 175, upper_limit - 175, module_with(true));
    // Has to come before set_peak(), which reads this flag to turn a lens position into a
    // distance.
    inverted.cam.parts.lens.inverted = true;
    upright.set_peak(300);
    inverted.set_peak(upper_limit - 300);

    for (int frame = 1; frame <= 40; ++frame) {
        const focus_frame a = upright.step();
        const focus_frame b = inverted.step();
        // A position p in one counting is upper_limit - p in the other, so each pair adds up to
        // upper_limit in every frame, during the search as well as at rest.
        ASSERT_EQ(a.lens_position + b.lens_position, upper_limit) << "frame " << frame;
        ASSERT_EQ(a.results.next_lens_position + b.results.next_lens_position, upper_limit);
        ASSERT_EQ(a.results.status, b.results.status);
        ASSERT_EQ(a.results.lens_action, b.results.lens_action);
        // A distance does not depend on the counting, so it is equal and not mirrored.
        ASSERT_EQ(a.results.focus_distance_mm, b.results.focus_distance_mm);
    }
    // Checking one module is enough: the equalities above carry the result over to the upright
    // one.
    EXPECT_TRUE(focus_loop::is_settled(inverted.last));
    EXPECT_EQ(inverted.last.results.status, oq_zeq_af_status_success);
    EXPECT_NEAR(inverted.last.lens_position, upper_limit - 300, 20);
}

}  // namespace
}  // namespace zeq::test
