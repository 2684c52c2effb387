/*
 * Checks the simulated camera against levels and positions worked out by hand. A test sets up the
 * world, the parts or the settings in force, captures a frame and looks at its first exposure, by
 * mean_level for brightness or green_range for evenness. Where small differences between cells
 * matter, quiet_camera removes the noise that would hide them. The last two tests span several
 * frames, so the order of their captures and settings is part of what they check.
 */
#include "sim/sim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "tests/support/notes.h"

namespace sim {
namespace {

camera quiet_camera() {
    camera cam;
    cam.parts.sensor.noise = 0;
    return cam;
}

grid<oq_zeq_rgbs_cell> capture_cells(camera& cam) {
    return cam.capture().exposures.at(0).rgbs;
}

// The largest less the smallest green level.
int green_range(const grid<oq_zeq_rgbs_cell>& rgbs) {
    const auto [low, high] = std::ranges::minmax(rgbs.cells, {}, &oq_zeq_rgbs_cell::avg_gr);
    return high.avg_gr - low.avg_gr;
}

TEST(Sim, LevelsAreProportionalToLightAndExposureUntilTheyClip) {
    const struct {
        float lux;
        i32 time_us;
        float gain;
        double level;
    } cases[] = {{3879, 10000, 1, 128},
                 {3879, 2500, 1, 32},
                 {387.9f, 25000, 2, 64},
                 {0, 10000, 1, 0},
                 {38790, 10000, 1, 255}};
    for (const auto& [lux, time_us, gain, level] : cases) {
        camera cam;
        cam.world.lux = lux;
        cam.in_force.ae = fixed_exposure(time_us, gain);
        const grid<oq_zeq_rgbs_cell> rgbs = capture_cells(cam);
        EXPECT_NEAR(mean_level(rgbs), level, 0.3) << lux;
        EXPECT_EQ(rgbs(0, 0).saturation, level == 255 ? 255 : 0);
    }
}

TEST(Sim, SensorCodesMeanWhatTheModuleSays) {
    const parsed_cmc cmc = encode(*standard_module().cmc);
    camera cam;
    // A tenth of the light, 20000 us instead of 10000 and a total gain of 2.5 * 2 come to the
    // reference level again, 128. An error in any of the code conversions would show as another
    // level.
    cam.world.lux = 387.9f;
    oq_zeq_sensor_exposure_parameters& codes = cam.in_force.ae->exposures[0].sensor;
    codes.line_length = sensor_descriptor.line_length;
    oq_exc_exposure_time_to_sensor_units(cmc->sensor_limits, &sensor_descriptor, 20000,
                                         &codes.coarse_integration_time,
                                         &codes.fine_integration_time);
    oq_exc_analog_gain_to_sensor_units(cmc->analog_gain, 2.5f, &codes.analog_gain_code);
    oq_exc_digital_gain_to_sensor_units(cmc->digital_gain, 2, &codes.digital_gain_code);
    EXPECT_NEAR(mean_level(capture_cells(cam)), 128, 0.3);
}

TEST(Sim, FlickerBandsCancelAtWholePeriodsOnly) {
    const struct {
        float mains_hz;
        i32 time_us;
        // Mains light pulses at twice the mains frequency, so one period is 10000 us at 50 Hz and
        // about 8333 us at 60 Hz. Exposures of whole periods collect equal light in each row; with
        // mains at 0 the light is steady.
        bool banded;
    } cases[] = {{50, 10000, false}, {50, 20000, false}, {50, 8333, true},
                 {60, 8333, false},  {60, 10000, true},  {0, 5000, false}};
    for (const auto& [mains_hz, time_us, banded] : cases) {
        camera cam = quiet_camera();
        cam.world.mains_hz = mains_hz;
        cam.in_force.ae = fixed_exposure(time_us);
        // A range of one level is allowed for rounding, and because 8333 us is slightly less than
        // the true period.
        EXPECT_EQ(green_range(capture_cells(cam)) > 1, banded) << mains_hz << " " << time_us;
    }
}

TEST(Sim, FilterResponsePeaksWhereTheThinLensLawPutsTheSubject) {
    // 4.39^2 / (200 - 4.39) mm is 98.5 um beyond infinity, which lies at 175.
    for (const bool inverted : {false, true}) {
        camera cam = quiet_camera();
        cam.parts.lens.inverted = inverted;
        cam.world.background.distance_mm = 200;
        const auto response_at = [&](i32 position) {
            // An inverted lens runs the other way, so position 274 is set as 1023 - 274 = 749 and
            // the same expectations serve both lenses.
            cam.lens.position = inverted ? 1023 - position : position;
            const std::vector<i32> cells = cam.capture().exposures[0].response_1.cells;
            return std::accumulate(cells.begin(), cells.end(), 0);
        };
        // The expected peak is near 175 + 98.5 = 273.5. Positions 270 and 277 lie equally far to
        // either side of it, so the two checks together enclose the peak.
        EXPECT_GT(response_at(274), response_at(270));
        EXPECT_GT(response_at(274), response_at(277));
        EXPECT_GT(response_at(274), 3 * response_at(100));
    }
}

TEST(Sim, FlashFallsOffWithTheSquareOfTheDistance) {
    camera cam;
    // Without ambient light the levels come from the flash alone. The patch covers the left half
    // at half the background's distance, so it gets four times the light: 132 against 33.
    cam.world.lux = 0;
    cam.world.background.distance_mm = 1000;
    cam.world.patches = {{{0, 0, 4096, 8192}, {.distance_mm = 500}}};
    cam.in_force.ae->flashes = {{oq_zeq_flash_status_main, 100}};
    const grid<oq_zeq_rgbs_cell> rgbs = capture_cells(cam);
    EXPECT_NEAR(mean_level(rgbs, {4096, 0, 8192, 8192}), 33, 0.5);
    EXPECT_NEAR(mean_level(rgbs, {0, 0, 4096, 8192}), 132, 0.5);
}

TEST(Sim, TheModulesTableFlattensTheLens) {
    camera cam = quiet_camera();
    // The lens keeps to the module's own shading; an extra falloff would leave a remainder that
    // the table does not correct.
    cam.parts.lens = {.shows_shading = true, .extra_falloff = 0};
    cam.world.lux = 4000;
    cam.world.light = lsc_lights[0];
    EXPECT_GT(green_range(capture_cells(cam)), 50);

    cam.in_force.pa = {.lsc = standard_module().cmc->lsc_sections};
    const grid<oq_zeq_rgbs_cell> rgbs = capture_cells(cam);
    EXPECT_LE(green_range(rgbs), 1);
    // Green alone could be flat while the other channels are not, so red is compared between two
    // cells as well.
    EXPECT_NEAR(rgbs(0, 0).avg_r, rgbs(20, 15).avg_r, 1);
}

TEST(Sim, ColourMatrixRecoversTheReflectance) {
    const illuminant light{.cct = 2856};
    const rgb white = sensor_response(band_powers(light), grey(1));
    const rgb seen = sensor_response(band_powers(light), skin);
    const std::array<float, 9> matrix = color_matrix(light);
    // The response is first divided by that of a white surface under the same light, and the
    // matrix row then mixes the three ratios into one reflectance.
    const auto corrected = [&](size_t row) {
        return matrix[3 * row] * seen.r / white.r + matrix[3 * row + 1] * seen.g / white.g +
               matrix[3 * row + 2] * seen.b / white.b;
    };
    EXPECT_NEAR(corrected(0), skin.r, 1e-5);
    EXPECT_NEAR(corrected(1), skin.g, 1e-5);
    EXPECT_NEAR(corrected(2), skin.b, 1e-5);
    // Illuminant A is a black body of this temperature.
    EXPECT_NEAR(black_body_xy(light.cct).x, 0.44758, 5e-4);
    EXPECT_NEAR(black_body_xy(light.cct).y, 0.40745, 5e-4);
}

TEST(Sim, SettingsTakeEffectAfterTheDelayAndComeBackWithTheirFrame) {
    camera cam;
    cam.delay_frames = 3;
    const frame first = cam.capture();
    oq_zeq_af_results focus{};
    focus.lens_action = oq_zeq_lens_action_move;
    focus.next_lens_position = 300;
    cam.apply({.ae = fixed_exposure(5000), .af = focus});

    // With a delay of three, the settings applied after the first frame miss the next two and
    // govern the third. The lens does not wait: the first of these frames already shows it at 300,
    // with the move dated to the frame before.
    for (const i32 time_us : {10000, 10000, 5000}) {
        const frame shot = cam.capture();
        const statistics_view view(shot);
        EXPECT_EQ(view.statistics.frame_ae_parameters->exposures->exposure->exposure_time_us,
                  time_us);
        // At the default light each microsecond adds 0.0066 levels, so 10000 us give 66 and 5000
        // give 33.
        EXPECT_NEAR(mean_level(shot.exposures[0].rgbs), time_us * 0.0066, 0.3);
        EXPECT_EQ(shot.lens.position, 300);
        EXPECT_EQ(shot.lens.move_timestamp_us, first.timestamp_us);
    }
}

TEST(Sim, TheLibraryFindsTheCalibrationMemoryInAgreementWithTheCharacterisation) {
    rig loop;
    loop.cold_start();
    loop.run(3);
    // The restarted library gets the frame that the loop captured last, so the record read below
    // stems from this one call.
    loop.lib.restart();
    EXPECT_EQ(loop.lib.set_statistics(loop.shot), oq_status_ok);

    const auto color_ratios = zeq::test::read_record<float>(loop.lib.notes(), 125);
    ASSERT_EQ(color_ratios.size(), 4u);
    for (const float ratio : color_ratios) EXPECT_NEAR(ratio, 1, 0.003);
}

}  // namespace
}  // namespace sim
