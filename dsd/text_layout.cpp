// Text: three lines drawn across the writing cross about equally many strokes, and the paper
// between the strokes is evenly bright.
#include <algorithm>
#include <cstdlib>

#include "dsd/print.h"

namespace zeq {
namespace {

// A mask read along its rows, or along its columns.
struct mask_lines {
    mask_view mask;
    bool are_rows;

    [[nodiscard]] i32 count() const { return are_rows ? mask.height : mask.width; }
    [[nodiscard]] i32 length() const { return are_rows ? mask.width : mask.height; }
    [[nodiscard]] u8 at(i32 line, i32 position) const {
        return are_rows ? mask(position, line) : mask(line, position);
    }
};

// Within the middle half of the mask each way: the share of set cells in the fullest line.
float fullest_share(const mask_lines& lines) {
    const i32 first_line = lines.count() / 4;
    const i32 start = lines.length() / 4;
    i32 fullest = 0;
    for (i32 line = first_line; line < 3 * first_line; ++line) {
        i32 set_cells = 0;
        for (i32 position = start; position < 3 * start; ++position)
            set_cells += lines.at(line, position);
        fullest = std::max(fullest, set_cells);
    }
    return to_float(fullest) / to_float(2 * start);
}

// The writing runs the way of the fuller lines.
mask_lines lines_across_writing(mask_view sharp) {
    const mask_lines rows{sharp, true};
    const mask_lines columns{sharp, false};
    return fullest_share(rows) < fullest_share(columns) ? rows : columns;
}

i32 count_transitions(const mask_lines& lines, i32 line) {
    constexpr i32 leading_margin = 4;
    constexpr i32 trailing_margin = 5;
    i32 transitions = 0;
    for (i32 position = leading_margin; position + 1 < lines.length() - trailing_margin; ++position)
        transitions += lines.at(line, position) != lines.at(line, position + 1) ? 1 : 0;
    return transitions;
}

bool has_regular_lines(mask_view sharp) {
    constexpr float tolerance = 0.35f;  // of the length
    const mask_lines lines = lines_across_writing(sharp);
    const auto are_alike = [&](i32 some, i32 others) {
        return to_float(std::abs(some - others)) < tolerance * to_float(lines.length());
    };
    const i32 quarter = lines.count() / 4;
    const i32 first = count_transitions(lines, quarter);
    const i32 middle = count_transitions(lines, 2 * quarter);
    const i32 last = count_transitions(lines, 3 * quarter);
    return are_alike(first, middle) && are_alike(middle, last) && first + middle + last != 0;
}

// Samples a frame and a cross: three rows and three columns. Without any blank cell among them
// there is no paper.
bool has_even_paper(grid_view<const u8> response, grid_view<const oq_zeq_rgbs_cell> cells) {
    constexpr i32 margin = 5;
    constexpr u8 blank_below = 10;
    constexpr i32 even_below = 40;

    const i32 right = response.width - 1 - margin;
    const i32 bottom = response.height - 1 - margin;
    u8 darkest = std::numeric_limits<u8>::max();
    u8 brightest = 0;
    for (i32 y = margin; y <= bottom; ++y) {
        const bool is_whole_row = y == margin || y == response.height / 2 || y == bottom;
        const i32 step = is_whole_row ? 1 : (right - margin) / 2;
        for (i32 x = margin; x <= right; x += step) {
            if (response(x, y) >= blank_below) continue;
            const u8 brightness = rgbs_luminance(cells(x, y));
            darkest = std::min(darkest, brightness);
            brightest = std::max(brightest, brightness);
        }
    }
    return std::abs(brightest - darkest) < even_below;
}

}  // namespace

bool analyze_af_filter_response_doc(grid_view<const u8> response, mask_view sharp,
                                    grid_view<const oq_zeq_rgbs_cell> cells) {
    return has_regular_lines(sharp) && has_even_paper(response, cells);
}

}  // namespace zeq
