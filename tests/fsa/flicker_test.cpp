/*
 * Checks the search for half periods on short hand-made signals, then the mains frequency verdict
 * on whole frames. The frame tests paint brightness bands into one reused shot, hand it over under
 * a new identifier and ask for a verdict each time. Evidence builds up in the analysis state from
 * frame to frame, so each case starts with a state of its own and feeds its frames in order.
 */
#include <numbers>

#include "fsa/sinusoid.h"
#include "tests/fsa/fixture.h"

namespace zeq::test {
namespace {

// Long enough for 2 x 50 x 0.03264 = 3.26 bands at 50 Hz and 3.92 at 60 Hz.
constexpr i32 readout_us = 32640;
constexpr oq_zeq_flicker_mode no_verdict = oq_zeq_flicker_mode_auto;

// A frame under mains light; the bands stand still when `phase` does.
void paint_bands(sim::frame& shot, double mains_hz, double phase, i32 time_us = readout_us) {
    sim::grid<oq_zeq_rgbs_cell>& cells = cells_of(shot);
    for (i32 y = 0; y < cells.height; ++y) {
        // Rows are read one after another, so row y sees the light at y / height of the readout
        // time. The light pulses twice per mains period, hence the factor 2. The level below stays
        // between 90 and 150, so no band is clipped.
        const double pulses = 2 * mains_hz * time_us * 1e-6 * y / cells.height;
        const double level = 120 + 30 * std::sin(2 * std::numbers::pi * pulses + phase);
        cells.fill(0, y, cells.width, y + 1, grey(round_to<u8>(level)));
    }
}

TEST(Sinusoid, MeasuresEachHalfPeriodOnceAndDropsThemWhenOneDoesNotFit) {
    const sinusoid_search search{5, 4, 4, 0.15f, false};
    // Peaks lie at samples 1, 5 and 9 and troughs at 3, 7 and 11. That makes three falls and two
    // rises of 2 samples each, so the sums are 6 and 4.
    std::vector<i32> signal{0, 30, 0, -30, 0, 30, 0, -30, 0, 30, 0, -30, 0};
    half_periods found = estimate_sinusoid(signal, search);
    EXPECT_EQ(found.rising.count, 2);
    EXPECT_EQ(found.rising.sum, 4);
    EXPECT_EQ(found.falling.count, 3);
    EXPECT_EQ(found.falling.sum, 6);

    // Adds a slow rise from the trough at sample 11 to a peak at 16. Its 5 samples do not fit,
    // which also discards the two good rises, while the falls keep their 6.
    signal.insert(signal.end(), {10, 20, 25, 30, 0});
    found = estimate_sinusoid(signal, search);
    EXPECT_EQ(found.rising.sum, 0);
    EXPECT_EQ(found.falling.sum, 6);

    // An extremum leans towards its closer neighbour.
    EXPECT_EQ(calculate_peak_position(300, 10, 8, 2), 300.375f);
}

TEST(Sinusoid, ALoneSwingCountsOnlyWhenAPeriodIsLongerThanHalfTheSignal) {
    // The extrema are at samples 1 and 3, so the signal holds a single half period of 2 samples.
    // The rise is still found at amplitude 14 and lost at 15, the fall at 29 and 30, so each
    // direction has its own limit.
    const std::vector<i32> rise{0, -30, 0, 30, 0};
    const std::vector<i32> fall{0, 30, 0, -30, 0};
    const struct {
        const std::vector<i32>& signal;
        i32 amplitude;
        float expected_samples;
        float rising_sum, falling_sum;
    } cases[] = {
        {rise, 14, 2.5f, 2, 0}, {rise, 14, 2, 0, 0}, {rise, 15, 2.5f, 0, 0},
        {fall, 29, 2.5f, 0, 2}, {fall, 29, 2, 0, 0}, {fall, 30, 2.5f, 0, 0},
    };
    for (const auto& [signal, amplitude, samples, rising_sum, falling_sum] : cases) {
        const half_periods found = estimate_sinusoid(signal, {amplitude, samples, 4, 0.15f, false});
        EXPECT_EQ(found.rising.sum, rising_sum) << amplitude << ", " << samples;
        EXPECT_EQ(found.falling.sum, falling_sum) << amplitude << ", " << samples;
    }
}

// Measuring starts with frame 4, three frames agree by frame 6, and five such fill the filter.
TEST(Flicker, TellsTheMainsFrequenciesByTheTenthFrame) {
    const struct {
        double mains_hz;
        double drift;
        u16 rows;
        oq_zeq_flicker_mode verdict;
    } cases[] = {{50, 2, 32, oq_zeq_flicker_mode_50hz},
                 {60, 2, 32, oq_zeq_flicker_mode_60hz},
                 {50, 0, 32, oq_zeq_flicker_mode_50hz},
                 {60, 2, 300, oq_zeq_flicker_mode_60hz},
                 {50, 2, 20, oq_zeq_flicker_mode_50hz},
                 {55, 2, 32, no_verdict},
                 {50, 2, 3, no_verdict}};
    for (const auto& [mains_hz, drift, rows, expected] : cases) {
        // The height limit of 300 admits the tallest grid in the table.
        const analysis state({}, 16, 300);
        sim::frame shot = sim::uniform_frame(16, rows, grey(0));
        for (int frame_number = 1; frame_number <= 10; ++frame_number) {
            paint_bands(shot, mains_hz, drift * frame_number);
            const fsa_frame* const frame = state.take_next(shot);
            // Asking twice must not count the frame twice. If it did, the filter would fill early
            // and a verdict would appear before frame 10.
            fsa_estimate_flicker_type(frame, readout_us, no_verdict);
            EXPECT_EQ(fsa_estimate_flicker_type(frame, readout_us, no_verdict),
                      frame_number == 10 ? expected : no_verdict)
                << mains_hz << " Hz, " << rows << " rows, frame " << frame_number;
        }
    }
}

TEST(Flicker, ASensorThatSeesLittleMoreThanOneBandTellsThemToo) {
    // The sensor now sees only 1.3 bands at 50 Hz and 1.56 at 60 Hz.
    constexpr i32 fast_readout_us = 13000;
    for (const auto& [mains_hz, expected] :
         {std::pair{50, oq_zeq_flicker_mode_50hz}, {60, oq_zeq_flicker_mode_60hz}}) {
        const analysis state({}, 16, 60);
        sim::frame shot = sim::uniform_frame(16, 60, grey(0));
        oq_zeq_flicker_mode verdict = no_verdict;
        // Stops at the first verdict, so a wrong one is not replaced by a later right one. If 30
        // frames bring none, the check below fails too.
        for (int frame_number = 1; frame_number <= 30 && verdict == no_verdict; ++frame_number) {
            paint_bands(shot, mains_hz, 2 * frame_number, fast_readout_us);
            verdict = fsa_estimate_flicker_type(state.take_next(shot), fast_readout_us, no_verdict);
        }
        EXPECT_EQ(verdict, expected);
    }
}

TEST(Flicker, TwoFramesConfirmTheTypeInForce) {
    const analysis state;
    sim::frame shot = sim::uniform_frame(16, 32, grey(0));
    for (int frame_number = 1; frame_number <= 5; ++frame_number) {
        paint_bands(shot, 50, 2 * frame_number);
        // With 50 Hz passed as the type in force, frames 4 and 5 are enough, where a fresh
        // decision takes until frame 10.
        EXPECT_EQ(
            fsa_estimate_flicker_type(state.take_next(shot), readout_us, oq_zeq_flicker_mode_50hz),
            frame_number == 5 ? oq_zeq_flicker_mode_50hz : no_verdict);
    }
}

TEST(Flicker, GivesNoVerdictWithoutAReadoutTimeOrOnAGridThatIsTooHigh) {
    // The first pair has 40 rows against the state's limit of 32; the second has a grid that fits
    // but a readout time of 0.
    for (const auto& [rows, time_us] : {std::pair{u16{40}, readout_us}, {u16{32}, 0}}) {
        const analysis state;
        sim::frame shot = sim::uniform_frame(16, rows, grey(0));
        for (int frame_number = 1; frame_number <= 10; ++frame_number) {
            // Painted with the normal readout time in both cases, so the bands are there and only
            // the grid height or the time passed on can prevent a verdict.
            paint_bands(shot, 50, 2 * frame_number);
            EXPECT_EQ(fsa_estimate_flicker_type(state.take_next(shot), time_us, no_verdict),
                      no_verdict);
        }
    }
}

}  // namespace
}  // namespace zeq::test
