// The auto focus's tuning record, as the state takes it in at creation.
#include <vector>

#include "af/state.h"
#include "frame/handle.h"
#include "sim/library.h"

namespace zeq::test {
namespace {

// The tests here create a library from a camera module that carries one tuning record, then read
// the auto focus state it built. No frame is processed, since the values are settled at creation,
// and a different record therefore needs a new library. Expected numbers for a multiplier of 256
// are the unscaled defaults, against which the other cases can be worked out.
sim::camera_module tuned(const sim::af_record& record) {
    sim::camera_module data;
    data.tuning.emplace().af = record;
    return data;
}

// The reference points into the library's own state, so the library must outlive it; the tests
// keep it in a named local.
const af_state& af_of(const sim::library& lib) {
    return *lib.handle()->af;
}

// The order here must match the expected lists of the multiplier test.
std::vector<i32> thresholds_of(const search_start_thresholds& t) {
    return {t.luminance_change_current_iter,
            t.luminance_change_previous_iter,
            t.fv_change_current_iter,
            t.fv_change_previous_iter,
            t.fv_increase_current_iter,
            t.fv_increase_previous_iter,
            t.max_fv_change};
}

// A larger multiplier makes the search start more readily: each threshold is a divisor.
TEST(AfTuning, MultipliersScaleTheSearchStartDivisorsAndKeepThemAtLeastOne) {
    struct case_ {
        u16 multiplier_q8;
        std::vector<i32> still;
    };
    // In Q8 256 is one, and a divisor becomes itself times 256 over the multiplier: 28 gives 56 at
    // 128 and 14 at 512. At 65535 it would fall to 0.1, and the lower bound of one holds.
    for (const case_& c : std::vector<case_>{{256, {28, 20, 20, 18, 26, 22, 12}},
                                             {128, {56, 40, 40, 36, 52, 44, 24}},
                                             {512, {14, 10, 10, 9, 13, 11, 6}},
                                             {65535, {1, 1, 1, 1, 1, 1, 1}}}) {
        SCOPED_TRACE(c.multiplier_q8);
        sim::library lib(tuned({.search_start_still_multiplier_q8 = c.multiplier_q8}));
        EXPECT_EQ(thresholds_of(af_of(lib).tuned.still_thresholds), c.still);
    }
}

TEST(AfTuning, SceneChangeMultiplierRoundsItsDivisorsHalfUp) {
    sim::library lib(tuned({.scene_change_multiplier_q8 = 512}));
    EXPECT_EQ(af_of(lib).tuned.scene_change_divisors, (std::array<u8, 5>{4, 3, 2, 2, 1}));
}

// Defaults 16, 22 and 15 reference steps in the focus range.
TEST(AfTuning, StepDivisorsStayBetweenOneAnd255) {
    struct case_ {
        u16 scaling_q8;
        u8 still, video, automatic;
    };
    // These divisors truncate: 15 at 512 is 7.5 and gives 7. At 16 they grow sixteenfold, so 16
    // and 22 hit the ceiling of 255 while 15 reaches 240. At 8192 they would fall below one.
    for (const case_& c : std::vector<case_>{
             {256, 16, 22, 15}, {512, 8, 11, 7}, {16, 255, 255, 240}, {8192, 1, 1, 1}}) {
        SCOPED_TRACE(c.scaling_q8);
        sim::library lib(tuned({.caf_step_scaling_still_q8 = c.scaling_q8,
                                .caf_step_scaling_video_q8 = c.scaling_q8,
                                .af_step_scaling_q8 = c.scaling_q8}));
        const af_parameters& tuning = af_of(lib).tuned;
        EXPECT_EQ(tuning.caf_step_divisor_still, c.still);
        EXPECT_EQ(tuning.caf_step_divisor_video, c.video);
        EXPECT_EQ(tuning.af_step_divisor_auto, c.automatic);
    }
}

TEST(AfTuning, AZeroReferenceContrastMeansTheBuiltInOne) {
    sim::library lib(tuned({.reference_min_contrast = 0}));
    EXPECT_EQ(af_of(lib).tuned.reference_min_contrast, 131072U);
    // The levels follow from the reference after zero has been replaced; taken from the raw record
    // they would be zero too.
    EXPECT_EQ(af_of(lib).tuned.contrast_levels.c1, 131072);
    EXPECT_EQ(af_of(lib).tuned.contrast_levels.c8, 8 * 131072);
}

TEST(AfTuning, ARecordNotInForceKeepsOnlyItsFlags) {
    // Naming the flags replaces their default, which puts the record in force in the other tests.
    // A multiplier of 128 would otherwise give 56 instead of 28, and the iteration limit would be
    // 10 instead of 30.
    sim::library lib(tuned({.flags = sim::af_range_from_cmc,
                            .search_start_still_multiplier_q8 = 128,
                            .still_iteration_limit = 10}));
    EXPECT_EQ(af_of(lib).tuned.af_tuning_flags, sim::af_range_from_cmc);
    EXPECT_EQ(af_of(lib).tuned.max_af_iter_still_af_request, 30);
    EXPECT_EQ(af_of(lib).tuned.still_thresholds.luminance_change_current_iter, 28);
}

TEST(AfTuning, AWindowGridWithoutWidthOrHeightIsTheBuiltInFiveByThree) {
    // One zero discards the whole pair: a height of 4 beside a zero width still ends as 3.
    for (const auto& [width, height] : {std::pair<u8, u8>{0, 4}, {4, 0}}) {
        sim::library lib(tuned({.woi_grid_width = width, .woi_grid_height = height}));
        EXPECT_EQ(af_of(lib).grid.woi_grid_width, 5);
        EXPECT_EQ(af_of(lib).grid.woi_grid_height, 3);
        EXPECT_EQ(af_of(lib).grid.woi_count, 15);
    }
    sim::library lib(tuned({.woi_grid_width = 4, .woi_grid_height = 2}));
    EXPECT_EQ(af_of(lib).grid.woi_count, 8);
    // Both fractions truncate: 8 / 3 is 2 and 8 / 6 is 1.
    EXPECT_EQ(af_of(lib).grid.woi_count_third, 2);
    EXPECT_EQ(af_of(lib).grid.woi_count_sixth, 1);
}

}  // namespace
}  // namespace zeq::test
