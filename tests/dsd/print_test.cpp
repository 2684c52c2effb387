// Documents and barcodes, and the masks behind them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>

#include "dsd/dsd.h"
#include "dsd/mask.h"
#include "frame/handle.h"
#include "tests/dsd/rig.h"
#include "tests/support/allocations.h"

namespace zeq::test {
namespace {

// Rows of digits; a dot is 0.
struct picture {
    // The first row sets the width, so rows of unequal length would shift the cells after them.
    picture(std::initializer_list<std::string> rows)
        : width(saturate_to<i32>(rows.begin()->size())), height(saturate_to<i32>(rows.size())) {
        for (const std::string& row : rows) {
            for (const char cell : row) cells.push_back(cell == '.' ? 0 : wrap_to<u8>(cell - '0'));
        }
    }
    grid_view<u8> view() { return {cells.data(), width, height}; }

    i32 width;
    i32 height;
    std::vector<u8> cells;
};

// The target holds old cells before both calls, so the zeros along the border must be written, not
// just left. Erosion keeps (2, 2), whose 5 x 5 window is full; one step to the right the window
// meets the gap at (5, 3).
TEST(Mask, MorphologyKeepsOffTheBorderAndDoesNotWrapAround) {
    picture source{"111111..", "111111..", "111111.1", "11111...", "111111..", "........"};
    picture target = source;
    dilate_3x3(source.view(), target.view());
    EXPECT_EQ(
        target.cells,
        (picture{"........", ".111111.", ".111111.", ".111111.", ".111111.", "........"}.cells));
    erode_5x5(source.view(), target.view());
    EXPECT_EQ(
        target.cells,
        (picture{"........", "........", "..1.....", "........", "........", "........"}.cells));
}

TEST(Mask, ProngsMergeIntoOneComponentWithEachCellCountedOnce) {
    picture expected{"..............",  //
                     "......1.2...3.",  //
                     "....1.1.2...3.",  //
                     ".1..1.1...3.3.",  //
                     "..1.1.1....3..",  //
                     "...1.1..4.....",  //
                     ".............."};
    picture mask = expected;
    // Cells above 0 become 1, which leaves the shapes without their numbers. The cell then added
    // at (0, 3) touches component 1 but lies on the border, where labelling writes 0 and counts
    // nothing.
    threshold(expected.view(), 0, mask.view());
    mask.view()(0, 3) = 1;
    picture labels = mask;
    const component_table components = label_connected_components(mask.view(), labels.view());
    EXPECT_EQ(labels.cells, expected.cells);
    EXPECT_EQ(components.count, 4);
    // Label 1 has 11 cells although its prongs are met separately from the top and join diagonally
    // further down. Index 0, the background, is not counted.
    EXPECT_EQ(components.sizes, (std::array<i32, 20>{0, 11, 2, 5, 1}));
}

// There are 21 posts for 19 labels. The 19th stands in column 2 * 18 + 1 = 37, and labelling stops
// on its first cell, so the second row of posts stays 0.
TEST(Mask, LabellingEndsWithTheCellThatTakesTheLastLabel) {
    std::string posts;
    for (int post = 0; post < 21; ++post) posts += ".1";
    const std::string blank(posts.size(), '.');
    picture mask{blank, posts, posts, blank, blank};
    picture labels = mask;
    const component_table components = label_connected_components(mask.view(), labels.view());
    EXPECT_EQ(components.count, 19);
    EXPECT_EQ(labels.view()(37, 1), 19);
    EXPECT_EQ(std::ranges::count(labels.cells, 0), std::ssize(labels.cells) - 19);
}

using shape = std::function<bool(i32 x, i32 y)>;

struct print {
    shape inked;
    u16 distance_mm = 199;
    oq_zeq_rgbs_cell even_ink = sim::cell_of(40, 40, 40);  // in the even columns
    // This is also the colour of the blank paper, so by default odd columns show ink in the
    // response alone. The cast cases change the even columns: 88 against 40 is 48, and averaged
    // with the neutral odd columns that is the 24 in the name.
    oq_zeq_rgbs_cell odd_ink = sim::cell_of(160, 160, 160);
    // One case sets the two responses to the ends of i32, where their difference, 2^32 - 1, needs
    // a wider type.
    i32 blank_response = 1000;
    i32 inked_response = 9000;
    u16 width = 40;
};

sim::frame frame_of(const print& page) {
    sim::frame shot =
        sim::uniform_frame(page.width, 40, sim::cell_of(160, 160, 160), page.blank_response);
    shot.applied.af = focused_at(page.distance_mm);
    for (i32 y = 0; y < 40; ++y) {
        for (i32 x = 0; x < page.width; ++x) {
            if (!page.inked(x, y)) continue;
            shot.exposures[0].rgbs(x, y) = x % 2 == 0 ? page.even_ink : page.odd_ink;
            shot.exposures[0].response_1(x, y) = page.inked_response;
        }
    }
    return shot;
}

// Eight frames are what the scene agreement needs, and the rig has just this scene enabled.
bool is_seen_as(oq_zeq_scene scene, const sim::frame& shot) {
    return dsd_rig(scene).show(shot, 8) == scene;
}

bool in_box(i32 x, i32 y, i32 left, i32 top, i32 right, i32 bottom) {
    return x >= left && x < right && y >= top && y < bottom;
}

bool block(i32 x, i32 y) {
    return in_box(x, y, 3, 5, 17, 19);
}

bool cross(i32 x, i32 y) {
    return in_box(x, y, 4, 18, 36, 22) || in_box(x, y, 18, 6, 22, 34);
}

// 32 by 10 cells, around the centre.
shape band(double degrees) {
    // Turning the offset from (20, 20) by the angle gives a distance along the band, kept below
    // 16, and one across it, kept below 5.
    const double turn = degrees * std::numbers::pi / 180;
    return [cosine = std::cos(turn), sine = std::sin(turn)](i32 x, i32 y) {
        return std::abs((x - 20) * cosine + (y - 20) * sine) < 16 &&
               std::abs((y - 20) * cosine - (x - 20) * sine) < 5;
    };
}

TEST(Barcode, IsACloseRectangleInBlackAndWhite) {
    const struct {
        const char* what;
        print page;
        bool is_barcode;
    } cases[] = {
        {"a block", {block}, true},
        {"bars with gaps", {[](i32 x, i32 y) { return block(x, y) && x % 3 != 2; }}, true},
        {"a band at 45 degrees", {band(45)}, true},
        {"a band at -30 degrees", {band(-30)}, true},
        {"a band at -45 degrees", {band(-45)}, true},
        {"a cross", {cross}, false},
        {"a slanted ring",
         {[](i32 x, i32 y) {
             // At the centre the sum is 0, which is 13 away from the ring, so the inside is empty
             // and the shape does not fill its rectangle.
             return std::abs(std::abs(x - y) + std::abs(x + y - 40) / 2 - 13) < 3;
         }},
         false},
        {"a block beside a smaller corner",
         {[](i32 x, i32 y) {
             // The block has 14 x 14 = 196 cells against 87 for the corner, so the block is
             // judged. In the next case the cross wins with 224 against 100, and there is no
             // barcode.
             return block(x, y - 16) || in_box(x, y, 20, 4, 36, 7) || in_box(x, y, 33, 4, 36, 20);
         }},
         true},
        {"a block beside a larger cross",
         {[](i32 x, i32 y) { return cross(x, y) || in_box(x, y, 3, 3, 13, 13); }},
         false},
        {"a thin line", {[](i32 x, i32 y) { return in_box(x, y, 4, 10, 36, 12); }}, false},
        {"too far", {.inked = block, .distance_mm = 200}, false},
        // The median takes the bin of the bright bars, so the bright percentile gets the next.
        {"29 bins apart", {.inked = block, .even_ink = sim::cell_of(122, 122, 122)}, true},
        {"28 bins apart", {.inked = block, .even_ink = sim::cell_of(123, 123, 123)}, false},
        {"a red cast of 24", {.inked = block, .even_ink = sim::cell_of(88, 40, 40)}, true},
        {"a red cast of 25", {.inked = block, .even_ink = sim::cell_of(90, 40, 40)}, false},
        {"a blue cast", {.inked = block, .even_ink = sim::cell_of(40, 40, 90)}, false},
        {"the widest responses",
         {.inked = block, .blank_response = INT32_MIN, .inked_response = INT32_MAX},
         true},
        {"an even response", {.inked = block, .inked_response = 1000}, true},
        {"no response", {.inked = block, .blank_response = 0, .inked_response = 0}, false},
        {"20 columns", {.inked = block, .width = 20}, true},
        {"19 columns", {.inked = block, .width = 19}, false},
    };
    for (const auto& each : cases)
        EXPECT_EQ(is_seen_as(oq_zeq_scene_barcode, frame_of(each.page)), each.is_barcode)
            << each.what;
}

TEST(Barcode, IsJudgedThroughThePipelinesWhiteBalance) {
    sim::frame shot = frame_of({.inked = block,
                                .even_ink = sim::cell_of(20, 40, 40),
                                .odd_ink = sim::cell_of(80, 160, 160)});
    // Red is half of green and blue, which counts as a cast. The red gain of 2 below turns 20 and
    // 80 into 40 and 160, the default inks.
    EXPECT_FALSE(is_seen_as(oq_zeq_scene_barcode, shot));
    shot.applied.pa.emplace().color_gains.r = 2;
    EXPECT_TRUE(is_seen_as(oq_zeq_scene_barcode, shot));
    // Factors this large overflow a float to infinity, and opposite infinities add up to NaN; no
    // barcode may come of that.
    shot.applied.pa->color_matrix = {3e38f, -3e38f, 0, 0, 3e38f, 0, 0, 0, -3e38f};
    EXPECT_FALSE(is_seen_as(oq_zeq_scene_barcode, shot));
}

bool text(i32 /*x*/, i32 y) {
    return y % 4 == 0;
}

TEST(Document, IsRegularLinesOfInkOnEvenPaper) {
    const struct {
        const char* what;
        print page;
        bool is_document;
    } cases[] = {
        {"rows of text", {.inked = text, .distance_mm = 500}, true},
        {"columns of text", {[](i32 x, i32 y) { return text(y, x); }}, true},
        {"too far", {.inked = text, .distance_mm = 501}, false},
        {"text on two thirds", {[](i32 x, i32 y) { return text(x, y) && x < 26; }}, false},
        {"ink that no scan line meets", {[](i32 x, i32 y) { return x > 31 && y > 10; }}, false},
        {"faint ink", {.inked = text, .even_ink = sim::cell_of(140, 140, 140)}, false},
    };
    for (const auto& each : cases)
        EXPECT_EQ(is_seen_as(oq_zeq_scene_document, frame_of(each.page)), each.is_document)
            << each.what;

    // Rows 9 and 34 are not multiples of 4, so the spots fall on blank paper. A level of 120
    // spoils the page and 121 does not, but just where a sample lands: at (12, 9) even 120 goes
    // unseen.
    const auto is_document_with_spot = [](i32 x, i32 y, u8 level) {
        sim::frame shot = frame_of({text});
        shot.exposures[0].rgbs(x, y) = sim::cell_of(level, level, level);
        return is_seen_as(oq_zeq_scene_document, shot);
    };
    EXPECT_TRUE(is_document_with_spot(33, 9, 121));
    EXPECT_FALSE(is_document_with_spot(33, 9, 120));
    EXPECT_FALSE(is_document_with_spot(12, 34, 120));
    EXPECT_TRUE(is_document_with_spot(12, 9, 120)) << "between the samples";
}

TEST(Document, YieldsToABarcodeAndNeedsAStillFrameWithoutFaces) {
    constexpr u32 both = oq_zeq_scene_document | oq_zeq_scene_barcode;
    const sim::frame label = frame_of({[](i32 x, i32 y) { return in_box(x, y, 8, 8, 33, 18); }});
    // On its own the label passes for a document, so with both scenes enabled it is their order
    // that makes it a barcode.
    EXPECT_TRUE(is_seen_as(oq_zeq_scene_document, label));
    EXPECT_EQ(steady_scene(label, both), oq_zeq_scene_barcode);

    sim::frame page = frame_of({text});
    EXPECT_EQ(steady_scene(page, both), oq_zeq_scene_document);

    dsd_rig shaken(both);
    // The colours stay the same and the response alone alternates, 9000 against 4000. That motion
    // withholds the document although the text is there throughout.
    const sim::frame blurred = frame_of({.inked = text, .inked_response = 4000});
    for (int frame = 0; frame < 12; ++frame)
        EXPECT_EQ(shaken.show(frame % 2 == 0 ? page : blurred), oq_zeq_scene_none);

    // One face rules a document out, even with a size of 0.
    page.faces.resize(1);
    EXPECT_EQ(steady_scene(page, both), oq_zeq_scene_none);
}

TEST(Document, IsTheOnlyLossWithoutMemoryForTheWorkPlanes) {
    dsd_rig rig(all_scenes);
    oq_zeq_handle& handle = *rig.lib.handle();
    dsd_deinit(handle.dsd);
    // The first allocation, for the state, succeeds and the next, for the work planes, is refused.
    // The detector must still be created and lose documents alone, so low light goes on working.
    fail_allocation_after(1);
    handle.dsd = dsd_init(handle.fsa);
    ASSERT_TRUE(end_allocation_failure());
    EXPECT_EQ(rig.show(frame_of({text}), 8), oq_zeq_scene_none);
    EXPECT_EQ(rig.show(grey_frame(50), 8), oq_zeq_scene_low_light);
}

}  // namespace
}  // namespace zeq::test
