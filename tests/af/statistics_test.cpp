// The window values of a frame against a walk over its cells, one cell at a time.
#include <gtest/gtest.h>

#include <memory>
#include <tuple>

#include "af/af.h"
#include "af/windows.h"
#include "sim/math.h"
#include "tests/fsa/fixture.h"

namespace zeq::test {
namespace {

// Random cell grids are turned into window values twice, by calculate_af_statistics and by the
// plain walk in walked, and both must agree window by window. A layout case fills af.layout and
// picks the frame use, which together decide how far windows overlap. walked hands cells to
// add_cell in a fixed order, and fields_of makes the two results comparable. One state and one
// analysis serve the cases in turn, so the layout, the frame id and the cell contents are replaced
// before a new calculation.
struct layout_case {
    const char* name;
    u16 width;
    u16 height;
    i32 first_column;
    i32 first_row;
    i32 cell_width;
    i32 cell_height;
    i32 columns;
    i32 column_step;
    bool narrow;
    bool video;
};

// The tuple gives one equality over sums and extremes alike. A field left out here would go
// unchecked, so a new member of the sums needs an entry too.
auto fields_of(const cell_sums& sums) {
    const cell_extremes& top = sums.extremes;
    return std::tuple{sums.response_1,    sums.response_2,
                      sums.luma,          sums.saturation,
                      top.saturation_max, top.luma_at_saturation_max,
                      top.luma_max,       top.saturation_at_luma_max,
                      top.fv_at_luma_max};
}

// The extremes depend on the order of the calls, the sums do not. Cells must therefore arrive in
// the order in which the walk meets them.
void add_cell(cell_sums& sums, i32 response_1, i32 response_2, i32 luma, i32 saturation) {
    sums.response_1 += response_1;
    sums.response_2 += response_2;
    sums.luma += luma;
    sums.saturation += saturation;
    cell_extremes& top = sums.extremes;
    // A strict comparison keeps the first of equal maxima. For saturations 2, 255, 255 with lumas
    // 40, 80, 0 the stored luma stays 80.
    if (saturation > top.saturation_max) {
        top.saturation_max = saturation;
        top.luma_at_saturation_max = luma;
    }
    // This maximum is tracked apart from the saturation one, so the two may come from different
    // cells.
    if (luma > top.luma_max) {
        top.luma_max = luma;
        top.saturation_at_luma_max = saturation;
        top.fv_at_luma_max = response_1;
    }
}

// Row by row, each row from the left; every cell goes to its home window and to those on its
// left that reach over it. Cells beyond the grid's edge are left out.
std::vector<cell_sums> walked(const af_state& af, const sim::exposure_statistics& grids) {
    const woi_layout& layout = af.layout;
    const i32 grid_width = af.grid.woi_grid_width;
    // Counts the further windows to the left that may take a block besides its home: three make a
    // window four blocks wide, one makes it two.
    const i32 overlaps = is_video(af) && !layout.narrow_grid ? 3 : 1;
    std::vector<cell_sums> windows(af.wois.size());
    const i32 rows = std::min(layout.woi_rows * layout.woi_cell_height,
                              grids.rgbs.height - layout.woi_first_row);
    for (i32 offset = 0; offset < rows; ++offset) {
        const i32 y = layout.woi_first_row + offset;
        // The division must come first: at offset 10, with cells 4 high and a grid 5 wide, 10 / 4
        // * 5 is 10, the first window of the third row.
        const i32 first_window = offset / layout.woi_cell_height * grid_width;
        for (i32 block = 0; block < layout.woi_columns; ++block) {
            for (i32 x_in_block = 0; x_in_block < layout.woi_cell_width; ++x_in_block) {
                const i32 x = layout.woi_first_column + block * layout.woi_cell_width + x_in_block;
                if (x >= grids.rgbs.width) continue;
                const oq_zeq_rgbs_cell& cell = grids.rgbs(x, y);
                // The shift drops the remainder: 40, 41, 40 and 40 sum to 161, which gives 40.
                const i32 luma = (cell.avg_gr + cell.avg_r + cell.avg_b + cell.avg_gb) >> 2;
                // Blocks past the last window of a row have that last window as their home.
                const i32 home = first_window + std::min(block, grid_width - 1);
                // The reach shrinks towards both ends. With eight blocks and three overlaps, block
                // 2 reaches two windows to the left, block 6 one and block 7 none.
                const i32 reach = std::min({overlaps, block, layout.woi_columns - 1 - block});
                for (i32 left = 0; left <= reach; ++left) {
                    add_cell(windows[size_t(std::max(0, home - left))], grids.response_1(x, y),
                             grids.response_2(x, y), luma, cell.saturation);
                }
            }
        }
    }
    return windows;
}

TEST(FocusStatistics, WindowsHoldTheSumsAndTheFirstExtremesThatTheWalkMeets) {
    constexpr std::array cases{
        layout_case{"narrow grid, two blocks a window", 80, 60, 13, 11, 9, 13, 6, 2, true, false},
        layout_case{"video, four blocks a window", 96, 30, 2, 1, 10, 9, 8, 4, false, true},
        layout_case{"video, one block a window", 7, 4, 1, 0, 1, 1, 5, 1, false, true},
        layout_case{"clipped at the right and the bottom", 40, 20, 30, 14, 3, 4, 6, 2, true, false},
        layout_case{"blocks wider than a row of lanes", 200, 12, 0, 0, 70, 4, 3, 1, false, false},
        layout_case{"a block that ends with the grid", 40, 20, 24, 8, 4, 6, 4, 1, false, false},
    };
    const analysis statistics({}, 200, 60);
    // The deleter releases the state even when an ASSERT leaves the test early.
    const std::unique_ptr<af_state, decltype(&af_deinit)> owner{af_init(nullptr, nullptr, nullptr),
                                                                &af_deinit};
    af_state& af = *owner;

    u32 seed = 0;
    for (const layout_case& layout : cases) {
        // Few levels, so that equal extremes are common and the first one must be found.
        sim::frame shot = sim::uniform_frame(layout.width, layout.height, grey(0));
        sim::exposure_statistics& grids = shot.exposures.front();
        shot.id = ++seed;  // a new frame, whose luminance is measured anew
        for (u32 i = 0; i < grids.rgbs.cells.size(); ++i) {
            // One random number supplies the level, the odd extra step in one channel and the
            // saturation, by different divisions.
            const u32 bits = sim::random_bits(seed, i);
            const auto level = u8(bits % 3 * 40);
            constexpr std::array<u8, 4> saturations{0, 1, 2, 255};
            grids.rgbs.cells[i] = {level, u8(level + bits / 3 % 2), level, level,
                                   saturations[bits / 8 % 4]};
            // Separate seeds keep the two responses from repeating each other or the cell bits.
            grids.response_1.cells[i] = i32(sim::random_bits(seed + 100, i));
            grids.response_2.cells[i] = i32(sim::random_bits(seed + 200, i));
        }
        const fsa_frame* const frame = statistics.take(shot);
        ASSERT_NE(frame, nullptr);

        // Assigning a whole new layout resets members not named here, so nothing of the previous
        // case lingers.
        af.layout = {.grid_width = layout.width,
                     .grid_height = layout.height,
                     .woi_first_column = layout.first_column,
                     .woi_first_row = layout.first_row,
                     .woi_cell_width = layout.cell_width,
                     .woi_cell_height = layout.cell_height,
                     .woi_columns = layout.columns,
                     .woi_rows = af.grid.woi_grid_height,
                     .woi_column_step = layout.column_step,
                     .narrow_grid = layout.narrow};
        af.request.frame_use = layout.video ? oq_zeq_frame_use_video : oq_zeq_frame_use_preview;
        ASSERT_TRUE(calculate_af_statistics(af, *frame));

        const std::vector<cell_sums> expected = walked(af, grids);
        for (size_t window = 0; window < expected.size(); ++window) {
            EXPECT_EQ(fields_of(af.wois[window].stats.cells), fields_of(expected[window]))
                << layout.name << ", window " << window;
        }
    }
}

}  // namespace
}  // namespace zeq::test
