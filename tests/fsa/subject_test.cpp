// Segments, faces and backlight.
#include <random>

#include "fsa/brush.h"
#include "fsa/shape.h"
#include "fsa/valley.h"
#include "tests/fsa/backlight_fixture.h"

namespace zeq::test {
namespace {

// Builds small synthetic camera frames, runs the segment, face, skin type and backlight analyses
// on them, and compares labels, masks and measures with values worked out by hand or by plain
// reference models. A test paints cells through `cells_of`, hands the frame to an analysis state
// with `take` or `take_next`, and passes what comes back to the function under test. The state
// carries history between frames, so smoothing and hysteresis tests depend on the order and number
// of their calls, while others take a fresh state per case. The label grid becomes text with one
// '/' after each row, so that a whole expected picture fits in one literal.
std::string picture_of(const fsa_segmentation& result) {
    std::string picture;
    for (i32 y = 0; y < result.labels.labels.height; ++y) {
        for (const segment_label label : result.labels.labels.row(y))
            picture += label == segment_label::segment ? '#' : '.';
        picture += '/';
    }
    return picture;
}

// Each character becomes 3 x 3 cells: bright, dim and smooth, or dim and textured.
sim::frame frame_of(const std::vector<std::string>& rows) {
    // The size comes from the first row, so all rows must have equal length and there must be at
    // least one. What is not painted below stays dim and smooth.
    sim::frame shot = sim::uniform_frame(wrap_to<u16>(3 * rows[0].size()),
                                         wrap_to<u16>(3 * rows.size()), grey(40), 0);
    for (size_t y = 0; y < rows.size(); ++y) {
        for (size_t x = 0; x < rows[y].size(); ++x) {
            const i32 left = wrap_to<i32>(3 * x);
            const i32 top = wrap_to<i32>(3 * y);
            if (rows[y][x] == 'B') cells_of(shot).fill(left, top, left + 3, top + 3, grey(120));
            // One strong response in the middle of the 3 x 3 cells is enough to make the whole
            // character textured; the brightness stays at 40.
            if (rows[y][x] == 't') shot.exposures[0].response_1(left + 1, top + 1) = 50000;
        }
    }
    return shot;
}

TEST(Segments, TheSegmentHangsFromTheTopAndIsBrightOrSmooth) {
    // The second picture shows a textured row cutting off the smooth one beneath it. In the third,
    // the bright row at the bottom is reached through the single bright cell on the right and then
    // sideways, whereas in the fifth nothing links the two bright rows and the lower one stays
    // outside. The fourth shows a dim cell joining when bright ones enclose it.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"...", "...", "..."}, "###/###/###/"},
        {{"...", "ttt", "..."}, "###/.../.../"},
        {{"BBBB", "...B", "BBBB", "...."}, "####/...#/####/..../"},
        {{"BBB", "B.B", "BBB"}, "###/###/###/"},
        {{"BBBB", "....", "BBBB", "...."}, "####/..../..../..../"},
        {{".ttt", "tttt"}, "..../..../"},
    };
    // The temporary analysis lives to the end of the full expression, so the picture is copied
    // into a string while its state still exists.
    for (const auto& [rows, picture] : cases)
        EXPECT_EQ(picture_of(*fsa_analyze_frame_segments(analysis().take(frame_of(rows)))),
                  picture);
}

TEST(Segments, ADimCellIsJudgedWithTheToleranceOfTheLastBrightOne) {
    sim::frame shot = frame_of({"BB", ".."});
    EXPECT_EQ(picture_of(*fsa_analyze_frame_segments(analysis().take(shot))), "##/../");
    // Brightening the upper row from 120 to 200 widens its distance to the lower row from 80 to
    // 160, and yet the lower row now joins. A tolerance taken from the lower row's own 40 could
    // not give that.
    cells_of(shot).fill(0, 0, 6, 3, grey(200));
    EXPECT_EQ(picture_of(*fsa_analyze_frame_segments(analysis().take(shot))), "##/##/");
}

// A reduced grid of 2 x 2 cells, the upper row at `upper`, the lower at `lower`, none above 92.
// Without texture, the lower row joins the segment when it differs from the cell above by less than
// trunc(0.4 x lower), in single precision: 36 for 90, 34 for 87 (34.8).
TEST(Segments, ACellOnlySomewhatDarkerThanTheOneAboveItJoinsTheSegment) {
    const struct {
        u8 upper;
        u8 lower;
        const char* picture;
    } cases[] = {
        {54, 90, "##/../"},
        {55, 90, "##/##/"},
        {53, 87, "##/../"},
        {54, 87, "##/##/"},
    };
    for (const auto& [upper, lower, picture] : cases) {
        sim::frame shot = sim::uniform_frame(6, 6, grey(lower), 0);
        cells_of(shot).fill(0, 0, 6, 3, grey(upper));
        EXPECT_EQ(picture_of(*fsa_analyze_frame_segments(analysis().take(shot))), picture)
            << int{upper} << " over " << int{lower};
    }
}

// A cell of luminance v from 51 to 92 stays outside the segment from a texture of trunc(6000 s^6) +
// 2 trunc(500 s^6) on, with s = 1 + 0.0025 (v - 50) in single precision and its powers in double:
// s = 1.04999995 and 9380 for 70, s = 1.10000002 and 12399 for 90. The frames repeat, so that the
// motion that would lower the 6000 has died down.
TEST(Segments, BrighterCellsMayHaveMoreTexture) {
    const struct {
        u8 level;
        i32 least_outside;
    } cases[] = {{70, 9380}, {90, 12399}};
    // For 90, s^6 is about 1.77156, which gives 10629 + 2 x 885 = 12399. Truncating the two
    // products separately matters, as 7000 s^6 truncated once would be 12400.
    for (const auto& [level, least_outside] : cases) {
        for (const i32 texture : {least_outside - 1, least_outside}) {
            // A new state for each texture keeps a segment found with the smaller one from raising
            // the limit for the next.
            const analysis state;
            sim::frame shot = sim::uniform_frame(6, 6, grey(level), texture);
            const fsa_segmentation* result = nullptr;
            for (int frame = 0; frame < 4; ++frame)
                result = fsa_analyze_frame_segments(state.take_next(shot));
            EXPECT_EQ(result->segment.percent, texture < least_outside ? 100 : 0)
                << int{level} << ", texture " << texture;
        }
    }
}

TEST(Segments, SomewhatMoreTextureIsAllowedWhereTheOtherContextHadTheSegment) {
    const analysis state;
    // Frames differ in texture, id and flash status but share one state; the flash status selects
    // the context whose earlier result is kept.
    const auto percent = [&](i32 texture, oq_zeq_flash_status flash) {
        // Black, so that no motion lowers the limit.
        sim::frame shot = sim::uniform_frame(6, 6, grey(0), texture);
        shot.id = wrap_to<u64>(texture);
        shot.applied.ae->flashes = {{flash, 0}};
        return fsa_analyze_frame_segments(state.take(shot))->segment.percent;
    };
    // The order of the three calls is the test. At level 0 the plain limit is 6000 + 2 x 500 =
    // 7000, so 7000 fails and 6999 passes. The 7100 that follows is above that limit and passes
    // only because the call before it left a segment in the other context.
    EXPECT_EQ(percent(7000, oq_zeq_flash_status_pre), 0);
    EXPECT_EQ(percent(6999, oq_zeq_flash_status_off), 100);
    EXPECT_EQ(percent(7100, oq_zeq_flash_status_pre), 100);
}

TEST(Segments, BothPartsAreMeasuredWhileTheirSharesAreOfInterest) {
    const analysis state;
    // The percentile has to be requested before the frames are analyzed, since `percentiles[0]`
    // below reads the answer to this request.
    state.want(percentile_list::frame, {0.5f});
    sim::frame shot = frame_of({"BBB", "BBB", "...", "...", "..."});
    const fsa_segmentation* result = nullptr;
    // Seven frames bring the weight to its full 1. Two bright rows out of five make the share of
    // 40 percent.
    for (int i = 0; i < 7; ++i) result = fsa_analyze_frame_segments(state.take_next(shot));
    EXPECT_EQ(result->segment.percent, 40);
    EXPECT_EQ(result->coverage_weight, 1);
    EXPECT_EQ(result->segment.mean, 120);
    EXPECT_EQ(result->rest.mean, 40);
    EXPECT_EQ(result->rest.percentiles[0], 39);

    // With all cells bright the segment takes 100 percent and there is no rest to compare it with.
    // The weight falls by about 1/7 on the first such frame, and after six more the segment is no
    // longer measured: its mean reads 0 although its cells are 120.
    cells_of(shot).fill(0, 0, 9, 15, grey(120));
    EXPECT_NEAR(fsa_analyze_frame_segments(state.take_next(shot))->coverage_weight, 6.0 / 7, 1e-4);
    for (int i = 0; i < 6; ++i) result = fsa_analyze_frame_segments(state.take_next(shot));
    EXPECT_EQ(result->segment.percent, 100);
    EXPECT_EQ(result->segment.mean, 0);
}

TEST(Segments, AGridThatIsTooSmallToReduceShowsNothingOfAnEarlierOne) {
    const analysis state;
    fsa_analyze_frame_segments(state.take(frame_of({"BB", "BB"})));
    // Two rows of one character give 3 x 6 cells, a single column once reduced. The 120s of the
    // earlier 6 x 6 frame must not show through in `small_luma`.
    sim::frame shot = frame_of({"B", "B"});
    EXPECT_EQ(fsa_analyze_frame_segments(state.take_next(shot))->small_luma(0, 0), 0);
    // Assigning a new grid changes the size as well as the cells: two columns are fewer than the
    // three that one reduced cell needs.
    cells_of(shot) = {2, 9, grey(120)};
    EXPECT_EQ(fsa_analyze_frame_segments(state.take_next(shot))->rest.percent, 100);
}

// The blocks of a 10 x 7 grid are its columns 1-3, 4-6 and 7-9 by its rows 1-3 and 4-6, and those
// of an 800 x 6 grid its columns 1-33, 34-66, ..., 767-799 by its rows 1-2 and 3-5: row and column
// 0 belong to none. Block 7 of the wide grid, columns 234-266, is read in two runs of columns.
TEST(Segments, TheTextureIsTheStrongestResponseOfEachBlockAndNeverNegative) {
    struct placed {
        i32 x, y, response;
    };
    struct texture_case {
        u16 width, height;
        std::vector<placed> responses;
        std::vector<std::tuple<i32, i32, i32>> texture;  // x, y, strongest
    };
    // The 90000s lie in column 0 and row 0 and must not appear anywhere. Block (0, 0) takes the
    // greater of 600 and 700. In the wide grid, the 9000s at columns 233 and 267 lie just outside
    // block 7 and would drown its 500 and 700 if a run of columns were one too long.
    const texture_case cases[] = {
        {10,
         7,
         {{0, 2, 90000},
          {2, 0, 90000},
          {1, 1, 600},
          {3, 3, 700},
          {4, 1, 800},
          {3, 4, 100},
          {1, 6, 900},
          {6, 4, 1000},
          {9, 6, 1100}},
         {{0, 0, 700}, {1, 0, 800}, {2, 0, 0}, {0, 1, 900}, {1, 1, 1000}, {2, 1, 1100}}},
        {800,
         6,
         {{256, 2, 500}, {257, 3, 700}, {233, 1, 9000}, {267, 4, 9000}, {799, 5, 300}},
         {{7, 0, 500}, {7, 1, 700}, {6, 0, 9000}, {8, 1, 9000}, {23, 1, 300}, {23, 0, 0}}},
    };
    for (const texture_case& test : cases) {
        const analysis state({}, test.width, test.height);
        // The base response is -5, so a block with no placed response proves that the result is
        // held at 0 from below.
        sim::frame shot = sim::uniform_frame(test.width, test.height, grey(40), -5);
        for (const auto& [x, y, response] : test.responses)
            shot.exposures[0].response_1(x, y) = response;
        const grid_view<const i32> texture =
            fsa_analyze_frame_segments(state.take(shot))->af_texture;
        for (const auto& [x, y, strongest] : test.texture)
            EXPECT_EQ(texture(x, y), strongest)
                << test.width << " x " << test.height << " at " << x << ", " << y;
    }
}

// On a grid of 32 x 32.
oq_zeq_face face_in_cells(i32 left, i32 top, i32 right, i32 bottom) {
    // Face coordinates run to 8192 across the grid whatever its size, so one of 32 cells is 256
    // units.
    return face_at(left * 256, top * 256, right * 256, bottom * 256);
}

TEST(Faces, SkinAndWhatItEnclosesCountAndTheBackgroundDoesNot) {
    const analysis state;
    sim::frame shot = sim::uniform_frame(32, 32, sim::cell_of(20, 40, 200));
    cells_of(shot).fill(2, 2, 18, 18, sim::cell_of(160, 100, 80));
    cells_of(shot)(3, 3) = grey(10);
    // The first face starts at 9000, past the 8192 at which the grid ends, and is dropped. The
    // list therefore holds two faces, and index 0 is the second one given here.
    shot.faces = {face_at(9000, 0, 9999, 99), face_in_cells(0, 0, 20, 20),
                  face_in_cells(25, 0, 30, 9)};
    const fsa_frame* const frame = state.take(shot);
    const fsa_face_list faces = fsa_analyze_faces(frame);
    ASSERT_EQ(faces.size(), 2);

    const fsa_face_analysis& face = faces[0];
    EXPECT_EQ(edges(face.patch_rect), (std::array{5, 2, 15, 7}));
    EXPECT_EQ(face.area_share, 400.0f / 1024);
    // Mask positions are those of the grid, not relative to the face. The grey cell at (3, 3) has
    // no skin colour but is enclosed by skin, while (1, 1) connects to the border of the face.
    EXPECT_EQ(face.mask(2, 2), face_mask_skin);
    EXPECT_EQ(face.mask(3, 3), face_mask_inside);
    EXPECT_EQ(face.mask(1, 1), face_mask_none);
    // Skin covers 16 x 16 = 256 cells less the grey one. Its luminance is (160 + 2 x 100 + 80) / 4
    // = 110, and the enclosed grey cell counts with its 10.
    EXPECT_EQ(face.levels.mean_luma, (255 * 110 + 10) / 256.0f);
    // Only the cell at (3, 3) has the value 10, one of the 256 that belong to the face.
    EXPECT_EQ(fsa_calculate_face_coverage_in_segment(frame, 10, 10, face), 1.0f / 256);

    // Five cells wide: too small to segment.
    EXPECT_EQ(faces[1].mask(27, 4), face_mask_inside);
    // Without a segmentation all 5 x 9 = 45 cells count as the face.
    EXPECT_EQ(faces[1].levels.histogram.y_count, 45);
}

// A plain model of a face's mask: skin is what has a colour between the least and greatest hue and
// value of the middle, up to a little brighter than it or the forehead, and connects to the centre;
// what else connects to the border is background.
std::vector<u8> model_face_mask(const sim::grid<oq_zeq_rgbs_cell>& cells,
                                const fsa_face_analysis& face) {
    const auto [left, top, right, bottom] = face.face_rect;
    const i32 width = right - left;
    const i32 height = bottom - top;
    // The factors are 1/255 and 1/510: the second averages the two greens while scaling them, so
    // that all three channels lie between 0 and 1.
    const auto hsv = [&](i32 x, i32 y) {
        const oq_zeq_rgbs_cell& cell = cells(left + x, top + y);
        return rgb2hsv(to_float(cell.avg_r) * 0.003921569f,
                       to_float(cell.avg_gr + cell.avg_gb) * 0.0019607844f,
                       to_float(cell.avg_b) * 0.003921569f);
    };
    // Returns the half-open middle range of a side, about half its length, and gives up one cell
    // of margin when fewer than three would remain. A size of 7 gives a margin of 2 and the range
    // 2 to 5; a size of 6 would keep only two cells with that margin, so it becomes 1 and the
    // range 1 to 5.
    const auto middle = [](i32 size) {
        i32 margin = (size + 2) / 4;
        if (size - 2 * margin < 3) --margin;
        return std::pair(margin, size - margin);
    };
    const auto [middle_left, middle_right] = middle(width);
    const auto [middle_top, middle_bottom] = middle(height);
    const auto in_middle = [&](i32 x, i32 y) {
        return x >= middle_left && x < middle_right && y >= middle_top && y < middle_bottom;
    };
    // The value bounds start outside 0 to 1, so the first cell examined replaces them.
    float hue_low = 2;
    float hue_high = -1;
    float value_low = 2;
    float value_high = -1;
    for (i32 y = 0; y < height; ++y) {
        for (i32 x = 0; x < width; ++x) {
            const hsv_color color = hsv(x, y);
            const oq_coordinate_rect& patch = face.patch_rect;
            const bool in_patch = left + x >= patch.left && left + x < patch.right &&
                                  top + y >= patch.top && top + y < patch.bottom;
            // The forehead patch raises only the upper bound of the value. This has to come before
            // the `continue`, which skips patch cells that lie outside the middle; hue and the
            // lower bound come from the middle alone.
            if (in_middle(x, y) || in_patch) value_high = std::max(value_high, color.value);
            if (!in_middle(x, y)) continue;
            hue_low = std::min(hue_low, color.hue);
            hue_high = std::max(hue_high, color.hue);
            value_low = std::min(value_low, color.value);
        }
    }
    value_high += 0.08f;
    const auto is_skin_colored = [&](i32 x, i32 y) {
        const hsv_color color = hsv(x, y);
        return in_middle(x, y) || (color.hue >= hue_low && color.hue <= hue_high &&
                                   color.value >= value_low && color.value <= value_high);
    };

    // All cells begin as inside, so whatever neither of the two fills below reaches is what the
    // skin encloses.
    std::vector<u8> mask(wrap_to<size_t>(width * height), face_mask_inside);
    // Flood fill over the four neighbours with an explicit stack. A cell is relabelled only while
    // it still has the label `from`, so `label` must differ from `from` or the fill would not end.
    // Positions off the face may be pushed, as the bounds are checked before the mask is indexed.
    const auto grow = [&](std::vector<std::pair<i32, i32>> pending, u8 from, u8 label,
                          auto belongs) {
        while (!pending.empty()) {
            const auto [x, y] = pending.back();
            pending.pop_back();
            if (x < 0 || x >= width || y < 0 || y >= height) continue;
            u8& cell = mask[wrap_to<size_t>(y * width + x)];
            if (cell != from || !belongs(x, y)) continue;
            cell = label;
            pending.insert(pending.end(), {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}});
        }
    };
    // Skin has to be grown first. The background fill accepts any cell that is still inside and is
    // stopped only by skin; run first, it would flood the whole face from the border.
    grow({{width / 2, height / 2}}, face_mask_inside, face_mask_skin, is_skin_colored);
    std::vector<std::pair<i32, i32>> border;
    // Corners are pushed twice, which does no harm: the second visit finds them already
    // relabelled.
    for (i32 x = 0; x < width; ++x) border.insert(border.end(), {{x, 0}, {x, height - 1}});
    for (i32 y = 0; y < height; ++y) border.insert(border.end(), {{0, y}, {width - 1, y}});
    grow(border, face_mask_inside, face_mask_none, [](i32, i32) { return true; });
    return mask;
}

// Faces narrower and wider than 64 cells, each alone: noisy skin in the middle, and around it skin,
// background and highlights at random.
TEST(Faces, TheMaskOfANoisyFaceEqualsAPlainModel) {
    const analysis state({}, 128, 64);
    sim::frame shot = sim::uniform_frame(128, 64, sim::cell_of(20, 40, 200));
    // A fixed seed repeats the same sequence of numbers on each run.
    std::minstd_rand random(7);
    const auto skin = [&] {
        return sim::cell_of(wrap_to<u8>(150 + random() % 30), wrap_to<u8>(90 + random() % 20),
                            wrap_to<u8>(70 + random() % 20));
    };
    // The widths are 7, 20, 64, 65, 118 and 28, so 64 and the first width past it are both tried.
    for (const auto& [left, top, right, bottom] : {std::array{3, 5, 10, 11},
                                                   {0, 0, 20, 17},
                                                   {50, 1, 114, 64},
                                                   {1, 2, 66, 21},
                                                   {10, 0, 128, 64},
                                                   {100, 30, 128, 64}}) {
        const i32 width = right - left;
        const i32 height = bottom - top;
        for (i32 y = 0; y < 64; ++y) {
            for (i32 x = 0; x < 128; ++x) {
                // This area reaches at least one cell further out than the middle of the model: 4
                // to 16 instead of 5 to 15 for a side of 20. The reference colours are thus drawn
                // from skin alone, apart from the black cell set below.
                const bool middle = x >= left + width / 4 - 1 && x < right - width / 4 + 1 &&
                                    y >= top + height / 4 - 1 && y < bottom - height / 4 + 1;
                // Outside the middle, five in eight cells are skin, two background and one a
                // highlight.
                const u32 kind = middle ? 0 : random() % 8;
                cells_of(shot)(x, y) = kind < 5   ? skin()
                                       : kind < 7 ? sim::cell_of(20, 40, 200)
                                                  : grey(250);
            }
        }
        // A black cell in the middle takes in whatever is black, as the lanes past a row are. In
        // the face of seven cells, only the middle one of the last column's skin cells connects.
        if (width % 2 == 1) cells_of(shot)((left + right) / 2, (top + bottom) / 2) = grey(0);
        if (width == 7) {
            for (i32 y = top; y < bottom; ++y) {
                // The face covers columns 3 to 9 and rows 5 to 10. Column 9 has skin in rows 5, 7
                // and 9, but column 8 has it only in row 7, so the other two have the right colour
                // without a link to the centre and must end up as background.
                cells_of(shot)(right - 2, y) = y == top + 2 ? skin() : sim::cell_of(20, 40, 200);
                cells_of(shot)(right - 1, y) =
                    y % 2 == top % 2 ? skin() : sim::cell_of(20, 40, 200);
            }
        }
        // A cell is 8192 / 128 = 64 units wide and 8192 / 64 = 128 high on this grid.
        shot.faces = {face_at(left * 64, top * 128, right * 64, bottom * 128)};
        const fsa_face_list faces = fsa_analyze_faces(state.take_next(shot));
        ASSERT_EQ(faces.size(), 1u);
        // The model takes its size and position from `face_rect`, so a wrong rectangle has to end
        // the test before the masks are compared.
        ASSERT_EQ(edges(faces[0].face_rect), (std::array{left, top, right, bottom}));
        std::vector<u8> mask;
        for (i32 y = top; y < bottom; ++y) {
            // A mask row spans the whole grid; only the columns of the face are comparable with
            // the model.
            const std::span<const u8> row =
                faces[0].mask.row(y).subspan(wrap_to<size_t>(left), wrap_to<size_t>(width));
            mask.insert(mask.end(), row.begin(), row.end());
        }
        EXPECT_EQ(mask, model_face_mask(cells_of(shot), faces[0])) << left << " " << top;
    }
}

TEST(Faces, TheForeheadTurnsWithTheCamera) {
    const analysis state;
    sim::frame shot = sim::uniform_frame(32, 32, grey(50));
    shot.faces = {face_in_cells(0, 0, 20, 20)};
    // Edges are left, top, right, bottom. The patches at the far sides are six cells deep, 12 to
    // 18, against five, 2 to 7, at the near ones. The unknown orientation 99 falls back to the
    // upright patch at the top.
    const std::pair<u32, std::array<i32, 4>> cases[] = {
        {2, {2, 5, 7, 15}}, {3, {5, 12, 15, 18}}, {4, {12, 5, 18, 15}}, {99, {5, 2, 15, 7}}};
    for (const auto& [orientation, patch] : cases) {
        shot.orientation = static_cast<oq_zeq_orientation>(orientation);
        EXPECT_EQ(edges(fsa_analyze_faces(state.take_next(shot))[0].patch_rect), patch);
    }
}

// Eye and mouth read 30, the cells around `cheek` read `skin`, and all others 60.
sim::frame frame_with_landmarks(oq_coordinate_point eye, oq_coordinate_point mouth,
                                oq_coordinate_point cheek, u8 skin) {
    sim::frame shot = sim::uniform_frame(32, 32, grey(60));
    // The cheek is painted before the landmarks, so eye and mouth keep their 30 even if the block
    // of 3 x 3 cells covers them.
    cells_of(shot).fill(cheek.x - 1, cheek.y - 1, cheek.x + 2, cheek.y + 2, grey(skin));
    cells_of(shot)(eye.x, eye.y) = cells_of(shot)(mouth.x, mouth.y) = grey(30);
    oq_zeq_face& face = shot.faces.emplace_back(face_in_cells(0, 0, 32, 32));
    face.right_eye_x = eye.x * 256;
    face.right_eye_y = eye.y * 256;
    face.mouth_x = mouth.x * 256;
    face.mouth_y = mouth.y * 256;
    face.landmarks_valid = 1;
    return shot;
}

TEST(SkinType, GradesEyeAndMouthAgainstTheCheekBesideThem) {
    const struct {
        oq_coordinate_point eye, mouth, cheek;
        u8 skin;
        int grade;
    } cases[] = {
        {{10, 10}, {10, 20}, {16, 15}, 200, 25},
        {{10, 10}, {20, 10}, {15, 4}, 200, 25},
        {{10, 10}, {14, 18}, {7, 16}, 200, 25},
        {{10, 10}, {14, 18}, {7, 16}, 67, 86},
        {{10, 10}, {14, 18}, {7, 16}, 60, 100},
        {{0, 10}, {14, 18}, {7, 16}, 60, 50},  // the eye is on the border
        {{28, 5}, {28, 25}, {7, 16}, 60, 50},  // the cheek is outside
    };
    for (const auto& [eye, mouth, cheek, skin, grade] : cases) {
        // A state of its own per case keeps the grades free of smoothing.
        const analysis state;
        const fsa_frame* const frame = state.take(frame_with_landmarks(eye, mouth, cheek, skin));
        EXPECT_EQ(fsa_analyze_faces_skin_type(frame)->face_types[0], grade) << mouth.x;
    }
}

TEST(SkinType, IsSmoothedFromTheEighthCallOn) {
    const analysis state;
    sim::frame shot = frame_with_landmarks({10, 10}, {10, 20}, {16, 15}, 60);
    shot.faces.push_back(face_in_cells(0, 0, 32, 32));  // without landmarks
    // The first face grades 100 and the one without landmarks 50, so the overall value is their
    // mean, 75.
    for (int call = 1; call <= 7; ++call)
        EXPECT_EQ(fsa_analyze_faces_skin_type(state.take_next(shot))->overall_skin_type, 75);
    // Against a cheek of 250 the grade would drop at once, as 200 already gives 25 above. Staying
    // at 99 or more on the eighth call shows that the earlier grades still dominate.
    cells_of(shot).fill(14, 13, 19, 18, grey(250));
    EXPECT_GE(fsa_analyze_faces_skin_type(state.take_next(shot))->face_types[0], 99);
}

TEST(Backlight, TheBrushMarksEveryPositionWithinThreeStepsOfAValueInRangeOnGridsOfAnyShape) {
    std::mt19937 random(3);
    for (const auto [width, height] : std::array<std::array<i32, 2>, 8>{
             {{1, 1}, {1, 9}, {9, 1}, {2, 2}, {7, 3}, {3, 8}, {13, 9}, {80, 60}}}) {
        const size_t cells = wrap_to<size_t>(width * height);
        std::vector<u8> values(cells);
        for (u8& value : values) value = random() % 16 == 0 ? 200 : 10;
        // Marks start as 7, a value the brush does not write, so a position it leaves untouched
        // fails the comparison with 0 or 1.
        std::vector<u8> marks(cells, 7);
        std::vector<u8> scratch(cells);
        mark_brush_positions({values.data(), width, height}, 150, 250,
                             {marks.data(), width, height}, {scratch.data(), width, height});

        // Brute-force reference: the distance is counted in horizontal plus vertical steps, which
        // makes the brush a diamond, and the loops stay on the grid, so nothing beyond an edge
        // counts as bright.
        const auto near_bright = [&](i32 x, i32 y) {
            for (i32 v = 0; v < height; ++v) {
                for (i32 u = 0; u < width; ++u) {
                    const bool within = std::abs(u - x) + std::abs(v - y) <= brush_reach;
                    if (within && values[wrap_to<size_t>(v * width + u)] == 200) return true;
                }
            }
            return false;
        };
        for (i32 y = 0; y < height; ++y) {
            for (i32 x = 0; x < width; ++x) {
                ASSERT_EQ(marks[wrap_to<size_t>(y * width + x)], near_bright(x, y) ? 1 : 0)
                    << width << " x " << height << " at " << x << ", " << y;
            }
        }
    }
}

TEST(Backlight, TheValleyEndsWhereTheHistogramRisesForGood) {
    std::vector<u32> bins{70, 0, 0, 0, 0, 0, 0, 70};
    // The histogram is smoothed in place. The returned 19 is the greatest smoothed count apart
    // from the 28 in the last bin.
    EXPECT_EQ(filter_backlight_histogram(bins), 19);
    EXPECT_EQ(bins, (std::vector<u32>{17, 3, 3, 3, 11, 14, 19, 28}));

    // Against a peak of 1000 the 30 is a blip.
    bins = {90, 0, 30, 0, 0, 0, 0, 0, 0, 100, 100, 100, 100, 100, 100, 100};
    // The last two arguments are the first bin and the limit of the search. The lasting rise
    // begins at bin 9, so the valley is 8; a limit of 4 cuts the search short there, and a start
    // of 6 beyond the limit is returned as it is.
    EXPECT_EQ(find_valley(bins, 1000, 0, 10), 8);
    EXPECT_EQ(find_valley(bins, 1000, 0, 4), 4);
    EXPECT_EQ(find_valley(bins, 1000, 6, 4), 6);
}

TEST(Backlight, AProfileFitsWhenAShortBodyIsWiderThanTheHead) {
    const std::vector<u16> long_body{0, 0, 4, 4, 4, 9, 9, 9, 9, 9};
    // The profile holds one width per row. It starts at row 2, and row 4 is the last narrow one,
    // so the head is rows 2 to 4, three long, and the body rows 4 to 9, six long. A body twice as
    // long as the head scores 0.
    const vertical_fit fit = calculate_vertical_backlight_fitness(long_body, 20, false);
    EXPECT_EQ((std::array{fit.top, fit.narrow, fit.upper_length, fit.lower_length}),
              (std::array{2, 4, 3, 6}));
    EXPECT_EQ(fit.fitness, 0);

    std::vector<u16> bust{0, 0, 0, 0, 0, 4, 4, 4, 12, 12};
    EXPECT_NEAR(calculate_vertical_backlight_fitness(bust, 20, false).fitness, 0.5, 1e-5);
    // Reversed rows together with the flag set to true describe the same bust upside down and must
    // score the same.
    std::ranges::reverse(bust);
    EXPECT_NEAR(calculate_vertical_backlight_fitness(bust, 20, true).fitness, 0.5, 1e-5);
}

TEST(Backlight, ASubjectStandsAwayFromTheSidesAndTheUprightTop) {
    const struct {
        oq_coordinate_point centroid;
        u32 orientation;
        float fitness;
    } cases[] = {{{50, 25}, 1, 1},    {{0, 25}, 1, 0},     {{95, 25}, 0, 0.5f},
                 {{50, 10}, 1, 0.5f}, {{50, 40}, 3, 0.5f}, {{20, 25}, 4, 0.5f},
                 {{80, 25}, 2, 0.5f}, {{80, 25}, 9, 0.5f}};
    for (const auto& [centroid, orientation, fitness] : cases) {
        EXPECT_NEAR(calculate_object_location_backlight_fitness(
                        centroid, 101, 51, static_cast<oq_zeq_orientation>(orientation)),
                    fitness, 1e-5)
            << orientation;
    }
}

// On 80 x 60 cells: a round head of level 20 above shoulders of level 24, before `background`.
sim::frame portrait(u8 background) {
    sim::frame shot = sim::uniform_frame(80, 60, grey(background));
    cells_of(shot).fill(16, 42, 64, 60, grey(24));
    for (i32 y = 10; y < 42; ++y) {
        for (i32 x = 0; x < 80; ++x) {
            // Above row 24 the outline is an ellipse; from there on the vertical term is 0, which
            // leaves a straight neck of 22 columns, 29 to 50, down to the shoulders. Row 10 itself
            // stays empty, since its term is exactly 1.
            if (std::hypot((x - 39.5) / 11, std::min(y - 24, 0) / 14.0) < 1)
                cells_of(shot)(x, y) = grey(20);
        }
    }
    return shot;
}

TEST(Backlight, FindsAHeadAboveShouldersAndMetersOnTheHead) {
    const backlight_analysis state;
    sim::frame shot = portrait(250);
    cells_of(shot).fill(0, 0, 12, 9, grey(5));  // darker and found first, but no subject
    const fsa_backlight result = state.analyze(state.take(shot));
    EXPECT_GT(result.weight, 0.9f);
    // The level is that of the head, not a mixture with the shoulders' 24 or the corner's 5.
    EXPECT_EQ(result.level, 20);

    const std::vector<u8> mask = state.mkn.read<u8>(148);
    ASSERT_EQ(mask.size(), 4800);
    // The mask has one byte per cell of the 80 x 60 grid. Non-zero cells are the subject, and the
    // dropped corner is cleared again. Labels begin at 2, which the corner used up, so the subject
    // has 3.
    EXPECT_EQ(4800 - std::ranges::count(mask, 0), result.size);
    EXPECT_EQ(mask[4 * 80 + 4], 0);
    EXPECT_EQ(mask[30 * 80 + 40], 3);
    EXPECT_EQ(state.mkn.read<float>(149), std::vector{result.weight});
    EXPECT_EQ(state.mkn.read<u32>(150), std::vector{result.size});
    EXPECT_EQ(state.mkn.read<float>(151), std::vector{result.level});

    // Reversing the whole list of cells turns the picture by 180 degrees. The same cells then
    // count as a subject only once the orientation says that the camera was turned too.
    std::ranges::reverse(cells_of(shot).cells);
    EXPECT_EQ(state.analyze(state.take_next(shot)).weight, 0);
    shot.orientation = oq_zeq_orientation_rotate_180;
    EXPECT_GT(state.analyze(state.take_next(shot)).weight, 0.9f);
}

// A speck that the brush fits at its centre alone is grown, and dropped, before the subject, which
// therefore takes the second label: wherever along its row that one position lies.
TEST(Backlight, EachPositionOfARowIsTriedAsASeedInTurn) {
    for (const i32 centre_x : {4, 19, 36, 75}) {
        const backlight_analysis state;
        sim::frame shot = portrait(250);
        // The speck is 7 x 7 cells, exactly the span of a diamond reaching three steps, so the
        // brush fits nowhere but at (centre_x, 4). If that seed were missed, the subject would get
        // label 2 instead of 3.
        cells_of(shot).fill(centre_x - 3, 1, centre_x + 4, 8, grey(5));
        state.analyze(state.take(shot));
        const std::vector<u8> mask = state.mkn.read<u8>(148);
        EXPECT_EQ(mask.at(30 * 80 + 40), 3) << centre_x;
        EXPECT_EQ(mask.at(4 * 80 + centre_x), 0) << centre_x;
    }
}

TEST(Backlight, ASmallDarkPartIsGrownAgainUpToTheSecondValley) {
    const backlight_analysis state;
    // The first valley lies above the 10s, of which only the square is wide enough for the brush.
    sim::frame shot = sim::uniform_frame(80, 60, grey(250));
    cells_of(shot).fill(0, 0, 80, 6, grey(60));
    cells_of(shot).fill(20, 20, 60, 56, grey(30));
    cells_of(shot).fill(25, 23, 55, 53, grey(10));
    // Four bars of the same level 10 but only 4 columns wide add to the histogram, yet have no
    // room for a brush 7 cells across.
    for (const i32 left : {2, 10, 66, 74}) cells_of(shot).fill(left, 20, left + 4, 56, grey(10));
    const fsa_backlight result = state.analyze(state.take(shot));
    // The brush rounds off six cells at each corner.
    EXPECT_EQ(result.size, 40 * 36 - 4 * 6);
    EXPECT_FLOAT_EQ(result.level, (900 * 10 + 516 * 30) / 1416.0f);
}

TEST(Backlight, LabelsStartAgainAtTwoAfter255) {
    const backlight_analysis state(160, 160);
    sim::frame shot = sim::uniform_frame(160, 160, grey(250));
    // The specks are 7 cells wide at a pitch of 8, so one bright cell keeps them apart and each
    // takes its own label. They use up 2 to 255, and the subject, found last because it starts at
    // row 110, gets 2 again.
    for (i32 speck = 0; speck < 254; ++speck) {
        const i32 left = speck % 20 * 8;
        const i32 top = speck / 20 * 8;
        cells_of(shot).fill(left, top, left + 7, top + 7, grey(10));
    }
    cells_of(shot).fill(40, 110, 120, 160, grey(10));
    state.analyze(state.take(shot));
    EXPECT_EQ(state.mkn.read<u8>(148).at(130 * 160 + 80), 2);
}

TEST(Backlight, NeedsContrastAndAGridThatFitsTheWorkspace) {
    const backlight_analysis state;
    EXPECT_EQ(state.analyze(state.take(portrait(100))).weight, 0);

    // A grid of 60 x 80 has the same 4800 cells as one of 80 x 60, so it is the shape and not the
    // count that rules it out. The mask buffer keeps its size all the same.
    sim::frame shot = sim::uniform_frame(60, 80, grey(250));
    cells_of(shot).fill(10, 30, 50, 80, grey(20));
    EXPECT_EQ(state.analyze(state.take_next(shot)).size, 0);
    EXPECT_EQ(state.mkn.read<u8>(148).size(), 4800);
}

}  // namespace
}  // namespace zeq::test
