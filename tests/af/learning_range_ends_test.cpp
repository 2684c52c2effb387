// How the lens table's ends follow where the self-calibration found the lens still changing the
// image, while infinity keeps its distance from the end of the range.
#include "tests/af/search_fixture.h"

namespace zeq::test {
namespace {

class RangeEnds : public focus_fixture {
protected:
    focus_range_moves correct() {
        return update_focus_range_parameters(table, af.optomechanics, af.learning);
    }

    range_end& measured_start() { return af.learning.parameters.low[clear_fv_change]; }
    range_end& measured_end() { return af.learning.parameters.high[clear_fv_change]; }

    lens_position_table table;
};

TEST_F(RangeEnds, WidensTheFarEndToTheMeasuredStartAndTakesInfinityAlong) {
    // Over the lens's 1023 positions the range keeps 45 % (460) of it. Infinity moves with the
    // start, and the distance entries move in proportion to their distance from the near end.
    table = {100, 175, 181, 190, 197, 207, 230, 380, 400, 600};
    measured_start().list_mean = 90;
    measured_start().end_position = 80;  // the farther of the two counts
    measured_end().list_mean = 500;
    measured_end().end_position = 500;

    const focus_range_moves moves = correct();
    EXPECT_TRUE(moves.soc);
    EXPECT_FALSE(moves.inf);
    EXPECT_FALSE(moves.eoc);
    // Each entry x moves by -10 * (600 - x) / 425, to the nearest position.
    const lens_position_table expected{90, 165, 171, 180, 188, 198, 221, 375, 395, 600};
    EXPECT_EQ(table, expected);
}

TEST_F(RangeEnds, KeepsAFifthOfTheTravelBetweenInfinityAndTheNearEnd) {
    // On a lens of 500 positions a fifth is 100 and 45 % is 225. The end with more room behind it
    // gives way.
    af.optomechanics.lens_range_upper_limit = 500;

    table = {20, 175, 181, 190, 197, 207, 215, 230, 240, 250};
    focus_range_moves moves = correct();
    EXPECT_TRUE(moves.eoc);
    EXPECT_FALSE(moves.inf);
    // The near end goes to 275; the entries stretch by 25 / 75 of their way from infinity.
    const lens_position_table stretched{20, 175, 183, 195, 204, 218, 228, 248, 262, 275};
    EXPECT_EQ(table, stretched);

    table = {100, 440, 445, 450, 455, 460, 465, 470, 475, 480};
    moves = correct();
    EXPECT_TRUE(moves.inf);
    EXPECT_FALSE(moves.eoc);
    // Infinity comes down to 480 - 100 = 380, the start with it by 60; the entries move by
    // -60 * (480 - x) / 40, halves away from zero (445 by -52.5 to 392).
    const lens_position_table lowered{40, 380, 392, 405, 417, 430, 442, 455, 467, 480};
    EXPECT_EQ(table, lowered);
}

TEST_F(RangeEnds, GivesUpAMoveThatWouldLeaveTooShortARange) {
    // 430 - 100 is less than 45 % of the lens's travel: whatever is measured, the table stays.
    table = {100, 175, 181, 190, 197, 207, 230, 380, 400, 430};
    const lens_position_table before = table;
    measured_start().list_mean = 90;
    measured_start().end_position = 90;
    correct();
    EXPECT_EQ(table, before);
}

TEST_F(RangeEnds, PullsInTheNearEndByLogarithmicStepsOnceSearchesHaveEnded) {
    // Ten searches have ended, none where infinity would have to rise, and a hundred samples of
    // clear change were taken near the end of the range. A move of d is at most ln(10 d).
    af.learning.data.finals.flp_count = 10;
    af.learning.data.finals.flp_min = 175;
    af.learning.data.calibration_total_high[clear_fv_change] = 100;
    af.learning.parameters.high[small_fv_change].list_mean = 700;

    // The outermost position with a clear change lies 40 inside the end: ln 400 = 5.99.
    table = {100, 175, 181, 190, 197, 207, 230, 380, 400, 600};
    measured_end().scan_start = 560;
    EXPECT_TRUE(correct().eoc);
    // The entries shrink by 5 / 425 of their way from infinity.
    const lens_position_table pulled{100, 175, 181, 190, 197, 207, 229, 378, 397, 595};
    EXPECT_EQ(table, pulled);

    // Without such a position, a range longer than 55 % of the travel (562) still comes in
    // towards that length: 38 too long, ln 380 = 5.94.
    table = {0, 175, 181, 190, 197, 207, 230, 380, 400, 600};
    measured_end().scan_start = 650;
    EXPECT_TRUE(correct().eoc);
    EXPECT_EQ(table.position_eoc, 595);

    table = {100, 175, 181, 190, 197, 207, 230, 380, 400, 600};  // 500: short enough
    EXPECT_FALSE(correct().any());
}

}  // namespace
}  // namespace zeq::test
