// One call of the auto focus: its arguments, the fixed focus modes, bracketing, and input that
// must not lead it astray.
#include <limits>
#include <vector>

#include "tests/af/loop_fixture.h"
#include "tests/support/allocations.h"

namespace zeq::test {
namespace {

constexpr i32 upper_limit = sim::lens_model::upper_limit;

sim::camera_module inverted_module() {
    sim::hardware parts;
    parts.lens.inverted = true;
    return sim::standard_module(parts);
}

// The distance fields stay zero; a test that uses a distance action fills them in itself.
oq_zeq_manual_focus_parameters manual_at(i32 lens, oq_zeq_manual_focus_action action) {
    oq_zeq_manual_focus_parameters manual{};
    manual.lens_position = lens;
    manual.action = action;
    return manual;
}

// The centre travels in the next lens position of a focus result, so the result of a run can serve
// as the centre of a bracket.
oq_zeq_af_bracket_input bracket(u8 count, i32 centre, oq_zeq_bracket_mode mode) {
    oq_zeq_af_bracket_input input{};
    input.position_count = count;
    input.af_results.next_lens_position = centre;
    input.bracket_mode = mode;
    return input;
}

// One frame with the lens at `position`, processed with the loop's requests, the move stamped
// long before it.
oq_zeq_af_results process_at(focus_loop& loop, i32 position, u64 travelled_us = 1000000) {
    // The answer is not applied to the simulated camera, so the lens does not follow it: each call
    // has to say where the lens stands.
    sim::frame shot = loop.cam.capture();
    // The minimum keeps the unsigned subtraction from wrapping: a frame stamped earlier than
    // `travelled_us` gets a move at time 0.
    shot.lens = {position, shot.timestamp_us - std::min(travelled_us, shot.timestamp_us)};
    const sim::results answers = loop.lib.process(shot, loop.wanted);
    EXPECT_NE(answers.af, nullptr);
    // A missing answer is recorded as a failure above, and the zeroed record lets the calling test
    // go on without reading through null.
    return answers.af != nullptr ? *answers.af : oq_zeq_af_results{};
}

TEST(AfRun, RefusesMissingArgumentsAndFramesWithoutFocusStatistics) {
    focus_loop loop;
    // Starts out pointing at a real record, so that the null found after the first call shows that
    // the call itself cleared it.
    oq_zeq_af_results* results = &loop.last.results;
    const oq_zeq_af_input& input = loop.wanted.af;
    EXPECT_EQ(oq_zeq_af_run(nullptr, &input, &results), oq_status_bad_argument);
    EXPECT_EQ(results, nullptr);
    EXPECT_EQ(oq_zeq_af_run(loop.lib.handle(), nullptr, &results), oq_status_bad_argument);
    EXPECT_EQ(oq_zeq_af_run(loop.lib.handle(), &input, nullptr), oq_status_bad_argument);
    // Must come before any statistics are set: the arguments are complete, but there is no frame
    // to work on, which has a status of its own.
    EXPECT_EQ(oq_zeq_af_run(loop.lib.handle(), &input, &results), oq_status_missing_data);

    sim::frame shot = loop.cam.capture();
    // Only the filter responses are emptied. Setting the statistics still succeeds, and it is the
    // auto focus that refuses them.
    shot.exposures.at(0).response_1 = {};
    shot.exposures.at(0).response_2 = {};
    ASSERT_EQ(loop.lib.set_statistics(shot), oq_status_ok);
    EXPECT_EQ(oq_zeq_af_run(loop.lib.handle(), &input, &results), oq_status_bad_argument);
}

TEST(AfRun, FixedModesReportSuccessFromTheFirstFrame) {
    struct case_ {
        const char* name;
        oq_zeq_focus_mode mode;
        oq_zeq_manual_focus_parameters manual;
        i32 lens;
        oq_zeq_af_status status;
        i32 next;
        oq_zeq_lens_action action;
    };
    using enum oq_zeq_lens_action;
    constexpr oq_zeq_manual_focus_parameters none{};
    const oq_zeq_manual_focus_parameters to_250 =
        manual_at(250, oq_zeq_manual_focus_action_lens_position);
    // A value without an enumerator is treated like a lens position: the lens goes to 260.
    const oq_zeq_manual_focus_parameters unknown_action =
        manual_at(260, static_cast<oq_zeq_manual_focus_action>(7));
    const oq_zeq_manual_focus_parameters hold = manual_at(250, oq_zeq_manual_focus_action_none);
    // After the parameters come the lens position in the frame, then the expected status, next
    // position and action. A move is expected just where the next position differs from the
    // present one. Manual focus without an action reports success while hold reports idle, though
    // both leave the lens at 300.
    const std::vector<case_> cases{
        {"infinity, there already", oq_zeq_focus_mode_infinity, none, 175, oq_zeq_af_status_success,
         175, oq_zeq_lens_action_none},
        {"infinity", oq_zeq_focus_mode_infinity, none, 300, oq_zeq_af_status_success, 175,
         oq_zeq_lens_action_move},
        // 2.8 m with the built-in optics is 6 steps beyond infinity.
        {"hyperfocal", oq_zeq_focus_mode_hyperfocal, none, 300, oq_zeq_af_status_success, 181,
         oq_zeq_lens_action_move},
        {"manual position", oq_zeq_focus_mode_manual, to_250, 300, oq_zeq_af_status_success, 250,
         oq_zeq_lens_action_move},
        {"manual, unknown action", oq_zeq_focus_mode_manual, unknown_action, 300,
         oq_zeq_af_status_success, 260, oq_zeq_lens_action_move},
        {"manual, no action", oq_zeq_focus_mode_manual, hold, 300, oq_zeq_af_status_success, 300,
         oq_zeq_lens_action_none},
        {"hold", oq_zeq_focus_mode_hold, none, 300, oq_zeq_af_status_idle, 300,
         oq_zeq_lens_action_none},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh library for each case, so the answer checked is that of its very first frame and
        // no state carries over.
        focus_loop loop;
        loop.wanted.af.focus_mode = c.mode;
        // Set in every case, though only the manual mode has values in it. The pointer refers to
        // the case itself, which lives as long as the list.
        loop.wanted.af.manual_focus = &c.manual;
        const oq_zeq_af_results r = process_at(loop, c.lens);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.next_lens_position, c.next);
        EXPECT_EQ(r.lens_action, c.action);
    }
}

// The default table: 100, infinity 175, hyperfocal 181, then 1200, 950, 500, 300, 100 and 85 mm
// at 190, 197, 207, 230, 380 and 400, the end at 430. Focal length 4.39 mm; 100 mm lies 202 um
// and 1200 mm 16 um beyond infinity focus.
TEST(AfLens, ManualDistancesBecomePositionsByTheThinLens) {
    // The scale comes from two entries: 100 mm at 380 and 1200 mm at 190 are 190 positions and 202
    // - 16 = 186 um apart, about 1.02 positions per um. At 300 mm the image lies 65 um beyond
    // infinity focus, which gives 175 + 66 = 241.
    struct case_ {
        oq_zeq_manual_focus_action action;
        i32 value;  // mm, or um of focal distance
        i32 position;
    };
    using enum oq_zeq_manual_focus_action;
    // The cases sit at the edges of the formula: 64 mm gives the table's end while 65 mm is still
    // computed, and 2999 mm is computed while 3000 mm counts as infinity. A focal distance of 4390
    // um is the focal length itself, hence infinity; 110 um more gives 175 + 112 = 287. Zero and
    // negative values, down to the smallest integer, end at infinity too.
    for (const case_ c :
         std::vector<case_>{{oq_zeq_manual_focus_action_focus_distance, 64, 430},
                            {oq_zeq_manual_focus_action_focus_distance, 65, 499},
                            {oq_zeq_manual_focus_action_focus_distance, 100, 381},
                            {oq_zeq_manual_focus_action_focus_distance, 300, 241},
                            {oq_zeq_manual_focus_action_focus_distance, 1000, 194},
                            {oq_zeq_manual_focus_action_focus_distance, 2999, 181},
                            {oq_zeq_manual_focus_action_focus_distance, 3000, 175},
                            {oq_zeq_manual_focus_action_focal_distance, 4390, 175},
                            {oq_zeq_manual_focus_action_focal_distance, 4391, 176},
                            {oq_zeq_manual_focus_action_focal_distance, 4500, 287},
                            {oq_zeq_manual_focus_action_focus_distance, -1, 175},
                            {oq_zeq_manual_focus_action_focal_distance, 0, 175},
                            {oq_zeq_manual_focus_action_focal_distance, -1, 175},
                            {oq_zeq_manual_focus_action_focal_distance, INT32_MIN, 175}}) {
        SCOPED_TRACE(testing::Message() << "action " << int{c.action} << ", " << c.value);
        focus_loop loop;
        oq_zeq_manual_focus_parameters manual = manual_at(0, c.action);
        // Both fields get the same number, so the action alone decides whether it is read as mm or
        // as um.
        manual.focus_distance_mm = manual.focal_distance = c.value;
        loop.wanted.af.focus_mode = oq_zeq_focus_mode_manual;
        loop.wanted.af.manual_focus = &manual;
        // 320 is none of the expected positions, so a lens that was merely left in place cannot
        // pass.
        const oq_zeq_af_results r = process_at(loop, 320);
        EXPECT_EQ(r.next_lens_position, c.position);
        EXPECT_EQ(r.status, oq_zeq_af_status_success);
    }
}

TEST(AfLens, TheFocusDistanceIsLinearBetweenTheTablesEntries) {
    struct case_ {
        i32 position;
        u16 distance_mm;
    };
    // Halfway between 175 (10000 mm) and 181 (1800 mm), 178 gives 5900. 214 lies 7 of the 23
    // positions from 207 (500 mm) to 230 (300 mm), so 500 - 200 * 7 / 23 = 439. Fractions are
    // dropped: 390 gives 92, not 92.5. Outside the entries the end values hold, 10000 up to 175
    // and 85 from 400 on.
    for (const case_ c : std::vector<case_>{{50, 10000},
                                            {175, 10000},
                                            {178, 5900},
                                            {181, 1800},
                                            {214, 439},
                                            {250, 273},
                                            {390, 92},
                                            {400, 85},
                                            {430, 85}}) {
        SCOPED_TRACE(c.position);
        focus_loop loop;
        const oq_zeq_manual_focus_parameters manual =
            manual_at(c.position, oq_zeq_manual_focus_action_lens_position);
        loop.wanted.af.focus_mode = oq_zeq_focus_mode_manual;
        loop.wanted.af.manual_focus = &manual;
        // The lens is sent to where it already stands, so the distance reported belongs to exactly
        // that position.
        EXPECT_EQ(process_at(loop, c.position).focus_distance_mm, c.distance_mm);
    }
}

// An inverted module counts down towards near. A lens that reports no position is where it was
// sent, in either counting.
TEST(AfRun, AnInvertedModuleWithoutAReportedPositionIsWhereItWasSent) {
    focus_loop loop(oq_zeq_frame_use_preview, 300, 500, inverted_module());
    loop.wanted.af.focus_mode = oq_zeq_focus_mode_infinity;
    // This first call matters for what follows: it gives the library a target to remember, which
    // stands in for the position that is not reported later.
    const oq_zeq_af_results sent = process_at(loop, 500);
    ASSERT_EQ(sent.lens_action, oq_zeq_lens_action_move);
    EXPECT_GT(sent.next_lens_position, upper_limit / 2);  // infinity is high up
    // -1 is the position of a lens that reports none. It must give the same answer as the target
    // itself, and must not be mirrored as if it were a real position.
    for (const i32 reported : {sent.next_lens_position, -1}) {
        SCOPED_TRACE(reported);
        const oq_zeq_af_results r = process_at(loop, reported);
        EXPECT_EQ(r.lens_action, oq_zeq_lens_action_none);
        EXPECT_EQ(r.next_lens_position, sent.next_lens_position);
        EXPECT_EQ(r.status, oq_zeq_af_status_success);
    }
}

TEST(AfRun, FramesSkippedWhileTheLensTravelsAnswerInTheModulesCounting) {
    focus_loop loop(oq_zeq_frame_use_preview, 300, 500, inverted_module());
    loop.wanted.af.focus_mode = oq_zeq_focus_mode_infinity;
    const oq_zeq_af_results sent = process_at(loop, 500);
    ASSERT_EQ(sent.lens_action, oq_zeq_lens_action_move);
    // Only 1000 us after the move, so the frame is skipped and the earlier answer is repeated. An
    // answer that had not been turned back into the module's counting would show here as a
    // different next position.
    const oq_zeq_af_results travelling = process_at(loop, sent.next_lens_position, 1000);
    EXPECT_EQ(travelling.lens_action, oq_zeq_lens_action_none);
    EXPECT_EQ(travelling.next_lens_position, sent.next_lens_position);
}

// Nothing that a driver or a statistics unit may hand over makes the auto focus leave its
// records or its range; the sanitizers watch the rest.
TEST(AfRun, HostileInputKeepsTheResultsInRange) {
    constexpr i32 huge = std::numeric_limits<i32>::max();
    constexpr i32 least = std::numeric_limits<i32>::min();
    struct case_ {
        const char* name;
        i32 lens = 175;
        oq_zeq_focus_window window{};
        i32 response = -1;  // -1 keeps the rendered responses
        u16 columns = grid_width;
        u16 rows = grid_height;
    };
    // Each case changes one thing and keeps the defaults for the rest. For the window of the
    // largest size, left + width does not fit into 32 bits; the grids run from a single cell to 80
    // x 60.
    const std::vector<case_> cases{
        {.name = "lens far above the range", .lens = 5000},
        {.name = "lens below zero", .lens = -7},
        {.name = "largest lens position", .lens = huge},
        {.name = "smallest lens position", .lens = least},
        {.name = "window outside the image", .window = {-100000, -100000, 90000, 90000}},
        {.name = "window past the corner", .window = {8000, 8000, 8192, 8192}},
        {.name = "window of the largest size", .window = {huge, huge, huge, huge}},
        {.name = "window from the least corner", .window = {least, least, huge, huge}},
        {.name = "no response", .response = 0},
        {.name = "largest responses", .response = huge},
        {.name = "largest grid", .columns = 80, .rows = 60},
        {.name = "one cell", .columns = 1, .rows = 1},
    };
    for (const oq_zeq_frame_use use : all_frame_uses) {
        for (const case_& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", frame use " << use);
            focus_loop loop(use, 300);
            // Replaces the grid chosen by the fixture, and has to happen before the first capture,
            // which renders the statistics with it.
            loop.cam.parts.sensor.grid_width = c.columns;
            loop.cam.parts.sensor.grid_height = c.rows;
            // A width of zero marks a case without a window; the metering mode then stays as the
            // fixture left it.
            if (c.window.width != 0) {
                loop.wanted.af.focus_metering_mode = oq_zeq_af_metering_mode_window;
                loop.wanted.af.focus_window = &c.window;
            }
            for (int frame = 0; frame < 40; ++frame) {
                sim::frame shot = loop.cam.capture();
                // 175 stands for "not overridden": the lens then follows the answers in the closed
                // loop. Any other value is reported in every frame, wherever the lens was sent.
                if (c.lens != 175) shot.lens.position = c.lens;
                for (sim::exposure_statistics& exposure : shot.exposures) {
                    if (c.response < 0) continue;
                    // Both filters get the same value in every cell and in each exposure. With the
                    // largest value, the sum of just two cells already exceeds 32 bits.
                    std::ranges::fill(exposure.response_1.cells, c.response);
                    std::ranges::fill(exposure.response_2.cells, c.response);
                }
                const sim::results answers = loop.lib.process(shot, loop.wanted);
                ASSERT_NE(answers.af, nullptr)
                    << "status " << answers.status << ", frame " << frame;
                const oq_zeq_af_results& r = *answers.af;
                ASSERT_LE(r.status, oq_zeq_af_status_fail);
                // Bounds only the size of the answer, so that it holds for each case alike;
                // whether the position is a good one is not judged here.
                ASSERT_LE(std::abs(r.next_lens_position), 65535);
                loop.cam.apply(sim::copy_of(answers));
            }
        }
    }
}

TEST(AfRun, NoRunAllocates) {
    for (const oq_zeq_frame_use use : all_frame_uses) {
        SCOPED_TRACE(testing::Message() << "frame use " << use);
        focus_loop loop(use, 300);
        for (int frame = 0; frame < 80; ++frame) {
            // Moves the subject halfway through, so that the frames counted include the reaction
            // to a changed scene as well as the first search.
            if (frame == 40) loop.set_peak(220);
            // Captured outside the counted call, since rendering a frame may allocate; only the
            // processing is held to zero.
            const sim::frame shot = loop.cam.capture();
            sim::results answers;
            EXPECT_EQ(allocations_in([&] { answers = loop.lib.process(shot, loop.wanted); }), 0U);
            loop.cam.apply(sim::copy_of(answers));
        }
    }
}

// The default table: infinity 175, 85 mm at 400, the ends at 100 and 430; the step is 225 / 12.
TEST(AfBracket, PlansPositionsAroundTheCentreWithinTheTable) {
    struct case_ {
        u8 count;
        i32 centre;
        oq_zeq_bracket_mode mode;
        std::vector<i32> positions;
    };
    using enum oq_zeq_bracket_mode;
    // The step of 18.75 is cut to 18. A symmetric plan puts count / 2 positions before the centre,
    // so five around 250 start at 250 - 36 = 214, and four drop the last one above. Positions
    // beyond an end are held there and may repeat: three around 100 would start at 82 and give
    // 100, 100, 118. Twelve from 175 reach 175 + 11 * 18 = 373.
    const std::vector<case_> cases{
        {5, 250, oq_zeq_bracket_mode_symmetric, {214, 232, 250, 268, 286}},
        {4, 250, oq_zeq_bracket_mode_symmetric, {214, 232, 250, 268}},
        {3, 100, oq_zeq_bracket_mode_symmetric, {100, 100, 118}},
        {3, 430, oq_zeq_bracket_mode_towards_near, {430, 430, 430}},
        {3, 50, oq_zeq_bracket_mode_towards_far, {100, 100, 100}},
        {3, 50, oq_zeq_bracket_mode_towards_near, {50, 68, 86}},
        {12,
         175,
         oq_zeq_bracket_mode_towards_near,
         {175, 193, 211, 229, 247, 265, 283, 301, 319, 337, 355, 373}},
        {0, 250, oq_zeq_bracket_mode_symmetric, {}},
    };
    // One library serves all the cases, and no frame is processed first: planning needs the
    // module's table and the input, not statistics.
    sim::library lib(sim::camera_module{});
    for (const case_& c : cases) {
        SCOPED_TRACE(testing::Message() << "centre " << c.centre << ", mode " << c.mode);
        const oq_zeq_af_bracket_input input = bracket(c.count, c.centre, c.mode);
        oq_zeq_af_bracket_results* results = nullptr;
        ASSERT_EQ(oq_zeq_af_bracket(lib.handle(), &input, &results), oq_status_ok);
        ASSERT_NE(results, nullptr);
        // Only the first `count` entries belong to the plan. A count of zero is accepted and
        // compares as an empty list, though the record is still handed out.
        EXPECT_EQ(std::vector<i32>(results->lens_positions, results->lens_positions + c.count),
                  c.positions);
        for (u8 i = 0; i < c.count; ++i) {
            // Infinity and everything on its far side share the distance of 10000 mm.
            if (c.positions[i] <= 175) {
                EXPECT_EQ(results->focus_distances_mm[i], 10000);
            }
        }
    }
}

TEST(AfBracket, RefusesTooManyPositionsAndAnUnknownModeWithoutWriting) {
    sim::library lib(sim::camera_module{});
    oq_zeq_af_bracket_results* results = nullptr;
    // Leaves 300 and 300 - 18 = 282 in the record, as a mark that the refused calls below must not
    // disturb.
    const oq_zeq_af_bracket_input planned = bracket(2, 300, oq_zeq_bracket_mode_towards_far);
    ASSERT_EQ(oq_zeq_af_bracket(lib.handle(), &planned, &results), oq_status_ok);
    // Thirteen is one more than the largest plan accepted above. The second input has a valid
    // count and fails on its mode alone.
    for (const oq_zeq_af_bracket_input bad :
         {bracket(13, 300, oq_zeq_bracket_mode_symmetric),
          bracket(2, 200, static_cast<oq_zeq_bracket_mode>(3))}) {
        // Cleared before each call, so a pointer found afterwards was set by the refused call
        // itself.
        results = nullptr;
        EXPECT_EQ(oq_zeq_af_bracket(lib.handle(), &bad, &results), oq_status_bad_argument);
        ASSERT_NE(results, nullptr);
        // Had the second input been written, the centre of 200 would stand in place of these
        // values.
        EXPECT_EQ(results->lens_positions[0], 300);
        EXPECT_EQ(results->lens_positions[1], 282);
    }
    // Without an input the pointer is cleared, unlike in the refusals above, which still hand out
    // the record.
    EXPECT_EQ(oq_zeq_af_bracket(lib.handle(), nullptr, &results), oq_status_bad_argument);
    EXPECT_EQ(results, nullptr);
}

}  // namespace
}  // namespace zeq::test
