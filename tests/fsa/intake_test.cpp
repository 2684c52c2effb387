/*
 * Checks what the analysis state accepts when it is created and what it copies, clamps, ignores or
 * refuses when a frame comes in. Most tests change one reused shot and submit it again: with the
 * same identifier it adds to the frame already held, with a new one it starts afresh. Some
 * settings, such as weights and colour correction, outlast the frame that brought them. Bad input
 * is made by editing a statistics view, which leaves the shot itself intact.
 */
#include "base/lsc_tables.h"
#include "tests/fsa/fixture.h"
#include "tests/support/allocations.h"

namespace zeq::test {
namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

TEST(FsaState, RefusesLimitsThatItCannotHold) {
    EXPECT_EQ(fsa_init(nullptr, 65536, 1, 1, nullptr), nullptr);
    EXPECT_EQ(fsa_init(nullptr, 1, 65536, 1, nullptr), nullptr);
    // Each side passes on its own here, but together they ask for 4,294,836,225 cells.
    EXPECT_EQ(fsa_init(nullptr, 65535, 65535, 1, nullptr), nullptr);
    EXPECT_EQ(fsa_init(nullptr, 8, 6, 0xFFFFFFFF, nullptr), nullptr);
}

TEST(FsaState, OfAllItsAllocationsOnlyTheFaceFiltersMayFail) {
    int started = 0;
    // Each pass lets one more allocation succeed before the failure, until a pass completes
    // without reaching it. Every allocation of fsa_init thus fails in one of the passes.
    for (size_t successes = 0;; ++successes) {
        fail_allocation_after(successes);
        fsa_state* const fsa = fsa_init(nullptr, 8, 6, 1, nullptr);
        const bool has_failed = end_allocation_failure();
        if (has_failed && fsa != nullptr) ++started;
        // Also runs with null when the start failed, and before the break, so the last, complete
        // state is released as well.
        fsa_deinit(fsa);
        if (!has_failed) break;
    }
    // Ten starts survive a failed allocation, one for each of the ten faces that a frame can hold.
    EXPECT_EQ(started, 10);
}

TEST(Intake, FlashFramesHaveTheirOwnContext) {
    const analysis state;
    sim::frame shot = sim::uniform_frame(4, 3, grey(10));
    const fsa_frame* const ambient = state.take(shot);

    const auto context_for = [&](oq_zeq_flash_status first, oq_zeq_flash_status second) {
        // The first entry decides the context: torch followed by pre is still ambient, while pre
        // or main in front selects the flash context. The third entry is surplus, as a frame keeps
        // two.
        shot.applied.ae->flashes = {{first, 100}, {second, 100}, {second, 100}};
        return state.take_next(shot);
    };
    EXPECT_EQ(context_for(oq_zeq_flash_status_torch, oq_zeq_flash_status_pre), ambient);
    // Noted now because the following frames go to the flash context, and the ambient one must
    // still show this identifier afterwards.
    const u64 ambient_id = shot.id;
    const fsa_frame* const lit = context_for(oq_zeq_flash_status_pre, oq_zeq_flash_status_off);
    EXPECT_EQ(context_for(oq_zeq_flash_status_main, oq_zeq_flash_status_off), lit);

    EXPECT_EQ(fsa_get_flash_frame(ambient), lit);
    EXPECT_EQ(fsa_get_nonflash_frame(lit), ambient);
    EXPECT_EQ(ambient->frame_id, ambient_id);
    EXPECT_EQ(lit->flashes.size(), 2);
}

TEST(Intake, AModuleWithoutAFlashRefusesFlashFramesAndAnalysesTheOthers) {
    sim::characterisation cmc;
    cmc.flash_emitters.emplace();  // no emitters: no flash
    const analysis state(module_with(cmc));
    sim::frame shot = sim::uniform_frame(9, 9, grey(10));
    const fsa_frame* const ambient = state.take(shot);
    ASSERT_NE(ambient, nullptr);

    for (const oq_zeq_flash_status lit : {oq_zeq_flash_status_pre, oq_zeq_flash_status_main}) {
        shot.applied.ae->flashes = {{lit, 100}};
        EXPECT_EQ(state.take_next(shot), nullptr);
        // A refused frame must not switch the context, or later queries would turn to a flash
        // context that holds nothing.
        EXPECT_EQ(state.fsa->current_slot, fsa_slot_nonflash);
    }
    // Torch light counts as ambient, so even a module without a flash accepts it, into the same
    // context as before.
    shot.applied.ae->flashes = {{oq_zeq_flash_status_torch, 100}};
    EXPECT_EQ(state.take_next(shot), ambient);
    EXPECT_EQ(ambient->frame_id, shot.id);
    // The segments compare with those of the flash context, which has never held a frame.
    EXPECT_NE(fsa_analyze_frame_segments(ambient), nullptr);
}

TEST(Intake, ARepeatedIdentifierAddsToTheFrameAndKeepsItsAnalyses) {
    const analysis state;
    sim::frame shot = sim::uniform_frame(4, 3, grey(10));
    shot.timestamp_us = 5;
    EXPECT_EQ(fsa_analyze_frame(state.take(shot))->raw_mean, 10);

    // The identifier stays the same, so the new cells and timestamp are ignored: the mean remains
    // 10 and the time 5. The face is still added, because the frame had none.
    cells_of(shot).fill(0, 0, 4, 3, grey(90));
    shot.timestamp_us = 6;
    shot.faces = {face_at(0, 0, 100, 100)};
    const fsa_frame* frame = state.take(shot);
    EXPECT_EQ(fsa_analyze_frame(frame)->raw_mean, 10);
    EXPECT_EQ(frame->timestamp, 5);
    EXPECT_EQ(frame->faces.size(), 1);

    shot.faces.clear();
    // Under a new identifier nothing is carried over: the mean is measured again as 90 and the
    // face is gone.
    frame = state.take_next(shot);
    EXPECT_EQ(fsa_analyze_frame(frame)->raw_mean, 90);
    EXPECT_TRUE(frame->faces.empty());
}

TEST(Intake, ARepeatedFrameOfAnotherSizeKeepsNoPositionsOfTheOldGrid) {
    const analysis state;
    sim::frame shot = sim::uniform_frame(4, 30, grey(10));
    shot.faces = {face_at(0, 0, 8192, 8192)};
    // Run for its effect: it places the face on the 4 x 30 grid, and that result must not survive
    // the change of size.
    fsa_analyze_faces(state.take(shot));

    // Turning 4 x 30 into 30 x 4 keeps the count at 120 cells, so comparing counts would miss the
    // change. The new exposure brings no AF responses, and the old AF grid must go too.
    shot.exposures[0] = {.rgbs = {30, 4, grey(10)}};
    const fsa_frame* const frame = state.take(shot);
    EXPECT_EQ(fsa_exposure(frame).af_grid, nullptr);
    // Face coordinates run to 8192, so this face covers the whole grid: 30 x 4 now, where a stale
    // result would read 4 x 30.
    EXPECT_EQ(edges(fsa_analyze_faces(frame)[0].face_rect), (std::array{0, 0, 30, 4}));
}

TEST(Intake, ACountAboveTheLimitRefusesTheWholeFrame) {
    const analysis state;
    sim::frame shot = sim::uniform_frame(4, 3, grey(10));
    const fsa_frame* const frame = state.take(shot);
    shot.advance();
    for (size_t which = 0; which < 4; ++which) {
        // The view is built anew in each pass, so exactly one count is over the limit of 2 at a
        // time.
        sim::statistics_view view(shot);
        *std::array{&view.ae.exposure_count, &view.statistics.rgbs_grid_count,
                    &view.statistics.af_grid_count, &view.statistics.histogram_count}[which] = 3;
        EXPECT_EQ(state.take(view), nullptr) << which;
        // The frame held before keeps its identifier, which shows that the refusal comes before
        // anything is overwritten.
        EXPECT_EQ(frame->frame_id, 1);
    }
}

TEST(Intake, AnUnsoundItemAloneIsLeftOut) {
    using view = sim::statistics_view;
    // One bit per item, so a single sum names everything that was lost: 7 means the RGBS grid, the
    // AF grid and the exposure.
    enum item { rgbs = 1, af = 2, exposure = 4, faces = 8, awb = 16 };
    const struct {
        void (*damage)(view&);
        // The sum of the bits expected to be missing. Both grids depend on a valid exposure entry,
        // so a bad index or a missing list costs all three, whereas a bad gain costs the exposure
        // alone.
        int lost;
    } cases[] = {
        {[](view&) {}, 0},
        {[](view& v) { v.rgbs_grids[0].cells = nullptr; }, rgbs},
        {[](view& v) { v.rgbs_grids[0].height = 0; }, rgbs},
        {[](view& v) {
             // Keeps the real pointer but claims far more cells than it has. The grid must be
             // dropped on its size, before any cell is read.
             v.rgbs_grids[0] = {v.rgbs_grids[0].cells, 65535, 65535};
         },
         rgbs},
        {[](view& v) { v.rgbs_grid_list[0] = nullptr; }, rgbs},
        {[](view& v) { v.af_grids[0].width = 0; }, af},
        {[](view& v) { v.exposures[0].exposure->analog_gain = nan; }, exposure},
        {[](view& v) { v.exposures[0].exposure_index = 2; }, rgbs | af | exposure},
        {[](view& v) { v.ae.exposures = nullptr; }, rgbs | af | exposure},
        {[](view& v) { v.statistics.frame_ae_parameters = nullptr; }, rgbs | af | exposure},
        {[](view& v) { v.weights.weights = nullptr; }, 0},
        {[](view& v) { v.faces.faces = nullptr; }, faces},
        {[](view& v) { v.faces.face_count = -1; }, faces},
        {[](view& v) {
             // Static, because the view keeps a pointer to it after the lambda has returned.
             static constexpr oq_zeq_awb_results unsound{1, 1, nan, 1, 0, 0};
             v.statistics.frame_awb_parameters = &unsound;
         },
         awb},
    };
    const analysis state;
    u64 id = 0;
    for (const auto& [damage, lost] : cases) {
        sim::frame shot = sim::uniform_frame(4, 3, grey(10));
        // A new identifier for each case; with a repeated one, items from the case before could
        // hide a loss.
        shot.id = ++id;
        shot.faces = {face_at(0, 0, 100, 100)};
        shot.applied.ae->weights = {4, 3, 2};
        shot.applied.awb.emplace();
        view damaged(shot);
        damage(damaged);
        const fsa_frame* const frame = state.take(damaged);
        const fsa_frame_exposure& taken = fsa_exposure(frame);
        // Each negated pointer is 1 when the item is missing and 0 when it is there, so only the
        // bits of lost items add up.
        EXPECT_EQ(rgbs * !taken.rgbs_grid + af * !taken.af_grid + exposure * !taken.exposure +
                      faces * frame->faces.empty() + awb * !frame->awb_results,
                  lost)
            << "case " << id;
    }
}

TEST(Intake, TakesTenFacesAndClampsEachEdgeOnItsOwnSide) {
    const analysis state;
    sim::frame shot;
    // Left and top are raised to 0, right and bottom lowered to 8192. Two of the twelve faces are
    // over the limit and dropped.
    shot.faces.assign(12, face_at(-5, -6, 9000, 8193));
    shot.faces[1].left = 9000;
    const std::span<const oq_zeq_face> faces = state.take(shot)->faces;
    ASSERT_EQ(faces.size(), 10);
    EXPECT_EQ(edges({faces[0].left, faces[0].top, faces[0].right, faces[0].bottom}),
              (std::array{0, 0, 8192, 8192}));
    // A left edge is limited only from below, so 9000 passes unchanged although it lies beyond the
    // right edge.
    EXPECT_EQ(faces[1].left, 9000);
}

TEST(Intake, TheAfGridFollowsTheRgbsGridAndAMissingPlaneIsZero) {
    const analysis state;
    sim::frame shot = sim::uniform_frame(4, 2, grey(10), 77);
    // Leaves responses of 77 behind, which would show up below if the missing plane were not
    // cleared.
    state.take(shot);

    shot.advance();
    // This 2 x 1 grid is spread over the 4 x 2 RGBS grid, so each response fills a 2 x 2 square.
    // With twice the columns, the block width of 100 becomes 50.
    shot.exposures[0].response_1 = {2, 1, 5};
    shot.exposures[0].response_1(1, 0) = 6;
    sim::statistics_view view(shot);
    view.af_grids[0].block_width = 100;
    view.af_grids[0].filter_response_2 = nullptr;
    const fsa_frame* frame = state.take(view);
    const auto [first, second] = fsa_af_responses(frame);
    EXPECT_TRUE(std::ranges::equal(first.cells(), std::array{5, 5, 6, 6, 5, 5, 6, 6}));
    EXPECT_EQ(std::ranges::count(second.cells(), 0), 8);
    EXPECT_EQ(fsa_exposure(frame).af_grid->block_width, 50);

    // Nothing looks at the AF grids of the other exposures.
    add_exposure(shot);
    frame = state.take_next(shot);
    EXPECT_NE(fsa_exposure(frame, 1).rgbs_grid, nullptr);
    EXPECT_EQ(fsa_exposure(frame, 1).af_grid, nullptr);

    // Without an RGBS grid to follow, the 50 x 50 responses are cut to the state's own limits of
    // 40 x 32.
    shot.exposures[0] = {.response_1 = {50, 50, 1}, .response_2 = {50, 50, 1}};
    frame = state.take_next(shot);
    EXPECT_EQ(fsa_exposure(frame).af_grid->width, 40);
    EXPECT_EQ(fsa_exposure(frame).af_grid->height, 32);
}

TEST(Intake, WeightsAreResampledWheneverTheyOrTheGridChange) {
    const analysis state({}, 12, 9);
    sim::frame shot = sim::uniform_frame(3, 2, grey(10));
    sim::grid<u8>& weights = shot.applied.ae->weights;
    weights = {3, 2, 0};
    // Only the right column weighs anything, so the resampled top row shows where that column ends
    // up.
    weights.fill(2, 0, 3, 2, 8);
    const auto top_row = [&] {
        const std::span<const u8> row = state.fsa->weights.weight_grid.row(0);
        return std::vector<int>(row.begin(), row.end());
    };
    EXPECT_TRUE(state.take(shot)->weight_grid_changed);
    EXPECT_EQ(top_row(), (std::vector{0, 0, 8}));
    EXPECT_FALSE(state.take_next(shot)->weight_grid_changed);

    cells_of(shot) = {5, 2, grey(10)};
    EXPECT_TRUE(state.take_next(shot)->grid_size_changed);
    // Stretched from three columns to five, the fourth falls between the weights 0 and 8 and gets
    // 4.
    EXPECT_EQ(top_row(), (std::vector{0, 0, 0, 4, 8}));

    // The grid changes in a frame that brings no weights.
    cells_of(shot) = {3, 2, grey(10)};
    // Moves the weights out, leaving an empty grid, so the next frame changes the size without
    // bringing any.
    const sim::grid<u8> kept = std::exchange(weights, {});
    state.take_next(shot);
    weights = kept;
    // These weights equal the remembered ones, but the last resampling was for five columns.
    // Comparing the weights alone would leave the old row in place.
    state.take_next(shot);
    EXPECT_EQ(top_row(), (std::vector{0, 0, 8}));

    // The library's own weights are remembered; larger ones are taken anew every time.
    for (const u16 width : {u16{32}, u16{33}}) {
        weights = {width, 24, 3};
        state.take_next(shot);
        EXPECT_EQ(top_row(), (std::vector{3, 3, 3}));
        // The second frame repeats the weights. At 32 x 24 they are recognised as unchanged; one
        // column more and they count as changed again.
        EXPECT_EQ(state.take_next(shot)->weight_grid_changed, width == 33);
    }
}

TEST(Intake, CopiesAHistogramOfUpTo256BinsWithAllFourArrays) {
    const analysis state;
    sim::frame shot = sim::uniform_frame(4, 3, grey(10));
    std::vector<u32> bins(257, 7);
    // Submits a histogram under a new identifier and returns the copy the frame holds, or null if
    // it was refused.
    const auto taken = [&](u32 bin_count, u32* y) {
        const oq_zeq_histogram histogram{
            1, 2, 3, 4, bin_count, bins.data(), bins.data(), bins.data(), y, nullptr, nullptr, 9,
            9, 9, 9, 0, 0};
        const oq_zeq_histogram* const list = &histogram;
        shot.advance();
        sim::statistics_view view(shot);
        view.statistics.histograms = &list;
        view.statistics.histogram_count = 1;
        return fsa_exposure(state.take(view)).histogram;
    };
    const oq_zeq_histogram* const copy = taken(256, bins.data());
    ASSERT_NE(copy, nullptr);
    // Changing the source afterwards shows that the frame has its own bins and does not point to
    // these.
    bins[255] = 0;
    EXPECT_EQ(copy->y[255], 7);
    EXPECT_EQ(copy->y_count, 9);
    // One bin too many, or a single missing array, costs the whole histogram; it is not shortened
    // or filled in.
    EXPECT_EQ(taken(257, bins.data()), nullptr);
    EXPECT_EQ(taken(256, nullptr), nullptr);

    // A late one for the same frame does not replace the weighted histogram.
    const fsa_histogram_analysis* const result = fsa_analyze_frame(state.take(shot));
    // Cancels the advance inside taken, so the next histogram arrives under the identifier that
    // was just analysed.
    --shot.id;
    taken(0, bins.data());
    EXPECT_EQ(result->weighted_histogram->bin_count, 256);
}

TEST(Intake, ColourCorrectionLastsUntilASoundOneReplacesIt) {
    const analysis state;
    sim::frame shot;
    const matrix_3x3 matrix{1, 2, 3, 4, 5, 6, 7, 8, 9};
    shot.applied.pa = {.color_matrix = matrix, .color_gains = {.gr = 1, .r = 2, .b = 3, .gb = 2}};
    state.take(shot);
    // Neither the NaN in the matrix nor the infinite gain may replace the values of the first
    // frame.
    shot.applied.pa = {.color_matrix = matrix_3x3{nan}, .color_gains = {1, INFINITY, 1, 1}};
    state.take_next(shot);
    // No channel is amplified by less than nothing, not even one green whose mean with the other
    // would be positive.
    for (const oq_zeq_color_gains negative : {oq_zeq_color_gains{1, 2, -3, 1}, {-1, 2, 3, 3}}) {
        // The second set has greens of -1 and 3, whose mean is 1, so each gain has to be checked
        // before the two are averaged.
        shot.applied.pa = {.color_gains = negative};
        state.take_next(shot);
    }
    // A frame without any correction also leaves the last sound one in force.
    shot.applied.pa.reset();
    const fsa_frame* const frame = state.take_next(shot);
    const auto [r, g, b] = frame->wb_gains;
    // Green is the mean of the two green gains, (1 + 2) / 2 = 1.5.
    EXPECT_EQ((std::array{r, g, b}), (std::array{2.0f, 1.5f, 3.0f}));
    EXPECT_EQ(frame->color_matrix, matrix);
}

TEST(Intake, KeepsTheFirstShadingTableIfItIsNoLargerThanTheCharacterisations) {
    const sim::camera_module data = sim::standard_module();
    const analysis state(data, 2, 2);
    EXPECT_EQ(fsa_applied_lsc_tables(state.fsa), nullptr);

    sim::frame shot;
    shot.applied.pa = {.lsc = data.cmc->lsc_sections};
    state.take(shot);
    // One column wider than the characterisation's table, so this one must not replace the copy
    // already kept.
    ++shot.applied.pa->lsc->grid_info.width;
    state.take_next(shot);

    const oq_zeq_lsc_tables* const copy = fsa_applied_lsc_tables(state.fsa);
    ASSERT_NE(copy, nullptr);
    // Only the first table is kept, however many sections the frame supplies.
    EXPECT_EQ(copy->grid_info->table_count, 1);
    EXPECT_TRUE(std::ranges::equal(lsc_gains(*copy, 0), data.cmc->lsc_sections->gains(0)));
}

}  // namespace
}  // namespace zeq::test
