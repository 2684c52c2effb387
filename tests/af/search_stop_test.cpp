// When a search must end early, and where each ending leaves the lens.
#include "tests/af/search_fixture.h"

namespace zeq::test {
namespace {

class SearchStop : public focus_fixture {
protected:
    SearchStop() {
        search(oq_zeq_af_status_local_search, towards_near);
        validate_all();
        af.scene.lux_history.at(af.frame_counter) = 1000;
        af.scene.exposure_history.at(af.frame_counter) = 10000;
        af.common.fv_increase_counts.small = 5;
    }

    void set_motion(i8 level) { af.scene.motion_history.at(af.frame_counter) = level; }
};

TEST_F(SearchStop, GoesOnWhileTheSceneHoldsStill) {
    EXPECT_FALSE(stop_focus_search(af, 250));
    EXPECT_EQ(af.search.failed_search_count, 0);
}

TEST_F(SearchStop, StopsUnconvergedWhenTheCameraMoves) {
    set_motion(76);
    af.search.search_converged = true;
    EXPECT_TRUE(stop_focus_search(af, 250));
    EXPECT_FALSE(af.search.search_converged);

    set_motion(75);
    EXPECT_FALSE(stop_focus_search(af, 250));
    set_motion(38);
    af.search.strict_stop = true;  // a search started on a change of light gives up sooner
    EXPECT_TRUE(stop_focus_search(af, 250));
}

TEST_F(SearchStop, StopsWhenTheExposureJumps) {
    af.scene.exposure_change = 1300;  // above 12 per cent
    EXPECT_TRUE(stop_focus_search(af, 250));
    af.scene.exposure_change = -1100;
    EXPECT_FALSE(stop_focus_search(af, 250));

    af.scene.exposure_change = 900;  // above 8 per cent while leaving a close-up
    af.search.search_direction = towards_far;
    EXPECT_TRUE(stop_focus_search(af, 208));
    EXPECT_FALSE(stop_focus_search(af, 207));
}

TEST_F(SearchStop, AbortsALocalSearchThatHasLostMostWindows) {
    af.selection.valid_woi_count = 1;  // fewer than a sixth of 15
    EXPECT_TRUE(stop_focus_search(af, 250));
    EXPECT_FALSE(af.search.search_converged);
    EXPECT_EQ(af.search.failed_search_count, 1);

    af.selection.valid_woi_count = 3;  // a quarter, without highlights to blame
    EXPECT_TRUE(stop_focus_search(af, 250));
    EXPECT_EQ(af.search.failed_search_count, 1);
    af.selection.saturated_woi_count = 7;
    EXPECT_FALSE(stop_focus_search(af, 250));
}

TEST_F(SearchStop, AbortsAnExtendedSearchThatHasLostItsCentre) {
    af.results.status = oq_zeq_af_status_extended_search;
    af.selection.valid_woi_count = 5;
    for (const i32 centre : {2, 6, 7, 8, 12}) af.selection.valid_woi_mask.remove(centre);
    EXPECT_TRUE(stop_focus_search(af, 250));
    EXPECT_EQ(af.search.failed_search_count, 1);

    af.selection.valid_woi_mask.add(12);
    EXPECT_FALSE(stop_focus_search(af, 250));
}

TEST_F(SearchStop, CountsAFailureWithoutStoppingVideoWithFewWindows) {
    af.results.status = oq_zeq_af_status_extended_search;
    af.request.frame_use = oq_zeq_frame_use_video;
    af.selection.valid_woi_count = 4;
    for (u8 frame = 1; frame <= 3; ++frame) {
        EXPECT_FALSE(stop_focus_search(af, 250));
        EXPECT_EQ(af.search.failed_search_count, frame);
    }
}

// ---- Where a stopped search leaves the lens

class StoppedSearch : public SearchStop {
protected:
    StoppedSearch() {
        af.search.search_stopped = true;
        af.lens.previous_lens_position = 240;
    }
};

TEST_F(StoppedSearch, StepsBackTowardsInfinityUnlessTheLastFrameTurned) {
    struct ending {
        i32 consistency;
        bool reverse_needed;
        i32 target;
    };
    const ending endings[] = {
        {2, false, 240}, {1, false, 240},  {-1, false, 240}, {0, true, 240},
        {0, false, 250}, {-2, false, 250}, {3, false, 250},
    };
    for (const ending& e : endings) {
        af.search.direction_consistency = e.consistency;
        af.search.reverse_needed = e.reverse_needed;
        handle_local_search_stop(af, 250);
        EXPECT_EQ(af.results.status, oq_zeq_af_status_idle);
        EXPECT_EQ(af.results.next_lens_position, e.target) << e.consistency;
        EXPECT_EQ(af.results.lens_action, oq_zeq_lens_action_move);
    }
}

TEST_F(StoppedSearch, FailsAtInfinityAfterTooManyAbortedSearches) {
    af.search.failed_search_count = 2;
    handle_local_search_stop(af, 250);
    EXPECT_EQ(af.results.status, oq_zeq_af_status_fail);
    EXPECT_EQ(af.results.next_lens_position, 175);
    EXPECT_TRUE(af.search.search_converged);
}

TEST_F(StoppedSearch, FailsWhereItIsWhenAStillHasRunOutOfTime) {
    af.request.frame_use = oq_zeq_frame_use_still;
    af.still.still_iteration_count = 25;  // five of them more than four fifths of 30
    handle_local_search_stop(af, 250);
    EXPECT_EQ(af.results.status, oq_zeq_af_status_fail);
    EXPECT_EQ(af.results.next_lens_position, 250);
}

TEST_F(StoppedSearch, RetreatsFromAnExtendedSearchTowardsNear) {
    af.results.status = oq_zeq_af_status_extended_search;
    handle_extended_search_stop(af, 250);
    EXPECT_EQ(af.results.status, oq_zeq_af_status_idle);
    EXPECT_EQ(af.results.next_lens_position, 240);

    af.search.search_direction = towards_far;  // beyond infinity the lens stays
    handle_extended_search_stop(af, 170);
    EXPECT_EQ(af.results.next_lens_position, 240);
    handle_extended_search_stop(af, 180);
    EXPECT_EQ(af.results.next_lens_position, 180);
}

TEST_F(StoppedSearch, EndsAConvergedExtendedSearchAtTheChosenPeak) {
    af.results.status = oq_zeq_af_status_extended_search;
    af.search.search_converged = true;
    af.peaks.chosen_woi = 4;
    woi(4).peaks.peak_position = 262;
    woi(4).peaks.second_peak_position = 258;
    handle_extended_search_stop(af, 250);
    EXPECT_EQ(af.results.status, oq_zeq_af_status_success);
    EXPECT_EQ(af.results.next_lens_position, 262);

    af.search.use_second_filter_peak = true;
    af.search.out_of_range = lens_limit::near_end;
    handle_extended_search_stop(af, 250);
    EXPECT_EQ(af.results.status, oq_zeq_af_status_fail);
    EXPECT_EQ(af.results.next_lens_position, 258);

    af.peaks.chosen_woi = no_woi;
    handle_extended_search_stop(af, 250);
    EXPECT_EQ(af.results.next_lens_position, 250);
}

// ---- Video glides to its final position

class VideoApproach : public SearchStop {
protected:
    VideoApproach() {
        af.request.frame_use = oq_zeq_frame_use_video;
        af.search.search_converged = true;
        af.peaks.chosen_woi = 4;
    }
};

TEST_F(VideoApproach, TurnsBackToAPassedPeakInStepsOfAQuarterReferenceStep) {
    af.search.search_direction = towards_near;
    af.lens.previous_lens_position = 280;
    woi(4).peaks.peak_position = 288;  // passed on the way from 280 to 300
    begin_video_approach(af, 300);
    EXPECT_EQ(af.approach.adjustment_step, 4);
    EXPECT_EQ(af.approach.adjustment_steps_left, 3);
    EXPECT_EQ(af.search.search_direction, towards_far);
    EXPECT_EQ(af.results.next_lens_position, 296);

    for (const i32 expected : {292, 288}) {
        do_incremental_lens_adjustment(af, af.results.next_lens_position);
        EXPECT_EQ(af.results.next_lens_position, expected);
    }
    EXPECT_EQ(af.approach.adjustment_steps_left, 1);
}

// 128 steps of 1 would read as -128 in 8 bits, and the lens would stop where it stands.
TEST_F(VideoApproach, SpreadsALongWayOverSixEqualSteps) {
    af.search.reference_step = 4;
    af.search.search_direction = towards_far;
    af.lens.previous_lens_position = 180;
    woi(4).peaks.peak_position = 300;
    begin_video_approach(af, 172);
    EXPECT_EQ(af.approach.adjustment_steps_left, 6);
    EXPECT_EQ(af.approach.adjustment_step, 21);  // 128 / 6, rounded
    EXPECT_EQ(af.search.search_direction, towards_near);
    EXPECT_EQ(af.results.next_lens_position, 193);
}

TEST_F(VideoApproach, StaysWhenThePeakIsWithinHalfAStep) {
    af.lens.previous_lens_position = 280;
    woi(4).peaks.peak_position = 301;
    begin_video_approach(af, 300);
    EXPECT_EQ(af.approach.adjustment_steps_left, 0);
    EXPECT_EQ(af.approach.adjustment_step, 0);
    EXPECT_EQ(af.results.next_lens_position, 300);
}

TEST_F(VideoApproach, GoesFurtherOutWithoutAPeakInTheDark) {
    af.peaks.chosen_woi = no_woi;
    af.search.search_direction = towards_near;
    begin_video_approach(af, 300);
    EXPECT_EQ(af.approach.adjustment_steps_left, 3);
    EXPECT_EQ(af.results.next_lens_position, 296);

    af.scene.lux_history.at(af.frame_counter) = 120;
    af.search.search_direction = towards_near;
    begin_video_approach(af, 300);
    EXPECT_EQ(af.approach.adjustment_steps_left, 6);
}

// ---- Settling after the search

TEST_F(SearchStop, SeesTheLensSettledUnlessManyWindowsStillDrift) {
    for (i32 index = 0; index < woi_total; ++index) {
        woi(index).stats.fv_1 = 4800;
        woi(index).change = {.fv_rise_1 = -10, .fv_fall_1 = 10, .previous_fv_fall_1 = -5};
    }
    EXPECT_TRUE(lens_move_finished(af));

    for (i32 index = 0; index < 3; ++index) woi(index).change.previous_fv_fall_1 = 5;  // falling on
    for (i32 index = 3; index < 5; ++index) {
        woi(index).change = {.fv_rise_1 = 20, .fv_fall_1 = -20, .previous_fv_fall_1 = 101};
    }
    EXPECT_TRUE(lens_move_finished(af));  // five, a third
    woi(5).change.previous_fv_fall_1 = 5;
    EXPECT_FALSE(lens_move_finished(af));

    woi(4).change.previous_fv_fall_1 = 100;  // a fall of 4800 / 48 is no drift
    EXPECT_TRUE(lens_move_finished(af));
}

}  // namespace
}  // namespace zeq::test
