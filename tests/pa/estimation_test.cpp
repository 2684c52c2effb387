// The lens-shading estimation: its stages on small inputs, and the closed loop.
#include "frame/handle.h"
#include "pa/estimation/candidates.h"
#include "pa/estimation/color_measure.h"
#include "pa/estimation/lse.h"
#include "pa/estimation/unshading.h"
#include "pa/estimation/weights.h"
#include "pa/pa.h"
#include "pa/state.h"
#include "sim/math.h"
#include "tests/pa/adaptor.h"
#include "tests/support/allocations.h"

namespace zeq::test {
namespace {

table_weights listed(std::span<const u16> weights) {
    // The copy matters where the span views live state, since later runs change what it shows.
    return {weights.begin(), weights.end()};
}

// An estimator for flat tables with these heads, on a grid of 30 x 4 cells unless said: 24 blocks
// of 5 x 1.
struct estimator {
    explicit estimator(const std::vector<oq_zeq_lsc_table_head>& heads = {{}, {}, {}},
                       u16 width = 30, u16 height = 4) {
        // Sixteen values are four planes of 2 x 2, and 4096 is a gain of 1.
        for (const auto& head : heads) set.add(head, std::vector<u16>(16, 4096));
        owner.reset(lse_init(set.view(), width, height));
        // The tests call single stages directly, mostly without unshading first, so the current
        // grid has to be set by hand.
        owner->grid_width = width;
        owner->grid_height = height;
    }

    lse_state& operator*() const { return *owner; }
    lse_state* operator->() const { return owner.get(); }

    // The set is declared before the owner, so it exists when the constructor body passes its view
    // to lse_init and is destroyed only after the state.
    sim::lsc_table_set set{{{}, 100, {}, {}, 0, 2, 2}, {}};
    std::unique_ptr<lse_state, decltype(&lse_deinit)> owner{nullptr, lse_deinit};
};

TEST(Estimation, TheBlocksTurnWithAnUprightGrid) {
    EXPECT_EQ(estimator()->block_columns, 6);
    const sim::lsc_table_set upright{{{}, 100, {}, {}, 0, 13, 17}, {}};
    lse_state* const lse = lse_init(upright.view(), 60, 80);
    // With four columns block 21 is in row 5, column 1, as 5 * 4 + 1 = 21. With the six columns of
    // a lying grid it would be row 3, column 3.
    const lse_block& block = lse->blocks[21];
    EXPECT_EQ(std::tuple(block.column, block.row, block.confidence), std::tuple(1, 5, 16));
    lse_deinit(lse);
}

TEST(Estimation, RelatedLightsShareTheirWeight) {
    const estimator lse(
        {{12, 0, 0, 0}, {1, 0, 0, 0}, {17, 0, 0, 0}, {19, 0, 0, 0}, {5, 0, 0, 0}, {12, 0, 0, 0}});
    const auto candidates = [&](const table_weights& by_cct, u16 count) {
        EXPECT_EQ(analyze_cct_estimate_cd(*lse, lse.set.view(), 5000, 0, by_cct), count);
        return listed(lse->candidate_weights);
    };
    // Types 12 and 1 are related, and so are 17 and 19. The 200 of type 1 reaches both tables of
    // type 12, the 56 of type 19 reaches type 17, and type 5 has no relative. Five tables end up
    // with a weight.
    EXPECT_EQ(candidates({0, 200, 0, 56, 0, 0}, 5), (table_weights{200, 200, 56, 56, 0, 200}));
    // Of two tables of one type the later one speaks for it, and never to its twin.
    EXPECT_EQ(candidates({0, 0, 0, 0, 0, 256}, 2), (table_weights{0, 256, 0, 0, 0, 256}));
    // Table 0 has a later twin, so its weight is not passed on to type 1. It keeps the 256 itself,
    // yet the count for this lone candidate is 0.
    EXPECT_EQ(candidates({256, 0, 0, 0, 0, 0}, 0), (table_weights{256, 0, 0, 0, 0, 0}));
}

TEST(Estimation, FrameWeightsFormATriangleAroundTheLight) {
    std::vector<oq_zeq_lsc_table_head> heads;
    for (const float cct : {1900.f, 3500.f, 5000.f, 6000.f, 7100.f}) {
        // The heads carry only a chromaticity in 1/65536, from which the temperature must be
        // recovered. The rounding on the way is one reason for the tolerance below.
        const sim::cie_xy xy = sim::black_body_xy(cct);
        heads.push_back({0, 0, round_to<u16>(xy.x * 65536), round_to<u16>(xy.y * 65536)});
    }
    const estimator lse(heads);
    analyze_cct_estimate_cd(*lse, lse.set.view(), 5000, 1, table_weights(5));
    // The sides differ in width: the weight is halved 1500 K below the light but already 1000 K
    // above it. The triangle thus ends near 2000 K and 7000 K, and the tables at 1900 K and 7100 K
    // get nothing.
    for (size_t table = 0; const int weight : {0, 128, 256, 128, 0})
        EXPECT_NEAR(lse->frame_weights[table++], weight, 3);
    // A 0 as the fourth argument must also clear the weights that the call before left in the same
    // state.
    analyze_cct_estimate_cd(*lse, lse.set.view(), 5000, 0, table_weights(5));
    EXPECT_EQ(listed(lse->frame_weights), table_weights(5));
}

TEST(Estimation, MeasuresTheColourThatIsLeftAfterBalancing) {
    const estimator lse;
    // Gains in 1/4096.
    for (const lse_gains& table : lse->candidate_gains) {
        for (const std::span<u16> plane : {table.gr, table.r, table.b, table.gb})
            std::ranges::fill(plane, 4096);
    }
    std::ranges::fill(lse->candidate_gains[0].b, 1024);  // balanced out again
    std::ranges::fill(lse->candidate_gains[1].b, 410);   // too much for that
    // The third table has no weight and must be skipped. The spreads are filled with 0.5 next so
    // that the zeros expected at the end have to be written by the call.
    std::ranges::copy(table_weights{1, 1, 0}, lse->candidate_weights.begin());
    std::ranges::fill(lse->hue_spread, 0.5f);

    // Five colours with a grey mean. Hue times saturation is 5/12, 1/6, 1/3, 0 and 0.
    const sim::rgb colors[]{
        {200, 100, 200}, {100, 200, 100}, {100, 100, 200}, {200, 100, 100}, {0, 100, 0}};
    const double pure_green = 1 / 3.0;
    // Each term is the square of hue times saturation. The first colour has hue 5/6 and saturation
    // 1/2, thus 25/144. Pure green has hue 1/3 and saturation 1, thus 1/9. Red adds nothing,
    // because its hue is 0.
    const double sum = 25 / 144.0 + 1 / 36.0 + 1 / 9.0 + pure_green * pure_green;
    const auto paint = [&](size_t point, const sim::rgb& color) {
        lse->raw_values.r[point] = color.r;
        // The two green planes differ but average to the colour's green, so a stage that read only
        // one of them would measure a different colour.
        lse->raw_values.gr[point] = color.g * 1.5f;
        lse->raw_values.gb[point] = color.g * 0.5f;
        lse->raw_values.b[point] = color.b;
    };
    // The first five cells are black and make up block 0. Cells 40 to 44 are row 1, columns 10 to
    // 14, which is block 8.
    for (size_t point = 0; point < 120; ++point) paint(point, sim::grey(point < 5 ? 0 : 50));
    for (size_t i = 0; i < 5; ++i) paint(40 + i, colors[i]);

    create_hue_histograms_cd(*lse, 0);
    // The frame divides by all 120 cells, black ones included, while the block divides by its own
    // five.
    EXPECT_NEAR(lse->hue_spread[0], std::sqrt(sum / 120), 1e-6);
    EXPECT_NEAR(lse->blocks[8].values[0], std::sqrt(sum / 5), 1e-6);
    EXPECT_EQ(lse->blocks[9].values[0], 0);
    // A block with nothing but black cells cannot be measured and gets 1, the value of a very
    // colourful one, so that it never looks neutral.
    EXPECT_EQ(lse->blocks[0].values[0], 1);
    // Table 1 would need a blue gain of about 10 to become grey again, and table 2 is no
    // candidate. A spread of 0 marks a table as unmeasured, whereas a block of grey cells really
    // measures 0.
    for (const size_t unmeasured : {1u, 2u}) {
        EXPECT_EQ(lse->hue_spread[unmeasured], 0);
        EXPECT_EQ(lse->blocks[9].values[unmeasured], 1);
    }
}

TEST(Estimation, RowsAndColumnsBeyondTheLastWholeBlockCountForTheFrameAlone) {
    // 27 x 9 cells: 24 blocks of 4 x 2, then three columns and a row of no block.
    constexpr size_t width = 27;
    const estimator lse({{}}, width, 9);
    for (const std::span<u16> plane : {lse->candidate_gains[0].gr, lse->candidate_gains[0].r,
                                       lse->candidate_gains[0].b, lse->candidate_gains[0].gb})
        std::ranges::fill(plane, 4096);
    lse->candidate_weights[0] = 1;

    const auto paint = [&](size_t x, size_t y, const sim::rgb& color) {
        const size_t point = y * width + x;
        lse->raw_values.r[point] = color.r;
        lse->raw_values.gr[point] = color.g * 1.5f;
        lse->raw_values.gb[point] = color.g * 0.5f;
        lse->raw_values.b[point] = color.b;
    };
    // Eight colours with a grey mean; hue times saturation is 5/12, 1/6, 1/3, 1/3 and four 0.
    const std::array<sim::rgb, 8> group{{{200, 100, 200},
                                         {100, 200, 100},
                                         {100, 100, 200},
                                         {0, 100, 0},
                                         {200, 100, 100},
                                         {100, 100, 100},
                                         {100, 100, 100},
                                         {100, 100, 100}}};
    const double sum = 25 / 144.0 + 1 / 36.0 + 1 / 9.0 + 1 / 9.0;
    for (size_t y = 0; y < 9; ++y) {
        for (size_t x = 0; x < width; ++x) paint(x, y, sim::grey(50));
    }
    // In block 5, at the end of the first block row; in the three columns after it; in the last
    // row.
    for (size_t i = 0; i < group.size(); ++i) {
        // Block 5 covers columns 20 to 23 of rows 0 and 1, exactly eight cells. The same group
        // goes into both kinds of remainder, and since each group is grey on average, the balance
        // of the frame stays neutral.
        paint(20 + i % 4, i / 4, group[i]);
        paint(24 + i % 3, i / 3, group[i]);
        paint(i, 8, group[i]);
    }

    create_hue_histograms_cd(*lse, 0);
    // All three groups count here, over all 243 cells.
    EXPECT_NEAR(lse->hue_spread[0], std::sqrt(3 * sum / (width * 9)), 1e-6);
    for (size_t block = 0; block < lse->blocks.size(); ++block) {
        // A remainder cell credited to a neighbouring block, or to the start of the next block
        // row, would turn one of the zeros into something else.
        EXPECT_NEAR(lse->blocks[block].values[0], block == 5 ? std::sqrt(sum / 8) : 0, 1e-6)
            << block;
    }
}

TEST(Estimation, UnshadesEveryCellAsItsOwnArithmeticDoesAndCountsTheSaturated) {
    // 7 x 3 cells, so that a cell is left after the runs of four; room for 8 x 3.
    constexpr u16 width = 7;
    constexpr u16 height = 3;
    const estimator lse({{}}, 8, height);
    // With an empty grid the call has to bring both the applied table and the candidate tables to
    // 7 x 3 itself.
    lse->grid_width = lse->grid_height = 0;  // no tables on the grid yet
    lse->saved_crop = {0, 0, 2, 2};
    sim::lsc_table_set applied{{{}, 100, {}, {}, 1, 2, 2}, {}};
    applied.add({}, std::vector<u16>{4096, 5000, 6007, 8191, 4100, 4500, 3000, 7777,  //
                                     4096, 4096, 5555, 6666, 2048, 9000, 4321, 1234});
    oq_cmc_general general{};
    general.sensor_color_order = oq_zeq_color_order_identity;
    oq_cmc_data cmc{};
    cmc.general = &general;
    cmc.lsc_sections = lse.set.view();
    // A level is never negative, so this value can remain only in a cell that was not written.
    constexpr float guard = -7;
    for (const std::span<float> plane :
         {lse->raw_values.gr, lse->raw_values.r, lse->raw_values.b, lse->raw_values.gb})
        std::ranges::fill(plane, guard);

    std::vector<oq_zeq_rgbs_cell> cells(width * height);
    for (u32 i = 0; i < cells.size(); ++i) {
        const u32 bits = sim::random_bits(7, i);
        // The saturation cycles through 0, 126 and 252. 126 is the highest value that still counts
        // as unsaturated, because the limit is 127.
        cells[i] = {u8(bits), u8(bits >> 8), u8(bits >> 16), u8(bits >> 24), u8(i % 3 * 126)};
    }
    ASSERT_TRUE(unshade_statistics(*lse, cmc, applied.view(), {cells.data(), width, height}));

    const auto expect_plane = [&](std::span<const float> plane, std::span<const u16> gains,
                                  u8 oq_zeq_rgbs_cell::*level) {
        for (size_t i = 0; i < cells.size(); ++i) {
            const bool saturated = cells[i].saturation >= 127;
            // The comparison below is exact, so this repeats the library's steps: the rounded
            // constant for 1/4096, then a reciprocal, then a product. Dividing directly could
            // differ in the last bit.
            const float unshaded = (saturated ? 0.0f : float(cells[i].*level)) *
                                   (1 / (float(gains[i]) * 0.000244141f));
            EXPECT_EQ(plane[i], unshaded) << i;
        }
        // The planes have room for 24 cells and 21 are used, so this is the first cell that a full
        // last run of four would overwrite.
        EXPECT_EQ(plane[cells.size()], guard);
    };
    const lse_gains& gains = lse->applied_gains;
    expect_plane(lse->raw_values.gr, gains.gr, &oq_zeq_rgbs_cell::avg_gr);
    expect_plane(lse->raw_values.r, gains.r, &oq_zeq_rgbs_cell::avg_r);
    expect_plane(lse->raw_values.b, gains.b, &oq_zeq_rgbs_cell::avg_b);
    expect_plane(lse->raw_values.gb, gains.gb, &oq_zeq_rgbs_cell::avg_gb);
    EXPECT_EQ(lse->saturated_count, 7u);  // every third cell, from the third
}

TEST(Estimation, FrameWeightsGoToTheTablesWithinATenthOfTheBest) {
    // The best spread of 0.20 sets a limit of 0.22. The table at 0.21 is halfway there and keeps
    // about half its weight, 0.25 is out, and 0 means unmeasured. In the third case the best table
    // has no weight and the other is too far off, so nothing remains and the status says so.
    const struct {
        std::vector<float> spreads;
        table_weights before, after;
        oq_status status;
    } cases[] = {{{0, 0.20f, 0.21f, 0.25f}, {100, 100, 100, 100}, {0, 173, 83, 0}, oq_status_ok},
                 {{1e-20f, 1e-20f}, {256, 64}, {205, 51}, oq_status_ok},
                 {{0.1f, 0.2f}, {0, 256}, {0, 0}, oq_status_missing_data},
                 {{0, 0}, {128, 128}, {0, 0}, oq_status_missing_data}};
    // The elements are copied, as the call rewrites the weights in place.
    for (auto [spreads, weights, after, status] : cases) {
        EXPECT_EQ(calculate_ff_weights(spreads, weights), status);
        EXPECT_EQ(weights, after);
    }
}

TEST(Estimation, TheMostNeutralBlocksVoteAndTheFrameStandsInForThem) {
    const estimator lse;
    const auto measure = [&](size_t block, std::array<float, 3> values) {
        std::ranges::copy(values, lse->blocks[block].values.begin());
    };
    const auto clear = [&] {
        for (size_t block = 0; block < 24; ++block) measure(block, {0.2f, 0.2f, 0.2f});
    };
    clear();
    // No block is neutral enough to vote, and no spread has been set for the frame either, so
    // there is nothing to decide with.
    EXPECT_FALSE(calculate_block_weights(*lse, {1, 1500000, 3}));

    // Block 8 is row 1, column 2, of six columns.
    measure(8, {0.02f, 0.5f, 0.5f});  // in the centre: 256
    // Trusted by 7/8 and halved by its place: 112, and 56 at half the margin.
    measure(7, {0.5f, 0.0299f, 0.030495f});
    // This is the lowest value of its block, but it is compared with the 0.02 of block 8 as well,
    // so table 2 gets nothing here.
    measure(9, {0.5f, 0.5f, 0.06f});  // over twice the best
    ASSERT_TRUE(calculate_block_weights(*lse, {2, 1500000, 3}));
    // Normalised they are 155, 68 and 34, one too many, which is scaled off after the filter.
    EXPECT_EQ(listed(lse->block_weights), (table_weights{154, 68, 34}));

    // The frame picks the last table, and the filter averages that with the votes.
    clear();
    std::ranges::copy(std::array{0.3f, 0.3f, 0.2f}, lse->hue_spread.begin());
    std::ranges::fill(lse->candidate_weights, 100);
    ASSERT_TRUE(calculate_block_weights(*lse, {3, 1500000, 3}));
    // The frame's pick is 0, 0, 256. Averaged with the 154, 68 and 34 of the last call, that gives
    // 77, 34 and 145.
    EXPECT_EQ(listed(lse->block_weights), (table_weights{77, 34, 145}));
}

TEST(Estimation, TheConfidenceBlendsWhicheverWeightsExist) {
    const table_weights by_cct{1, 2, 3}, first{256, 0, 0}, last{0, 0, 256}, none{0, 0, 0};
    // The confidence is the frame's share of 255: at 128 the frame gets 256 * 128 / 255, rounded
    // to 129, and the blocks the remaining 127. If one side is empty the other stands alone,
    // unless the confidence is 0 or 255 and asks for the empty side only.
    const struct {
        table_weights frame, blocks;
        u16 confidence;
        table_weights blend;
    } cases[] = {
        {first, last, 0, last},   {first, last, 255, first}, {first, last, 128, {129, 0, 127}},
        {none, last, 128, last},  {first, none, 128, first}, {none, last, 255, by_cct},
        {first, none, 0, by_cct}, {none, none, 128, by_cct}};
    const estimator lse;
    for (const auto& [frame, blocks, confidence, blend] : cases) {
        std::ranges::copy(frame, lse->frame_weights.begin());
        std::ranges::copy(blocks, lse->block_weights.begin());
        // The weights go in as the temperature chose them and must come out untouched when the
        // call reports that it is not ready.
        table_weights weights = by_cct;
        EXPECT_EQ(calculate_lse_weights_cd(*lse, weights, confidence),
                  blend == by_cct ? oq_status_not_ready : oq_status_ok);
        EXPECT_EQ(weights, blend) << confidence;
    }
}

// A grey wall through the shaded lens, under a light without infrared that white balance takes for
// the incandescent one beside it.
struct shaded_wall : sim::rig {
    static constexpr sim::illuminant light = sim::lsc_lights[1];

    explicit shaded_wall(const sim::camera_module& data = sim::standard_module())
        : rig(sim::run_pa, data) {
        cam.parts.lens.shows_shading = true;
        cam.world.light = light;
        cam.world.lux = 3000;
        // The request points into this object, so a copy of the wall would still read the white
        // balance of the original.
        wanted.pa.awb_results = &awb;
    }

    [[nodiscard]] table_weights target() const {
        return listed(lib.handle()->pa->lsc_adaptation.target_weights);
    }

    // Of any balanced channel in a corner against the green of the centre.
    [[nodiscard]] double corner_error(const oq_zeq_color_gains& gains) const {
        // This is the last captured frame, taken under the correction then in force. The callers
        // pass the gains of one early step throughout, so any change in the error comes from the
        // shading.
        const sim::grid<oq_zeq_rgbs_cell>& cells = shot.exposures[0].rgbs;
        const double centre = cells(cells.width / 2, cells.height / 2).avg_gr * gains.gr;
        const oq_zeq_rgbs_cell corner = cells(0, 0);
        double error = 0;
        for (const float level :
             {corner.avg_r * gains.r, corner.avg_gr * gains.gr, corner.avg_b * gains.b})
            error = std::max(error, std::abs(level / centre - 1));
        return error;
    }

    sim::chromaticity white = sim::white_point(light);
    // This is initialised from the member above it, so their order matters.
    oq_zeq_awb_results awb{white.r_per_g, white.b_per_g, white.r_per_g, white.b_per_g, 2870, 0};
};

TEST(EstimationLoop, FlattensAWallThatTheTemperatureAloneLeavesTinted) {
    sim::camera_module data = sim::standard_module();
    // In this mode the temperature alone chooses the table, which makes this wall the baseline.
    data.tuning->pa->shading_mode = 1;
    shaded_wall by_cct(data);
    const oq_zeq_color_gains gains = *by_cct.step().pa->color_gains;
    EXPECT_GT(by_cct.corner_error(gains), 0.4);
    by_cct.run(40);
    EXPECT_GT(by_cct.corner_error(gains), 0.08);

    shaded_wall estimated;
    estimated.step();
    // The first step starts from the temperature's choice; only later frames move the target.
    EXPECT_EQ(estimated.target(), by_cct.target());
    estimated.run(80);
    EXPECT_EQ(estimated.target(), (table_weights{0, 256, 0, 0, 0}));
    EXPECT_LT(estimated.corner_error(gains), 0.04);
}

TEST(EstimationLoop, WithoutTheAppliedResultsItAssumesTheLastTable) {
    shaded_wall wall;
    for (int i = 0; i < 80; ++i) {
        sim::frame shot = wall.cam.capture();
        // The frame is processed by hand instead of with step(), since the record of what was
        // applied has to go before the library sees it. The camera still applies each result, so
        // the statistics do show a correction that the library must work out from its own last
        // table.
        shot.applied.pa.reset();
        wall.cam.apply(sim::copy_of(wall.lib.process(shot, wall.wanted)));
    }
    EXPECT_EQ(wall.target(), (table_weights{0, 256, 0, 0, 0}));
}

TEST(EstimationLoop, FindsTheTableInEveryColourOrderOnAnyGridAndAmongColouredThings) {
    // Each order is its own inverse, so the same list serves for writing a sensor's order and for
    // reading it.
    const std::array<size_t, 4> planes_in[]{{0, 1, 2, 3}, {1, 0, 3, 2}, {2, 3, 0, 1}, {3, 2, 1, 0}};
    for (u16 order = 0; order < 4; ++order) {
        SCOPED_TRACE(order);
        sim::camera_module data = sim::standard_module();
        data.nvm.reset();
        data.cmc->general->sensor_color_order = oq_zeq_color_order{order};
        // A copy is needed because the loop overwrites the tables from which it would otherwise
        // still be reading.
        const sim::lsc_table_set measured = *data.cmc->lsc_sections;
        for (size_t table = 0; table < 5; ++table) {
            const auto from = lsc_planes(measured.view(), table);
            u16* to = lsc_gains(data.cmc->lsc_sections->view(), table).data();
            for (const size_t plane : planes_in[order])
                to = std::ranges::copy(from[plane].cells(), to).out;
        }

        // The pipeline stays without correction, and says so with a table of its own size.
        shaded_wall wall;
        wall.cam.in_force.pa.emplace().lsc = {{{}, 100, {}, {}, 0, 3, 2}, {}};
        wall.cam.in_force.pa->lsc->add({}, std::vector<u16>(24, 4096));
        wall.cam.world.patches = {{{0, 0, 3000, 8192}, {sim::foliage, 2000, 20}}};
        adaptor pa(data);
        pa.awb = wall.awb;
        // Neither grid divides evenly into 6 x 4 blocks: 30 rows leave two over and 100 columns
        // leave four.
        for (const auto [width, height] : {std::array<u16, 2>{42, 30}, {100, 24}}) {
            wall.cam.parts.sensor.grid_width = width;
            wall.cam.parts.sensor.grid_height = height;
            pa.shot = wall.cam.capture();
            // The widths set the two frames 5.8 s apart, so that the second grid is estimated too
            // and not answered with the weights of the first.
            pa.shot.timestamp_us += width * u64{100000};
            pa.run();
            EXPECT_EQ(listed(pa.lib.handle()->pa->new_weights), (table_weights{0, 256, 0, 0, 0}));
        }
    }
}

// The wall with an even focus response and a flat table applied, reported as warmer than any table.
struct uncorrected_wall : adaptor {
    uncorrected_wall() {
        awb.cct = 2500;
        shot = shaded_wall().cam.capture();
        shot.applied.pa.emplace().lsc = {{{}, 100, {}, {}, 0, 2, 2}, {}};
        // With a gain of 1 everywhere, unshading leaves the statistics as the lens made them.
        shot.applied.pa->lsc->add({}, std::vector<u16>(16, 4096));
        // Equal responses mean no texture, so a test only has to change one cell.
        std::ranges::fill(shot.exposures[0].response_1.cells, 100);
    }
};

TEST(EstimationLoop, OnlyAFlatBrightFrameOverrulesASingleCandidate) {
    const table_weights estimated{0, 256, 0, 0, 0}, by_cct{256, 0, 0, 0, 0};
    const struct {
        const char* frame;
        // A captureless generic lambda converts to this pointer, which also settles the type of
        // its parameter.
        void (*change)(sim::frame&);
        table_weights weights;
    } cases[] = {
        {"flat", [](auto& shot) { shot.exposures[0].response_1(3, 3) = 380; }, estimated},
        {"textured", [](auto& shot) { shot.exposures[0].response_1(3, 3) = 480; }, by_cct},
        {"without response", [](auto& shot) { shot.exposures[0].response_1(3, 3) = 0; }, by_cct},
        {"without AF grid", [](auto& shot) { shot.exposures[0].response_1 = {}; }, by_cct},
        {"dark",
         [](auto& shot) {
             shot.applied.pa->color_gains = {0.2f, 0.2f, 0.2f, 0.2f};
         },
         by_cct},
        {"nearly saturated",
         [](auto& shot) {
             for (auto& cell : shot.exposures[0].rgbs.cells) cell.saturation = 126;
         },
         estimated},
        {"saturated",
         [](auto& shot) {
             for (auto& cell : shot.exposures[0].rgbs.cells) cell.saturation = 127;
         },
         by_cct},
        {"saturated and half textured",
         [](auto& shot) {
             for (auto& cell : shot.exposures[0].rgbs.cells) cell.saturation = 127;
             shot.exposures[0].response_1(3, 3) = 430;
         },
         by_cct},
        {"with a gain of 0", [](auto& shot) { shot.applied.pa->lsc->items.back() = 0; }, by_cct},
        {"with a table of one row", [](auto& shot) { shot.applied.pa->lsc->grid_info.height = 1; },
         by_cct},
    };
    for (const auto& [frame, change, weights] : cases) {
        // A new adaptor for each case keeps the smoothing of one from reaching the next.
        uncorrected_wall pa;
        change(pa.shot);
        pa.run();
        EXPECT_EQ(pa.weights(), weights) << frame;
    }
}

TEST(EstimationLoop, RecoversFromACropTooNarrowToRescale) {
    uncorrected_wall pa;
    // The span views the live target, so both checks below read the value of their own moment.
    const std::span<const u16> target = pa.lib.handle()->pa->lsc_adaptation.target_weights;
    const oq_zeq_sensor_frame_params one_column{0, 0, 1, 60000, 0, 0};
    pa.input.sensor_frame_params = &one_column;
    EXPECT_EQ(pa.run().lsc_tables->grid_info->width, 1);
    EXPECT_EQ(listed(target), (table_weights{256, 0, 0, 0, 0}));

    // An update works with the crop of the one before, so it takes two refreshes.
    const oq_zeq_sensor_frame_params whole_array{0, 0, 60000, 60000, 0, 0};
    pa.input.sensor_frame_params = &whole_array;
    // This makes 55 runs of 40 ms, enough for the two refreshes.
    for (u32 time_us = 0; time_us < 2200000; time_us += adaptor::frame_period_us) pa.run();
    EXPECT_EQ(listed(target), (table_weights{0, 256, 0, 0, 0}));
}

TEST(EstimationLoop, TheConfidenceFadesWithTheTextureAndIsSmoothed) {
    adaptor pa;
    filter_state* const confidence = pa.lib.handle()->pa->lse->confidence_filter;
    pa.shot.exposures[0].response_1(3, 3) = 4300;
    pa.run();
    // The first confidence enters the filter as it is. The default of -1 would show that no
    // estimation had taken place.
    EXPECT_EQ(filter_value_or(confidence, -1), 127);
    pa.shot.exposures[0].response_1(3, 3) = 1000;
    pa.runs_until_update(30);
    // Without the texture the confidence is 255, but the filter averages it with the 127 before,
    // which gives 191. The estimation runs along with a table update, hence the wait for one.
    EXPECT_EQ(filter_value_or(confidence, -1), (127 + 255) / 2);
}

TEST(EstimationLoop, TheAppliedTableLendsItsHeaderAndLeavesTheResultAlone) {
    adaptor pa;
    const oq_zeq_lsc_tables& set = *pa.run().lsc_tables;
    const table_weights built = listed(lsc_gains(set, 0));

    pa.shot.applied.pa.emplace().lsc = {
        {{1, 2, 3, 4}, 55, {}, oq_zeq_lsc_mode_calibrated, 0, 30, 20}, {}};
    // Gains of 0 would be noticed at once if they got into the result.
    pa.shot.applied.pa->lsc->add({6, 7, 8, 9}, std::vector<u16>(4 * 30 * 20, 0));
    // None of these runs builds a table, so the new header checked below arrives without an update
    // being reported.
    EXPECT_EQ(pa.runs_until_update(30), 0);
    EXPECT_EQ(listed(lsc_gains(set, 0)), built);
    EXPECT_EQ(set.grid_info->version, 55);
    EXPECT_EQ(set.grid_info->mode, oq_zeq_lsc_mode_calibrated);
    EXPECT_EQ(set.table_heads->cie_y, 9);
}

TEST(EstimationLoop, OnlyCreationAllocatesAndItMayFail) {
    shaded_wall wall;
    for (int i = 0; i < 45; ++i) {
        const sim::frame shot = wall.cam.capture();
        sim::results answers;
        // Only the processing is counted. Capturing the frame and copying the answers allocate on
        // their own account and stay outside the lambda.
        EXPECT_EQ(allocations_in([&] { answers = wall.lib.process(shot, wall.wanted); }), 0u);
        wall.cam.apply(sim::copy_of(answers));
    }

    // Each round lets one more allocation succeed, so every allocation of the creation fails once.
    // The loop ends with the first round in which none fails.
    for (size_t successes = 0;; ++successes) {
        fail_allocation_after(successes);
        pa_state* const state = parameteradaptor_init(wall.lib.handle()->tuning, 80, 60, nullptr);
        // The failure mode ends before the checks, which may allocate themselves.
        const bool failed = end_allocation_failure();
        EXPECT_EQ(state == nullptr, successes == 0);
        // Only the very first failure costs the whole state. Any later one gives up the estimation
        // alone, so a state without lse is valid and must also be released properly.
        EXPECT_EQ(state == nullptr || state->lse == nullptr, failed);
        parameteradaptor_deinit(state);
        if (!failed) break;
    }
}

}  // namespace
}  // namespace zeq::test
