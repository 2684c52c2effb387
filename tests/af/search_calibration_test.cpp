// The lens's self-calibration: samples per position, their classes, the lists of the outermost
// positions and the estimate of the range's ends.
#include "tests/af/search_fixture.h"

#include "frame/handle.h"
#include "sim/sim.h"

namespace zeq::test {
namespace {

// Stages single frames and checks what the self-calibration records of them. sample() sets one
// window's change and the lens's last step, add_calibration_data records the frame, and the
// accessors read the result from the state's learning data: records per position, totals per class
// and lists of outermost positions. Samples build up in one state, so the later steps of a test
// depend on the earlier ones. PercentileEstimate writes records and totals directly and runs only
// the estimate, while the test of the long lens uses a simulated camera's state.
class SelfCalibration : public focus_fixture {
protected:
    // Each window starts with equal values in both frames, a change of zero, so the one window
    // that sample() alters has the largest change.
    SelfCalibration() { hold_values(1000, 800); }

    // One frame whose largest change is `percent`, from `previous` to `position`.
    void sample(i32 previous, i32 position, i32 percent) {
        // The current value is 1000, so 12 percent makes the previous one 880: a change of 120 in
        // 1000.
        woi(2).change.previous_fv_1 = 1000 - 10 * percent;
        af.lens.previous_lens_position = previous;
        add_calibration_data(af, position);
    }

    position_calibration& at(i32 position) { return af.learning.data.at(position); }
    calibration_data& data() { return af.learning.data; }
    // Outermost means the largest position at this end and the smallest at the low one; scan_start
    // follows that, 320 here and 200 there in the first test.
    range_end& high(fv_change_class change) { return af.learning.parameters.high[change]; }
    range_end& low(fv_change_class change) { return af.learning.parameters.low[change]; }
};

// Beyond 255 (infinity 175 plus the offset of 80) the samples count at the high end.
TEST_F(SelfCalibration, RecordsASampleAtBothEndsOfTheStep) {
    sample(300, 320, 12);
    for (const i32 position : {300, 320}) {
        EXPECT_EQ(at(position).calibration_sample_count, 1u);
        EXPECT_EQ(at(position).calibration_fv_change, 12);
    }
    // The classes stand in the order small, clear. One step counts twice, once for each of its
    // positions.
    EXPECT_EQ(data().calibration_total_high, (per_fv_change_class<u32>{0, 2}));
    EXPECT_EQ(high(clear_fv_change).entries().size(), 2u);
    EXPECT_EQ(high(clear_fv_change).inner_bound, 300);
    EXPECT_EQ(high(clear_fv_change).scan_start, 320);
    EXPECT_EQ(high(clear_fv_change).list_mean, 310u);

    sample(200, 210, 3);
    EXPECT_EQ(data().calibration_total_low, (per_fv_change_class<u32>{2, 0}));
    EXPECT_EQ(low(small_fv_change).scan_start, 200);
}

TEST_F(SelfCalibration, RecordsNothingWithoutAValidWindowButAZero) {
    af.selection.valid_woi_mask.clear();
    sample(300, 320, 12);
    // Window 2 still changes by 12 percent but is no longer valid. The frame is counted all the
    // same, as a small change of zero at both positions.
    EXPECT_EQ(at(320).calibration_sample_count, 1u);
    EXPECT_EQ(at(320).calibration_fv_change, 0);
    EXPECT_EQ(data().calibration_total_high[small_fv_change], 2u);
}

TEST_F(SelfCalibration, MovesAllSamplesOfAPositionWhenItsMeanChangesClass) {
    for (int i = 0; i < 5; ++i) sample(320, 300, 8);  // five samples of 8 at each
    EXPECT_EQ(data().calibration_total_high, (per_fv_change_class<u32>{0, 10}));
    sample(320, 300, 2);  // (40 + 2) / 6 = 7
    EXPECT_EQ(at(300).calibration_fv_change, 7);
    // Each position has six samples by now, and the five counted as clear move along with the new
    // one: 2 * 6 = 12. A mean of 8 is clear, one of 7 small.
    EXPECT_EQ(data().calibration_total_high, (per_fv_change_class<u32>{12, 0}));
    EXPECT_EQ(high(clear_fv_change).entries().size(), 0u);
    // An emptied list has its inner bound above the last record, 1023, so the next position listed
    // lies below it.
    EXPECT_EQ(high(clear_fv_change).inner_bound, 1024);
    EXPECT_EQ(high(small_fv_change).entries().size(), 2u);
}

// A lens that stood still samples its position twice in one frame; the totals never wrap.
TEST_F(SelfCalibration, NeverTakesMoreSamplesFromAClassThanItHas) {
    for (int i = 0; i < 5; ++i) sample(320, 300, 8);
    // Ten clear samples were recorded, but the total is cut to five. Position 300 is both ends of
    // the next step and changes class, and taking more from the unsigned total than it holds would
    // wrap it to a huge count.
    data().calibration_total_high = {0, 5};
    sample(300, 300, 1);
    EXPECT_EQ(at(300).calibration_sample_count, 7u);
    EXPECT_EQ(at(300).calibration_fv_change, 7);  // (40 + 1 + 1) / 6
    EXPECT_EQ(data().calibration_total_high[clear_fv_change], 0u);
    EXPECT_EQ(data().calibration_total_high[small_fv_change], 14u);
}

TEST_F(SelfCalibration, IgnoresPositionsOutsideItsRecords) {
    ASSERT_EQ(data().positions.size(), 1024u);
    // The records run from 0 to 1023. Only the end of the step that lies outside is dropped; the
    // other is still recorded, which leaves one sample in each total instead of two.
    sample(1024, 1000, 20);
    sample(-3, 5, 20);
    EXPECT_EQ(at(1000).calibration_sample_count, 1u);
    EXPECT_EQ(at(5).calibration_sample_count, 1u);
    EXPECT_EQ(data().calibration_total_high[clear_fv_change], 1u);
    EXPECT_EQ(data().calibration_total_low[clear_fv_change], 1u);
}

// A list of 1024 positions keeps ten of each class at each end.
TEST_F(SelfCalibration, KeepsTheTenOutermostPositionsOfAClass) {
    ASSERT_EQ(af.learning.parameters.calibration_list_capacity, 10);
    // Both ends of the step are the same position, which is sampled twice but listed once. From
    // 510 on the list is full and each newcomer displaces the innermost entry, so 510 to 519
    // remain.
    for (i32 position = 500; position < 520; ++position) sample(position, position, 30);
    const range_end& end = high(clear_fv_change);
    ASSERT_EQ(end.entries().size(), 10u);
    EXPECT_EQ(std::ranges::min(end.entries()), 510);
    EXPECT_EQ(end.inner_bound, 510);
    EXPECT_EQ(end.scan_start, 519);

    // A copy, to compare with the list after the next sample. 515 lies above the inner bound of
    // 510, so if it were taken for a new position it would push 510 out.
    const std::vector<u16> before(end.entries().begin(), end.entries().end());
    sample(515, 515, 30);  // listed already
    EXPECT_EQ(std::vector<u16>(end.entries().begin(), end.entries().end()), before);
    EXPECT_EQ(end.inner_bound, 510);
}

// A lens of 2047 positions keeps 20 of each class at each end, and its lists' bounds may lie
// anywhere in its range.
TEST(SelfCalibrationOfALongLens, FindsTheInnerBoundOfAListAbove1024) {
    sim::camera_module data{sim::tuning{}, sim::characterisation{}};
    data.tuning->af.emplace();
    data.cmc->optomechanics = oq_cmc_optomechanics{oq_cmc_actuator_kind{},
                                                   439,
                                                   80,
                                                   80,
                                                   246,
                                                   202,
                                                   65,
                                                   38,
                                                   23,
                                                   16,
                                                   6,
                                                   0,
                                                   0,
                                                   0,
                                                   0,
                                                   0,
                                                   2047,
                                                   0,
                                                   24000,
                                                   0,
                                                   0};
    const sim::library lib(data);
    af_state& af = *lib.handle()->af;
    ASSERT_EQ(af.learning.data.positions.size(), 2047u);
    ASSERT_EQ(af.learning.parameters.calibration_list_capacity, 20);

    af.selection.valid_woi_mask.fill();
    // This state is not the fixture's, so the change is set here: from 700 to 1000, 30 percent.
    woi_at(af, 0).stats.fv_1 = 1000;
    woi_at(af, 0).change.previous_fv_1 = 700;
    // 25 positions for 20 places: 1500 to 1504 drop out again.
    for (i32 position = 1500; position < 1525; ++position) {
        af.lens.previous_lens_position = position;
        add_calibration_data(af, position);
    }
    const range_end& end = af.learning.parameters.high[clear_fv_change];
    EXPECT_EQ(end.entries().size(), 20u);
    EXPECT_EQ(std::ranges::min(end.entries()), 1505);
    // Every entry is above 1024, so a minimum that started from 1024 would stay there and miss
    // 1505.
    EXPECT_EQ(end.inner_bound, 1505);
    // The bound is held both as a value and as an index into the list, and the two must agree.
    EXPECT_EQ(end.list[end.inner_bound_index], 1505);
    EXPECT_EQ(end.scan_start, 1524);
}

// ---- The ends of the range from the outermost hundredth of the samples

class PercentileEstimate : public SelfCalibration {
protected:
    void estimate() { estimate_percentile_parameters(data(), af.learning.parameters); }
};

TEST_F(PercentileEstimate, WaitsForAHundredSamples) {
    // A hundredth of 99 is less than one whole sample, so the need stays at 0 at both ends.
    data().calibration_total_low = {0, 99};
    data().calibration_total_high = {0, 99};
    estimate();
    EXPECT_EQ(af.learning.parameters.low_percentile_need, 0u);
    EXPECT_EQ(af.learning.parameters.high_percentile_need, 0u);
}

TEST_F(PercentileEstimate, AveragesTheOutermostPositionsOfClearChange) {
    for (const i32 position : {40, 41, 60}) {
        at(position).calibration_fv_change = 20;
        at(position).calibration_sample_count = 2;
    }
    at(45).calibration_fv_change = 5;  // too little change to count
    at(45).calibration_sample_count = 50;
    range_end& end = low(clear_fv_change);
    end.scan_start = 30;
    end.end_position = 60;
    end.inner_bound = 70;
    // 400 / 100 = 4. Going up from 30, the scan finds two samples at 40 and two at 41, has its
    // four and stops before 60. The mean is 162 / 4, 40 in whole numbers.
    data().calibration_total_low = {0, 400};  // four samples wanted
    estimate();
    EXPECT_EQ(af.learning.parameters.low_percentile_need, 4u);
    EXPECT_EQ(end.end_position, (2 * 40 + 2 * 41) / 4);
    EXPECT_EQ(end.end_scan_stop, 41);
}

// The low list's start stays above every position until the list has an entry.
TEST_F(PercentileEstimate, ScansNoFurtherThanTheRecordsGo) {
    at(1023).calibration_fv_change = 20;
    at(1023).calibration_sample_count = 3;
    at(0).calibration_fv_change = 20;
    at(0).calibration_sample_count = 3;
    ASSERT_GT(low(clear_fv_change).scan_start, 1023);
    // A hundredth is 1000 samples, far more than the records hold, so the scans end only where the
    // records do.
    data().calibration_total_low = {0, 100000};
    data().calibration_total_high = {0, 100000};
    range_end& high_end = high(clear_fv_change);
    high_end.scan_start = 1023;
    high_end.end_position = 500;  // and 500 positions on either side of it count as near
    estimate();
    // The low scan runs upwards, so from its start it can reach just the last record and never
    // sees position 0.
    EXPECT_EQ(low(clear_fv_change).end_position, 1023);
    EXPECT_EQ(low(clear_fv_change).end_scan_stop, 1023);
    EXPECT_EQ(high_end.end_scan_stop, 0);
    // The high scan runs down through all the records and weighs three samples at either end: 3069
    // / 6 = 511.
    EXPECT_EQ(high_end.end_position, (3 * 1023 + 3 * 0) / 6);
}

}  // namespace
}  // namespace zeq::test
