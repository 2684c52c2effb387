// The ways out when the frame or the characterisation offers less than a search looks for.
#include "tests/awb/fixture.h"

namespace zeq::test {
namespace {

TEST(AwbGains, WithoutAColderLightTheNearestWarmerOneGivesTheGains) {
    // CIE x and y in Q16: about 2760 K, then about 4040 K, whose white point is (2, 0.5).
    const rgb_gains warm = daylight_gains_of({{29491, 26214, 512, 512}, {24904, 24904, 2048, 512}});
    EXPECT_EQ((std::array{warm.r, warm.g, warm.b}), (std::array{1.0f, 2.0f, 4.0f}));

    // Far off the locus, near the point where the approximation divides by zero, the temperatures
    // run to minus a billion kelvin and beyond; no light is then near enough to daylight.
    const rgb_gains implausible =
        daylight_gains_of({{58982, 12452, 512, 512}, {58982, 12177, 512, 512}});
    EXPECT_FALSE(are_known(implausible));
}

TEST(AwbModes, AManualPointWithNoUsableCellAfterItTakesTheEstimate) {
    balancer awb;
    awb.wanted.awb.frame_use = oq_zeq_frame_use_still;
    awb.wanted.awb.mode = oq_zeq_awb_mode_manual_white_point;
    // Every cell right of and below the centre is clipped; those before it are grey.
    awb.grid().fill(10, 10, 20, 20, sim::cell_of(200, 100, 10, 200));
    const oq_coordinate_point centre{4096, 4096};
    awb.wanted.awb.manual_white_coordinate = &centre;
    EXPECT_TRUE(is_near(accurate_white(awb.run()), on_locus(5000)));
    EXPECT_EQ(awb.record<u32>(92), std::vector{1u});
}

}  // namespace
}  // namespace zeq::test
