/*
 * Checks colour rendering in batches, the colour matrix tables, the temperature estimate and the
 * flash shares. The batch tests run once with the plain code and once with AVX, and compare every
 * cell exactly with a rendering written out here or with the source cells. The other tests build a
 * camera module with known matrices, light sources or emitters, let an analysis derive its tables
 * from it, and query those tables directly or through a frame that it has taken. Scales and white
 * points are simple enough for the expected blends to be worked out by hand.
 */
#include <random>
#include <string>

#include "fsa/correction.h"
#include "tests/fsa/fixture.h"
#include "tests/support/wide_isa.h"

namespace zeq::test {
namespace {

// The CIE coordinates x and y as fractions of 65536: 0.44757, the x of illuminant A, is stored as
// 29332.
struct chromaticity {
    u16 x;
    u16 y;
};

// Standard illuminants A, D50 and D65.
constexpr chromaticity at_2856{29332, 26703};
constexpr chromaticity at_5003{22654, 23495};
constexpr chromaticity at_6504{20494, 21563};

// Its first matrix is `scale` times the identity, and its second twice that.
oq_cmc_color_matrix scaling_matrix(chromaticity light, u16 r_per_g_q8, i32 scale) {
    // Matrix entries have 16 fractional bits, so a scale of 2 is stored as 131072.
    const i32 one = scale << 16;
    const i32 two = 2 * one;
    return {r_per_g_q8,
            256,
            light.x,
            light.y,
            {one, 0, 0, 0, one, 0, 0, 0, one},
            {two, 0, 0, 0, two, 0, 0, 0, two}};
}

sim::camera_module module_with_matrices(std::vector<oq_cmc_color_matrix> matrices) {
    sim::characterisation cmc;
    cmc.color_matrices = std::move(matrices);
    return module_with(cmc);
}

// The pipeline's rendering of one cell, written out as plainly as possible.
rgb_levels rendered(rgb_levels raw, const rgb_gains& gains, const matrix_3x3& m,
                    gained_levels kind) {
    const auto clamp = [](float level) {
        const float low = level > 0 ? level : 0;  // NaN too
        // The level is limited before the cast, since converting a float that does not fit the
        // integer is undefined.
        return wrap_to<u32>(static_cast<i32>(low < 255 ? low : 255));
    };
    const auto gain = [&](u32 level, float by) {
        const float gained = static_cast<float>(level) * by;
        // Here the gained level loses its fraction before the matrix is applied: 3 with a gain of
        // 1.5 goes on as 4, not as 4.5. This can change the final level, so both kinds are tested.
        if (kind == gained_levels::whole) return static_cast<float>(clamp(gained));
        return gained < 255 ? gained : 255;
    };
    const float r = gain(raw.r, gains.r);
    const float g = gain(raw.g, gains.g);
    const float b = gain(raw.b, gains.b);
    // The order of the additions, with the rounding 0.5 after the first product, matters. Float
    // sums depend on their order, and the tests compare the results exactly.
    return {clamp(m[0] * r + 0.5f + m[1] * g + m[2] * b),
            clamp(m[3] * r + 0.5f + m[4] * g + m[5] * b),
            clamp(m[6] * r + 0.5f + m[7] * g + m[8] * b)};
}

// The plain code and the AVX file, each against the rendering above or the cells themselves.
using Correction = wide_isa_test;
INSTANTIATE_TEST_SUITE_P(, Correction, testing::Values(wide_isa::none, wide_isa::avx),
                         instance_name);

// Eight cells at a time in AVX, then four, then one.
TEST_P(Correction, EveryCellOfABatchIsRenderedAsOnItsOwnAndNoneBeyondIt) {
    // Rendered levels end at 255, so this value cannot be mistaken for one.
    constexpr u32 untouched = 0xDEAD;
    const analysis state;
    // Only the gains and the matrix of this frame are used, and each trial overwrites them. Its
    // single cell plays no part.
    fsa_frame& frame = *state.take(sim::uniform_frame(1, 1, grey(0)));
    const chosen_isa isa(*state.fsa, GetParam());

    std::mt19937 random(11);
    const auto between = [&](float low, float high) {
        return std::uniform_real_distribution<float>(low, high)(random);
    };
    for (int trial = 0; trial < 60; ++trial) {
        frame.wb_gains = {between(0.1f, 4), between(0.1f, 4), between(0.1f, 4)};
        for (float& entry : frame.color_matrix) entry = between(-2, 3);
        // Clipping, and sums that overflow to infinities and NaN.
        if (trial % 10 == 1) frame.wb_gains.g = 1e30f;
        // From a red level of 2 on, 3e38 * r exceeds the float range and becomes infinite. An
        // infinity plus one of the other sign is NaN, which has to come out as 0.
        if (trial % 10 == 2) frame.color_matrix = {3e38f, -3e38f, 3e38f, 1, 1, 1, -3e38f, 0, 0};
        // The first 20 trials use counts from 0 to 19, which covers every mix of the group sizes:
        // 13 is one group of eight, one of four and a single cell. Later trials stay three cells
        // short of the capacity, so that there is still room to notice a write past the count.
        const size_t count = trial < 20 ? wrap_to<size_t>(trial) : level_batch::capacity - 3;
        for (const gained_levels kind : {gained_levels::fractional, gained_levels::whole}) {
            level_batch batch;
            batch.r.fill(untouched);
            batch.g.fill(untouched);
            batch.b.fill(untouched);
            std::vector<rgb_levels> expected;
            for (size_t i = 0; i < count; ++i) {
                const auto level = [&] { return wrap_to<u32>(random() % 256); };
                const rgb_levels raw{level(), level(), level()};
                batch.set(i, raw);
                expected.push_back(rendered(raw, frame.wb_gains, frame.color_matrix, kind));
            }
            // Into another batch and in place.
            const level_batch raw = batch;
            // Starting from a copy gives the target the same untouched values beyond the count, so
            // one expectation serves both batches.
            level_batch corrected = raw;
            correct_batch(raw, corrected, count, frame, kind);
            correct_batch(batch, count, frame, kind);
            for (size_t i = 0; i < level_batch::capacity; ++i) {
                const rgb_levels want =
                    i < count ? expected[i] : rgb_levels{untouched, untouched, untouched};
                const auto levels = [&](const level_batch& of) {
                    return std::array{of.r[i], of.g[i], of.b[i]};
                };
                const auto where = [&] {
                    return "trial " + std::to_string(trial) + ", cell " + std::to_string(i);
                };
                ASSERT_EQ(levels(batch), (std::array{want.r, want.g, want.b})) << where();
                // Working in place must give what working into another batch gives. A group that
                // overwrote levels it still had to read would differ here.
                ASSERT_EQ(levels(corrected), levels(batch)) << where();
            }
        }
    }
}

// Four cells at a time, in AVX's shuffles or in the plain code's, and then one.
TEST_P(Correction, ABatchIsLoadedWithEachCellsRedMeanGreenAndBlueAndNothingBeyondIt) {
    constexpr u32 untouched = 0xDEAD;
    const analysis state;
    const fsa_frame& frame = *state.take(sim::uniform_frame(1, 1, grey(0)));
    const chosen_isa isa(*state.fsa, GetParam());

    std::mt19937 random(5);
    // The counts cover no cell, less than one group of four, exact groups, and groups with one or
    // three cells left over, up to a batch of 128.
    for (const size_t count : std::array<size_t, 8>{0, 1, 3, 4, 5, 9, 127, 128}) {
        // Sized exactly, so that the address sanitizer sees a read past the last cell.
        std::vector<oq_zeq_rgbs_cell> cells = random_cells(count, random);
        level_batch batch;
        for (auto* channel : {&batch.r, &batch.g, &batch.b}) channel->fill(untouched);
        load_batch(batch, cells, frame);
        for (size_t i = 0; i < level_batch::capacity; ++i) {
            std::array<u32, 3> want{untouched, untouched, untouched};
            // The two greens are added in 32 bits and halved downwards: 3 and 4 give 3.
            if (i < count)
                want = {cells[i].avg_r, (u32{cells[i].avg_gr} + cells[i].avg_gb) / 2,
                        cells[i].avg_b};
            ASSERT_EQ((std::array{batch.r[i], batch.g[i], batch.b[i]}), want)
                << count << " cells, cell " << i;
        }
    }
}

TEST(ColorMatrices, AreSortedByTemperatureAndInterpolatedBetweenNeighbours) {
    const analysis state(
        module_with_matrices({scaling_matrix(at_6504, 0, 400), scaling_matrix(at_2856, 0, 2),
                              scaling_matrix(at_5003, 0, 4)}));
    const fsa_ccm_table table = state.fsa->ccm_entries;
    ASSERT_EQ(table.size(), 3);
    EXPECT_NEAR(table[0].cct, 2856, 3);
    EXPECT_NEAR(table[2].cct, 6504, 5);
    // The 5003 K matrix, given last, has moved to the middle. Its scale is 4, so its inverse is a
    // quarter, with 16 fractional bits.
    EXPECT_EQ(table[1].matrices.inverse_q16[4], 65536 / 4);
    // Element 9 opens the second group of nine, that of the 5003 K entry, whose second matrix is
    // twice its scale of 4.
    EXPECT_EQ(state.fsa->ccm_matrices[9], 8);

    // A temperature outside the table gets the nearest end entry; nothing is extrapolated.
    EXPECT_EQ(fsa_get_color_matrix(table, 2000)->matrix[0], 2);
    EXPECT_EQ(fsa_get_color_matrix(table, 0xFFFFFFFF)->matrix[0], 400);
    // A quarter of the way from 2856 K to 5003 K, the scale is 2 + (4 - 2) / 4 = 2.5. The inverse
    // is interpolated by itself, 0.5 - 0.25 / 4 = 0.4375, and so is not the inverse of 2.5, which
    // would be 0.4.
    const fsa_color_matrices warm = *fsa_get_color_matrix(table, 2856 + (5003 - 2856) / 4);
    EXPECT_NEAR(warm.matrix[0], 2.5, 0.01);
    EXPECT_NEAR(warm.inverse[0], 0.4375, 0.002);
    EXPECT_NEAR(warm.second_matrix[8], 5, 0.02);
    // Its weighted sum does not fit 32 bits.
    EXPECT_NEAR(fsa_get_color_matrix(table, (5003 + 6504) / 2)->matrix_q16[0], 202 << 16, 2 << 16);
    EXPECT_FALSE(fsa_get_color_matrix({}, 5000));
}

TEST(ColorMatrices, BlendByInverseSquaredDistance) {
    const analysis state(
        module_with_matrices({scaling_matrix(at_2856, 256, 2), scaling_matrix(at_6504, 1024, 4)}));
    const fsa_ccm_table table = state.fsa->ccm_entries;
    // The entries lie at red ratios 256 / 256 = 1 and 1024 / 256 = 4, so the white point 2 is 1
    // and 2 away. The weights 1 and 1/4 become 0.8 and 0.2, and the matrix 0.8 * 2 + 0.2 * 4 =
    // 2.4.
    const fsa_weighted_ccm blend =
        fsa_calculate_weighted_ccm(table, 2, 1, ccm_selector::matrix_and_inverse);
    EXPECT_FLOAT_EQ(blend.weights[0], 0.8f);
    EXPECT_FLOAT_EQ(blend.matrix[0], 2.4f);
    EXPECT_FLOAT_EQ(blend.inverse[0], 0.45f);
    // The white point lies exactly on the first entry, where an inverse distance would divide by
    // zero. That entry takes all the weight, and its second matrix is 4.
    EXPECT_NEAR(fsa_calculate_weighted_ccm(table, 1, 1, ccm_selector::second_matrix).matrix[0], 4,
                1e-5);
    EXPECT_EQ(fsa_calculate_weighted_ccm({}, 1, 1, ccm_selector::second_matrix).matrix,
              identity_3x3);
}

TEST(ColorMatrices, EntriesOnTheWhitePointShareItAndOnlyFifteenTakePart) {
    std::vector<oq_cmc_color_matrix> matrices(15, scaling_matrix(at_2856, 256, 2));
    // This entry lies on the same white point but is the warmest in number of kelvins, so sorting
    // puts it sixteenth. If it took part, the blend would be (15 * 2 + 100) / 16 = 8.125 instead
    // of 2.
    matrices.push_back(scaling_matrix(at_6504, 256, 100));
    const analysis state(module_with_matrices(matrices));
    const fsa_weighted_ccm blend =
        fsa_calculate_weighted_ccm(state.fsa->ccm_entries, 1, 1, ccm_selector::matrix_and_inverse);
    EXPECT_FLOAT_EQ(blend.matrix[0], 2);
}

TEST(ColorTemperature, FollowsTheLightByTheTunedMapOrElseTheCharacterisation) {
    for (const bool has_map : {true, false}) {
        sim::camera_module data = sim::standard_module();
        // A map with a single item is not enough to interpolate, so the temperature has to come
        // from the characterisation. Both ways must meet the same margin of 3 percent.
        if (!has_map) data.tuning->awb->restriction_maps.at(0).items.resize(1);
        const analysis state(data);
        const fsa_frame* const frame = state.take(sim::frame{});
        for (const float cct : {3000.0f, 4300.0f, 6000.0f}) {
            const auto white = sim::white_point({.cct = cct});
            EXPECT_NEAR(sensor_rgb_to_cct(frame, white.r_per_g, white.b_per_g), cct, cct * 0.03);
        }
        // Far more red than blue lies beyond the warmest light source, and the reverse beyond the
        // coldest, so the answer stays at the ends of the list.
        EXPECT_EQ(sensor_rgb_to_cct(frame, 5, 0.01f), state.fsa->light_source_ccts.front());
        EXPECT_EQ(sensor_rgb_to_cct(frame, 0.01f, 5), state.fsa->light_source_ccts.back());
    }
    EXPECT_EQ(sensor_rgb_to_cct(analysis().take(sim::frame{}), 1, 1), 0);
}

TEST(FlashRatios, FavourTheNearerEmitterAndFadeToTheFirstInTheDark) {
    const struct {
        size_t emitters;
        i32 lux;
        float r_per_g;
        // Shares follow the inverse squared distance to the emitters' red ratios, 1 and 2. At 1.25
        // the distances 0.25 and 0.75 give 16 to 1.78, or 90 percent. At 1.5 they are equal, but
        // at 10 lux the 50 percent is moved halfway to 100, giving 75; at 5 lux and below the
        // first emitter has it all.
        float first_share;
    } cases[] = {{2, 4, 1.5f, 100},  {2, 5, 1.5f, 100},  {2, 10, 1.5f, 75}, {2, 20, 2, 0},
                 {2, 20, 1.25f, 90}, {3, 20, 1.25f, 90}, {1, 20, 2, 100}};
    for (const auto& [emitters, lux, r_per_g, first_share] : cases) {
        sim::characterisation cmc;
        cmc.flash_emitters = {{{1024, 1024}, {}}, {{2048, 1024}, {}}, {{1280, 1024}, {}}};
        // The third emitter, at a ratio of 1.25, lies right on one of the white points. The shares
        // are the same with and without it, so only the first two count.
        cmc.flash_emitters->resize(emitters);
        const analysis state(module_with(cmc));
        sim::frame shot = sim::uniform_frame(2, 2, grey(128));
        // For the same grey level, a longer exposure means a darker scene. Dividing by the wanted
        // lux therefore makes the frame's estimate come out at that lux.
        shot.applied.ae = sim::fixed_exposure(38'700'000 / lux);
        shot.applied.awb = {9, 9, r_per_g, 1, 0, 0};

        const fsa_flash_ratios shares = fsa_calculate_flash_ratios(state.take(shot));
        EXPECT_NEAR(shares[0], first_share, 1e-3) << lux;
        EXPECT_NEAR(shares[1], 100 - first_share, 1e-3) << lux;
        // Below 5 lux no ratios are noted at all, though the shares returned are still 100 and 0.
        EXPECT_EQ(state.mkn.read<float>(161).size(), lux < 5 ? 0 : 2);
    }
}

}  // namespace
}  // namespace zeq::test
