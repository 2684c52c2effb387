// From the histogram to black, white and contrast, and how they move over time.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/gbce/rig.h"
#include "tests/support/allocations.h"

namespace zeq::test {
namespace {

using parameters = std::vector<i32>;  // black, white, contrast

// Light over shadow is 60 / 20 = 3, too narrow a spread for a contrast boost, and the peak of 80
// leaves much room to stretch.
constexpr histogram_points dull{9, 20, 50, 60, 70, 80};
// Light over shadow is 150 / 10 = 15, enough for the full boost in sunlight.
constexpr histogram_points wide{2, 10, 60, 150, 200, 250};

// Shows a single frame and reads record 104, which holds the targets of that frame alone. Record
// 105 would not do, because its values are still on their way from neutral after one frame.
parameters analysed(const histogram_points& points, double lux, float ev_shift = 0,
                    const sim::camera_module& data = {}) {
    gbce_rig rig(data);
    rig.wanted.gbce.ev_shift = ev_shift;
    rig.show(frame_with(points, lux));
    parameters noted = rig.note(104);
    noted.resize(3);
    return noted;
}

TEST(GbceAnalysis, NotesWhatItMeasured) {
    gbce_rig rig;
    sim::frame shot = frame_with(dull, 1000);
    shot.applied.ae->exposures[0].parameters.analog_gain = 2.5f;
    rig.show(shot);
    // After the three targets come the levels from peak down to black, then ratios times 1024:
    // light to shadow 60 / 20 = 3072, median to shadow 50 / 20 = 2560, peak to light 80 / 60 =
    // 1365. The 400 is 1000 / 2.5, as the gain is overwritten after the frame was exposed.
    EXPECT_EQ(rig.note(104),
              (std::vector<i32>{6, 105, 0, 80, 80, 70, 60, 50, 20, 9, 3072, 2560, 1365, 400, 3}));
}

// Black is the black level less 3, so 9 gives 6. A low median to shadow ratio shrinks it before
// the limit of 8 applies: 17 - 3 = 14 is halved to 7, while 19 - 3 = 16 is cut to 8. White is the
// peak plus a margin, 80 + 25 = 105, held between 96 and 256. At 3250 lux with a spread of 10 both
// contrast factors are one half, so 1024 / 4 = 256.
TEST(GbceAnalysis, FollowsItsRules) {
    const struct {
        const char* rule;
        histogram_points points;
        double lux;
        parameters expected;
    } cases[] = {
        {"black within its offset", {3, 20, 50, 60, 70, 80}, 1000, {0, 105, 0}},
        {"black at its limit", {19, 20, 50, 60, 70, 80}, 1000, {8, 105, 0}},
        {"mid ratio 1.8 halves black", {17, 20, 36, 60, 70, 80}, 1000, {7, 105, 0}},
        {"mid ratio 1.15 drops black", {17, 20, 23, 60, 70, 80}, 1000, {0, 105, 0}},
        {"peak ratio 4 is between the highlights", {9, 20, 50, 60, 70, 240}, 1000, {6, 190, 0}},
        {"spread 4.5 widens the margin", {9, 20, 50, 90, 100, 110}, 1000, {6, 141, 0}},
        {"white at its least", {9, 20, 50, 52, 54, 56}, 1000, {6, 96, 0}},
        {"white at full scale", {9, 20, 50, 60, 230, 240}, 1000, {6, 256, 0}},
        {"dusk halves the stretch", dull, 55, {6, 180, -784}},
        {"night has none", dull, 10, {6, 256, -1024}},
        {"sunlight boosts a wide spread", wide, 6000, {0, 248, 1024}},
        {"half the light and half the spread", {2, 10, 60, 100, 200, 255}, 3250, {0, 254, 256}},
        {"a narrow spread gets no boost", {9, 40, 100, 120, 200, 250}, 6000, {6, 235, 0}},
    };
    for (const auto& each : cases)
        EXPECT_EQ(analysed(each.points, each.lux), each.expected) << each.rule;
}

// White grows by two to the power of the negated shift: -1 gives 2 * 105 = 210 and -0.5 gives 148,
// up to full scale at 256. Shifts below -10 and values that are not finite count as no shift.
TEST(GbceAnalysis, RaisesWhiteForANegativeEvShiftOnly) {
    const std::pair<float, i32> whites[] = {{-1, 210}, {-0.5f, 148}, {-10, 256},      {-10.5f, 105},
                                            {1, 105},  {NAN, 105},   {-INFINITY, 105}};
    for (const auto& [ev_shift, white] : whites)
        EXPECT_EQ(analysed(dull, 1000, ev_shift)[1], white) << ev_shift;

    sim::camera_module data;
    // Refers into `data`, so each later assignment changes the module that the next call passes
    // on.
    i32& ev_offset_q16 = data.tuning.emplace().ae.emplace().target_ev_offset_q16;
    ev_offset_q16 = -32768;
    // The tuned -32768 / 65536 = -0.5 adds to the requested -0.5, which makes one whole stop.
    EXPECT_EQ(analysed(dull, 1000, -0.5f, data)[1], 210);
    // The tuned offset alone raises nothing.
    EXPECT_EQ(analysed(dull, 1000, 0, data)[1], 105);
    // The sum must not wrap round to a positive shift, which would leave white at 105.
    ev_offset_q16 = INT32_MIN;
    EXPECT_EQ(analysed(dull, 1000, -0.5f, data)[1], 256);
}

TEST(GbceAnalysis, TakesItsRulesFromTheTuning) {
    sim::gbce_record record;
    record.normal.percentile_0_q16 = 6554;   // the shadows
    record.normal.percentile_4_q16 = 32768;  // the median
    record.normal.black_offset_q16 = 5 * 256;
    record.normal.black_max_q16 = 30 * 256;
    record.normal.white_margin_low_q16 = 10 * 256;
    record.normal.white_min_q16 = 0;
    record.normal.contrast_lux_low = 0;
    record.normal.contrast_lux_high = 2000;
    record.normal.contrast_ratio_low_q8 = 0;
    record.normal.contrast_ratio_high_q8 = 4896;  // twice the scene's measure
    // Black is the shadow level 20 - 5 = 15 and white the median 50 + 10 = 60. 1000 lux is halfway
    // to 2000 and the ratio halfway to its upper end, so contrast is 1024 / 4 = 256.
    EXPECT_EQ(analysed(dull, 1000, 0, module_with(record)), (parameters{15, 60, 256}));

    // With this version the contrast rules in the record are not applied, while black and white
    // still are.
    record.version = 100;
    EXPECT_EQ(analysed(dull, 1000, 0, module_with(record)), (parameters{15, 60, 0}));

    // A record that ends inside the extension keeps its head and the built-in contrast rules.
    record.version = 101;
    record.normal.curves = {sim::plain_gbce_curve(16)};
    // With one curve of 33 values of two bytes this is 8 + 28 + 66 + 16 = 118, so the cut below
    // leaves 116 bytes.
    const size_t extension_end = 8 + 28 + 2 * (1 + 16 + 16) + 16;
    sim::camera_module cut;
    cut.tuning.emplace().raw_records = {
        sim::resized_record(sim::encode(record), extension_end - 2)};
    EXPECT_EQ(analysed(dull, 1000, 0, cut), (parameters{15, 60, 0}));
    cut.tuning->raw_records = {sim::resized_record(sim::encode(record), extension_end)};
    EXPECT_EQ(analysed(dull, 1000, 0, cut), (parameters{15, 60, 256}));
}

TEST(GbceAnalysis, WithoutARequestTakesTheRulesThatAreNotVideoAndNoCompensation) {
    sim::gbce_record record;
    record.video.emplace().black_max_q16 = 0;
    sim::camera_module data = module_with(record);
    data.tuning->ae.emplace().target_ev_offset_q16 = -32768;
    gbce_rig video(data);
    video.wanted.set_frame_use(oq_zeq_frame_use_video);
    video.show(frame_with(dull, 1000));
    // If both sets of rules gave the same black, the comparison below could not tell which one was
    // used.
    ASSERT_EQ(video.note(104).at(0), 0) << "the video rules differ";
    gbce_rig asked(data);
    const tables not_video = asked.show(frame_with(dull, 1000));

    gbce_rig unasked(data);
    sim::frame shot = frame_with(dull, 1000);
    shot.id = 1;
    // Number and time match what `show` gives its first frame, so only the missing request
    // differs.
    shot.timestamp_us = unasked.period_us;
    ASSERT_EQ(unasked.lib.set_statistics(shot), oq_status_ok);
    oq_zeq_gbce_results* results = nullptr;
    ASSERT_EQ(oq_zeq_gbce_run(unasked.lib.handle(), nullptr, &results), oq_status_ok);
    EXPECT_EQ(tables_of(*results), not_video);
    parameters noted = unasked.note(104);
    noted.resize(3);
    EXPECT_EQ(noted, (parameters{6, 105, 0}));
}

TEST(GbceAnalysis, StartsHalfwayFromNeutralAndThenStandsStill) {
    gbce_rig rig;
    const sim::frame shot = frame_with(dull, 1000);
    rig.show(shot);
    // Record 105 counts in entries of the 1024 long table, four to a grey level. Halfway from 0 to
    // 6 is 3, or entry 12, and halfway from 256 to 105 is 180, or entry 720.
    EXPECT_EQ(rig.note(105), (parameters{12, 720, 0}));
    const tables second = rig.show(shot);
    EXPECT_EQ(rig.note(105), (parameters{24, 420, 0}));
    for (int frame = 3; frame < 80; ++frame) ASSERT_EQ(rig.show(shot), second) << frame;

    EXPECT_EQ(rig.show(frame_with(wide, 6000)), second) << "one odd frame";
    EXPECT_EQ(rig.show({}), second) << "no statistics";
    // The 81 runs exceed the 64 entries of three values, so the positions below have wrapped: 80 -
    // 64 = 16 and 81 - 64 = 17.
    EXPECT_EQ(rig.note(106).size(), 3u * 64);
    EXPECT_EQ(rig.note(109), std::vector{16});
    EXPECT_EQ(rig.note(110), std::vector{17});
}

TEST(GbceAnalysis, SettlesWithinHalfASecondOrFourFrames) {
    // Fifteen frames of 33333 us make half a second. At 400000 us that time spans little more than
    // one frame, so a number of frames decides instead.
    const std::pair<u64, int> rates[] = {{33333, 15}, {400000, 3}};
    for (const auto& [period_us, frames] : rates) {
        gbce_rig rig;
        rig.period_us = period_us;
        rig.show(frame_with(dull, 1000), 20);
        // `show` needs at least one frame, or it would read results that do not exist. Here it
        // gets 14 or 2.
        const tables nearly = rig.show(frame_with(wide, 6000), frames - 1);
        const tables settled = rig.show(frame_with(wide, 6000));
        EXPECT_NE(nearly, settled);
        EXPECT_EQ(rig.note(105), (parameters{0, 992, 1024}));
        for (int frame = 0; frame < 30; ++frame)
            ASSERT_EQ(rig.show(frame_with(wide, 6000)), settled) << period_us << ", " << frame;
    }
}

TEST(GbceAnalysis, StretchesADullSceneOfTheCameraWithoutAllocating) {
    sim::rig rig(sim::run_gbce);
    rig.cam.world = sim::colorful_scene();
    const tables stretched = tables_of(*rig.run(20).gbce);
    const std::vector<i32> indices = read_record<i32>(rig.lib.notes(), 105);
    EXPECT_GE(indices[0], 0);
    // The bounds are the limits in entries: black at most 8 * 4 = 32, white at least 96 * 4 = 384.
    EXPECT_LE(indices[0], 32);
    EXPECT_LT(indices[1], 1024);
    EXPECT_GE(indices[1], 384);
    EXPECT_TRUE(std::ranges::is_sorted(stretched.gamma));

    // Night calls for no stretch, so white has to return to the end of the table.
    rig.cam.world.lux = 5;
    rig.cam.in_force.ae = sim::fixed_exposure(33000, 16);
    rig.run(20);
    EXPECT_EQ(read_record<i32>(rig.lib.notes(), 105)[1], 1024);

    // The frame is made outside the counted section, so that only the library's work is counted.
    rig.shot.advance();
    EXPECT_EQ(allocations_in([&] { rig.lib.process(rig.shot, rig.wanted); }), 0u);
}

}  // namespace
}  // namespace zeq::test
