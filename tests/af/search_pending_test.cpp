// What puts off a search that has been voted for: an exposure still settling, and a centre window
// that is not steady.
#include "tests/af/search_fixture.h"

namespace zeq::test {
namespace {

class SearchPending : public focus_fixture {
protected:
    SearchPending() {
        validate_all();
        af.frame_counter = 7;
        fill(af.scene.exposure_history, 10000);
    }

    template <class Ring>
    static void fill(Ring& ring, i32 value) {
        for (auto& slot : ring.slots) slot = value;
    }

    u32 reasons(i32 position = 250) {
        af.monitoring.search_pending_reasons = 0;
        calculate_search_pending_conditions(af, position);
        return af.monitoring.search_pending_reasons;
    }

    // The exposure of this frame is 10000 µs and the distance from convergence `distance`
    // thousandths, steady over the last five frames but for `exposure_before` one frame ago.
    void exposure(i32 distance, i32 exposure_before) {
        fill(af.scene.ae_convergence_history, distance);
        fill(af.scene.exposure_history, 10000);
        af.scene.exposure_history.slots[frame_ring<i32, 5>::slot(af.frame_counter, 1)] =
            exposure_before;
    }
};

TEST_F(SearchPending, WaitsForAnExposureThatIsStillMoving) {
    EXPECT_EQ(reasons(), 0U);

    // Far below convergence while the exposure changes.
    exposure(-201, 10001);
    EXPECT_EQ(reasons(), pending_exposure_unsettled);
    exposure(-201, 10000);
    EXPECT_EQ(reasons(), 0U);

    // Above convergence, the exposure must not have swung by more than 8 % (800 µs). Video is
    // stricter about the distance.
    exposure(151, 10801);
    EXPECT_EQ(reasons(), pending_exposure_unsettled);
    exposure(151, 10800);
    EXPECT_EQ(reasons(), 0U);
    exposure(121, 10801);
    EXPECT_EQ(reasons(), 0U);
    af.request.frame_use = oq_zeq_frame_use_video;
    EXPECT_EQ(reasons(), pending_exposure_unsettled);

    exposure(0, 10000);
    af.scene.motion_history.at(af.frame_counter) = 14;
    EXPECT_EQ(reasons(), 0U);
    af.scene.motion_history.at(af.frame_counter) = 15;
    EXPECT_EQ(reasons(), pending_exposure_unsettled);
}

TEST_F(SearchPending, WaitsForAnUnsteadyCentreUnlessTheVotesInsist) {
    woi_record& centre = woi(af.grid.centre_woi);
    centre.stats.fv_1 = 100000;
    af.selection.valid_woi_mask.remove(centre.index);
    af.monitoring.search_start_votes = 5;
    EXPECT_EQ(reasons(), pending_centre_unstable);

    // With more votes a centre that has hardly changed is taken in instead, one that has is not.
    af.monitoring.search_start_votes = 6;
    centre.change.fv_rise_1 = centre.stats.fv_1;
    EXPECT_EQ(reasons(), 0U);
    EXPECT_FALSE(af.selection.valid_woi_mask.has(centre.index));

    centre.change.fv_rise_1 = 0;
    const i32 start_windows = af.selection.start_woi_count;
    EXPECT_EQ(reasons(), 0U);
    EXPECT_TRUE(af.selection.valid_woi_mask.has(centre.index));
    EXPECT_TRUE(af.selection.woi_start_mask.has(centre.index));
    EXPECT_EQ(af.selection.start_woi_count, start_windows + 1);
    EXPECT_EQ(af.idle.difference.fv_stable_count, 1);

    // A still capture does not wait for the centre.
    af.selection.valid_woi_mask.remove(centre.index);
    af.monitoring.search_start_votes = 0;
    af.request.frame_use = oq_zeq_frame_use_still;
    EXPECT_EQ(reasons() & pending_centre_unstable, 0U);
}

}  // namespace
}  // namespace zeq::test
