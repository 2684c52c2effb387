#include "tests/fsa/fixture.h"

namespace zeq::test {
namespace {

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

TEST(ColorMatrices, AreSortedByTemperatureAndInterpolatedBetweenNeighbours) {
    const analysis state(
        module_with_matrices({scaling_matrix(at_6504, 0, 400), scaling_matrix(at_2856, 0, 2),
                              scaling_matrix(at_5003, 0, 4)}));
    const fsa_ccm_table table = state.fsa->ccm_entries;
    ASSERT_EQ(table.size(), 3);
    EXPECT_NEAR(table[0].cct, 2856, 3);
    EXPECT_NEAR(table[2].cct, 6504, 5);
    EXPECT_EQ(table[1].matrices.inverse_q16[4], 65536 / 4);
    EXPECT_EQ(state.fsa->ccm_matrices[9], 8);

    EXPECT_EQ(fsa_get_color_matrix(table, 2000)->matrix[0], 2);
    EXPECT_EQ(fsa_get_color_matrix(table, 0xFFFFFFFF)->matrix[0], 400);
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
    const fsa_weighted_ccm blend =
        fsa_calculate_weighted_ccm(table, 2, 1, ccm_selector::matrix_and_inverse);
    EXPECT_FLOAT_EQ(blend.weights[0], 0.8f);
    EXPECT_FLOAT_EQ(blend.matrix[0], 2.4f);
    EXPECT_FLOAT_EQ(blend.inverse[0], 0.45f);
    EXPECT_NEAR(fsa_calculate_weighted_ccm(table, 1, 1, ccm_selector::second_matrix).matrix[0], 4,
                1e-5);
    EXPECT_EQ(fsa_calculate_weighted_ccm({}, 1, 1, ccm_selector::second_matrix).matrix,
              identity_3x3);
}

TEST(ColorMatrices, EntriesOnTheWhitePointShareItAndOnlyFifteenTakePart) {
    std::vector<oq_cmc_color_matrix> matrices(15, scaling_matrix(at_2856, 256, 2));
    matrices.push_back(scaling_matrix(at_6504, 256, 100));
    const analysis state(module_with_matrices(matrices));
    const fsa_weighted_ccm blend =
        fsa_calculate_weighted_ccm(state.fsa->ccm_entries, 1, 1, ccm_selector::matrix_and_inverse);
    EXPECT_FLOAT_EQ(blend.matrix[0], 2);
}

TEST(ColorTemperature, FollowsTheLightByTheTunedMapOrElseTheCharacterisation) {
    for (const bool has_map : {true, false}) {
        sim::camera_module data = sim::standard_module();
        if (!has_map) data.tuning->awb->restriction_maps.at(0).items.resize(1);
        const analysis state(data);
        const fsa_frame* const frame = state.take(sim::frame{});
        for (const float cct : {3000.0f, 4300.0f, 6000.0f}) {
            const auto white = sim::white_point({.cct = cct});
            EXPECT_NEAR(sensor_rgb_to_cct(frame, white.r_per_g, white.b_per_g), cct, cct * 0.03);
        }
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
        float first_share;
    } cases[] = {{2, 4, 1.5f, 100},  {2, 5, 1.5f, 100},  {2, 10, 1.5f, 75}, {2, 20, 2, 0},
                 {2, 20, 1.25f, 90}, {3, 20, 1.25f, 90}, {1, 20, 2, 100}};
    for (const auto& [emitters, lux, r_per_g, first_share] : cases) {
        sim::characterisation cmc;
        cmc.flash_emitters = {{{1024, 1024}, {}}, {{2048, 1024}, {}}, {{1280, 1024}, {}}};
        cmc.flash_emitters->resize(emitters);
        const analysis state(module_with(cmc));
        sim::frame shot = sim::uniform_frame(2, 2, grey(128));
        shot.applied.ae = sim::fixed_exposure(38'700'000 / lux);
        shot.applied.awb = {9, 9, r_per_g, 1, 0, 0};

        const fsa_flash_ratios shares = fsa_calculate_flash_ratios(state.take(shot));
        EXPECT_NEAR(shares[0], first_share, 1e-3) << lux;
        EXPECT_NEAR(shares[1], 100 - first_share, 1e-3) << lux;
        EXPECT_EQ(state.mkn.read<float>(161).size(), lux < 5 ? 0 : 2);
    }
}

}  // namespace
}  // namespace zeq::test
