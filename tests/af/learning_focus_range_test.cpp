// How the position table follows where searches ended and where the lens still changed the image.
#include <vector>

#include "tests/af/search_fixture.h"

namespace zeq::test {
namespace {

// The built-in table, from the start of the range to its end.
const std::array<i32, 10> built_in{100, 175, 181, 190, 197, 207, 230, 380, 400, 430};

std::array<i32, 10> entries_of(const lens_position_table& table) {
    std::array<i32, 10> entries{};
    for (size_t i = 0; i < entries.size(); ++i) entries[i] = table.*lens_position_fields[i];
    return entries;
}

// What the finished searches have taught.
struct evidence {
    i32 travel;                  // of the whole lens, from its lower limit 0
    u32 finals;                  // successful searches recorded
    u16 lowest_final;            // of their final positions
    u16 learned_infinity;        // 0: none
    float infinity_weight;       // of the finals together
    u32 clear_samples_near_end;  // of the self-calibration
    u16 last_change_near_end;    // the outermost position where the image still changed
};

struct correction {
    const char* what;
    evidence learnt;
    std::array<i32, 10> table;
    focus_range_moves moved;
};

class FocusRange : public focus_fixture {
protected:
    // The self-calibration found the lens changing the image all the way between the table's
    // ends, so that the ends stay where they are unless the finals or the near end move them.
    void learn(const evidence& learnt) {
        af.optomechanics.lens_range_upper_limit = learnt.travel;
        af.optomechanics.lens_range_lower_limit = 0;
        calibration_parameters& parameters = af.learning.parameters;
        for (range_end* end :
             {&parameters.low[clear_fv_change], &parameters.high[clear_fv_change]}) {
            end->list_mean = end == &parameters.low[clear_fv_change] ? 100 : 430;
            end->end_position = wrap_to<u16>(end->list_mean);
        }
        parameters.high[clear_fv_change].scan_start = learnt.last_change_near_end;
        parameters.high[small_fv_change].list_mean = 1000;

        calibration_data& data = af.learning.data;
        data.calibration_total_high[clear_fv_change] = learnt.clear_samples_near_end;
        data.finals.flp_count = learnt.finals;
        data.finals.flp_min = learnt.lowest_final;
        data.finals.flp_infinity_estimate = learnt.learned_infinity;
        data.finals.flp_weight_sum = learnt.infinity_weight;
    }
};

// Each correction moves one end by at most ln(finals · gap). The start of the range follows
// infinity but stays within the lens's sag (80) of it; the entries between are stretched
// proportionally about the end that stood still, with halves rounded away from zero.
TEST_F(FocusRange, MovesOneEndAFewPositionsTowardsWhatTheSearchesShowed) {
    const std::vector<correction> corrections{
        {"finals beyond infinity raise it by ln(10 * 20) = 5",
         {600, 10, 195, 0, 0, 0, 0},
         {100, 180, 186, 195, 202, 211, 234, 381, 401, 430},
         {.inf = true}},
        {"a learned infinity below it, seldom reached, lets it creep up by one",
         {600, 10, 150, 160, 0.5f, 0, 0},
         {96, 176, 182, 191, 198, 208, 231, 380, 400, 430},
         {.inf = true}},
        {"a learned infinity below it, often reached, lowers it by ln(10 * 15) = 5",
         {600, 10, 150, 160, 2, 0, 0},
         {90, 170, 176, 185, 192, 203, 226, 379, 399, 430},
         {.inf = true}},
        {"the near end comes in by ln(1 * 30) = 3 towards the last change seen",
         {600, 1, 175, 0, 0, 100, 400},
         {100, 175, 181, 190, 197, 207, 229, 378, 397, 427},
         {.eoc = true}},
        {"the start may come no nearer than 45 % of the travel (328) to the end",
         {730, 150, 195, 0, 0, 0, 0},
         {102, 177, 183, 192, 199, 209, 232, 380, 400, 430},
         {.inf = true}},
        {"on the whole travel the built-in span (330) is already below 45 % and stays",
         {1023, 10, 195, 0, 0, 0, 0},
         built_in,
         {.inf = true}},
        {"without finals nothing is learnt", {600, 0, 195, 160, 2, 100, 400}, built_in, {}},
    };
    const lens_position_table table = af.lens_positions;
    ASSERT_EQ(entries_of(table), built_in);
    for (const correction& expected : corrections) {
        SCOPED_TRACE(expected.what);
        af.lens_positions = table;
        learn(expected.learnt);

        const focus_range_moves moved =
            update_focus_range_parameters(af.lens_positions, af.optomechanics, af.learning);
        EXPECT_EQ(entries_of(af.lens_positions), expected.table);
        EXPECT_EQ(moved.soc, expected.moved.soc);
        EXPECT_EQ(moved.inf, expected.moved.inf);
        EXPECT_EQ(moved.eoc, expected.moved.eoc);
    }
}

TEST(ScaleRange, StretchesAboutThePivotAndRoundsHalvesAwayFromZero) {
    EXPECT_EQ(scale_range(10, 0, 4, 5), 13);  // 10 / 4 = 2.5 more
    EXPECT_EQ(scale_range(10, 0, 4, 3), 7);   // 2.5 less
    EXPECT_EQ(scale_range(10, 20, 30, 40), 20);
    EXPECT_EQ(scale_range(10, 4, 4, 9), 10);  // an end on the pivot stretches nothing
}

}  // namespace
}  // namespace zeq::test
