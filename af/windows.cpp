/*
 * Decides which part of the image the autofocus measures and turns it into a layout of blocks of
 * grid cells. update_focus_window settles the focus window from the caller's request or a face;
 * update_woi_layout then sizes and places the blocks, from which calculate_af_statistics fills the
 * windows. area.focus_window_changed links the two steps: setting a window raises it, and a
 * finished layout clears it. Windows are held in image coordinates until the layout converts them
 * to cells.
 */
#include "af/windows.h"

#include "af/learning/learning.h"
#include "fsa/light.h"
#include "util/maker_note.h"

namespace zeq {
namespace {

constexpr i32 image_extent = oq_coordinate_extent;
constexpr oq_zeq_focus_window default_focus_window{image_extent / 4, image_extent / 4,
                                                   image_extent / 2, image_extent / 2};

// The edges are fractions of the grid.
void add_area_notes(const af_state& af, float left, float top, float right, float bottom) {
    add_note(af.mkn, note::af_area_left, left);
    add_note(af.mkn, note::af_area_top, top);
    add_note(af.mkn, note::af_area_right, right);
    add_note(af.mkn, note::af_area_bottom, bottom);
}

// Clearing both flags lets a face take over in the same update in which the caller's window ends.
void set_default_woi_coordinates(af_state& af) {
    af.area.focus_window = default_focus_window;
    af.area.user_window_active = false;
    af.area.face_window_active = false;
    af.area.focus_window_changed = true;
    add_area_notes(af, 0, 0, 0, 0);
}

void save_focus_window_coordinates(af_state& af) {
    af.area.saved_focus_window = af.area.focus_window;
}

void follow_caller_window(af_state& af, const oq_zeq_focus_window* window) {
    if (af.request.focus_metering_mode != oq_zeq_af_metering_mode_window) {
        // A face window is left alone here, since follow_face ends it itself once there are no
        // faces.
        if (af.area.user_window_active) set_default_woi_coordinates(af);
        return;
    }
    // An empty window brings back the default on each call, and so a new layout each time.
    if (window == nullptr || window->width == 0 || window->height == 0) {
        set_default_woi_coordinates(af);
        return;
    }
    // Set before the movement is tested: a window that has barely moved still counts as the
    // caller's and keeps follow_face out.
    af.area.user_window_active = true;
    if (!check_focus_coordinates_update(*window, af)) return;
    af.area.focus_window = *window;
    af.area.focus_window_changed = true;
    save_focus_window_coordinates(af);
    af_reinit(af);
}

// Unlike the caller's window, a face neither restarts the focus nor disturbs a search.
void follow_face(af_state& af, std::span<const oq_zeq_face> faces) {
    if (faces.empty()) {
        if (af.area.face_window_active) set_default_woi_coordinates(af);
        return;
    }
    if (af.area.user_window_active) return;
    // Set even if the window is not taken up below, so that losing the face later restores the
    // default.
    af.area.face_window_active = true;
    const oq_zeq_face& face = faces.front();
    const oq_zeq_focus_window window{face.left, face.top, wrapping_sub(face.right, face.left),
                                     wrapping_sub(face.bottom, face.top)};
    // Nothing is stored during a search, so the face is compared afresh on the next call and can
    // be taken up once the search has ended.
    if (is_searching(af) || !check_focus_coordinates_update(window, af)) return;
    af.area.focus_window = window;
    af.area.focus_window_changed = true;
}

// ---- Layout

// Where the grid is fine enough the windows overlap: by half, or in video by three quarters.
void choose_columns(const af_state& af, woi_layout& layout) {
    constexpr i32 coarse_grid_width = 20;
    const i32 width = layout.grid_width;
    const i32 windows = af.grid.woi_grid_width;
    // A 4:3 grid gives 1.33 and is narrow, a 16:9 one gives 1.78 and is not. add_band tests the
    // same pair of conditions to decide how many windows share a block, so both places must change
    // together.
    layout.narrow_grid = to_float(width) / to_float(layout.grid_height) < 1.5f;
    if (is_video(af) && !layout.narrow_grid) {
        // Step 4 needs windows + 3 columns of at least one cell: with 5 windows a grid 8 cells
        // wide has room, and one of 7 falls back to 1.
        layout.woi_column_step = width < windows + 3 ? 1 : 4;
    } else {
        const bool too_coarse = width <= windows || (width % 2 == 1 && width <= coarse_grid_width);
        layout.woi_column_step = too_coarse ? 1 : 2;
    }
    // At step 2 or 4 a window spans that many blocks and starts one block after its neighbour. 5
    // windows at step 4 take 8 columns, the last window covering blocks 4 to 7.
    layout.woi_columns = windows + layout.woi_column_step - 1;
    layout.woi_rows = af.grid.woi_grid_height;
}

i32 nearest_block_size(float cells) {
    // At least one cell, so that a block cannot round away to nothing.
    return std::max(1, round_to<i32>(double{cells}));
}

i32 cells_per_block(i32 cells, i32 blocks) {
    // Rounding up can make the blocks exceed the cells: 11 cells in 4 blocks give 3 each, 12 in
    // all. first_cell and the summing cope with the excess.
    return nearest_block_size(to_float(cells) / to_float(blocks));
}

bool lies_in_image(const oq_zeq_focus_window& window) {
    const auto fits = [](i64 start, i64 size) {
        // Either end may be the lower one, as a size can be negative; the 64-bit sums keep large
        // coordinates from overflowing.
        return std::min(start, start + size) >= 0 && std::max(start, start + size) <= image_extent;
    };
    return fits(window.left, window.width) && fits(window.top, window.height);
}

// A small window is widened to have enough contrast in it, and more so in the dark.
void size_blocks_for_window(woi_layout& layout, const oq_zeq_focus_window& window,
                            const fsa_frame& frame) {
    constexpr i32 large_window = 2720;  // a third of the image
    constexpr i32 dark_lux = 48;
    const i32 width = layout.grid_width;
    const i32 height = layout.grid_height;
    const i32 columns = layout.woi_columns;
    const i32 rows = layout.woi_rows;
    const i32 own_height = cells_per_block(height * window.height / image_extent, rows);
    if (window.width >= large_window) {
        layout.woi_cell_width = cells_per_block(width * window.width / image_extent, columns);
        layout.woi_cell_height = own_height;
    } else if (fsa_filtered_lux_level_estimate(&frame) < dark_lux) {
        // In the dark the columns share about half the grid's width and the rows a quarter of its
        // height: 32 cells and 4 rows give 16 / 8 = 2 cells per block.
        layout.woi_cell_width = cells_per_block(width, 2 * columns);
        layout.woi_cell_height = cells_per_block(height / 2, 2 * rows);
    } else {
        // Otherwise the columns share a third of the width, rounded down, and the rows three
        // tenths of the height unless the window is itself tall.
        layout.woi_cell_width = std::max(1, width / (3 * columns));
        layout.woi_cell_height =
            window.height < large_window ? cells_per_block(3 * height, 10 * rows) : own_height;
    }
}

// Rounded down where the nearest size would not fit.
i32 default_block_size(i32 cells, i32 percent, i32 blocks) {
    const float exact = to_float(cells * percent) * (1 / to_float(100 * blocks));
    const i32 nearest = nearest_block_size(exact);
    // 17 cells at 100 percent in 6 blocks are 2.83 each; 3 would need 18 cells, so 2 is used.
    return nearest * blocks <= cells ? nearest : std::max(1, trunc_to<i32>(exact));
}

// Centres `length` cells on the window, and moves them back inside the grid as far as they fit.
i32 first_cell(i32 cells, i32 length, i32 window_start, i32 window_size) {
    const i32 centre = cells * (window_start + window_size / 2) / image_extent;
    // With 40 cells and a length of 12, a centre at 38 starts at 28 and one at 3 starts at 0. A
    // length beyond the grid also starts at 0 and runs past the end.
    return std::max(0, centre + length / 2 >= cells ? cells - length : centre - length / 2);
}

void set_focus_woi_parameters(af_state& af, const fsa_frame& frame,
                              const af_grid_geometry& geometry) {
    woi_layout& layout = af.layout;
    const oq_zeq_focus_window& window = af.area.focus_window;
    // The grid's size is stored first because choose_columns reads it; the block sizes then depend
    // on the columns and rows chosen there.
    const i32 width = layout.grid_width = geometry.width;
    const i32 height = layout.grid_height = geometry.height;
    choose_columns(af, layout);
    if ((af.area.face_window_active || af.area.user_window_active) && lies_in_image(window)) {
        size_blocks_for_window(layout, window, frame);
    } else {
        layout.woi_cell_width =
            default_block_size(width, af.grid.woi_width_percent, layout.woi_columns);
        layout.woi_cell_height =
            default_block_size(height, af.grid.woi_height_percent, layout.woi_rows);
        // `window` refers to af.area.focus_window, so this also changes the centre that first_cell
        // uses below. An active window reaching outside the image is dropped here too.
        set_default_woi_coordinates(af);
    }

    const i32 across = layout.woi_cell_width * layout.woi_columns;
    const i32 down = layout.woi_cell_height * layout.woi_rows;
    const i32 left = layout.woi_first_column = first_cell(width, across, window.left, window.width);
    const i32 top = layout.woi_first_row = first_cell(height, down, window.top, window.height);
    add_area_notes(af, to_float(left) / to_float(width), to_float(top) / to_float(height),
                   to_float(left + across) / to_float(width),
                   to_float(top + down) / to_float(height));
    add_note(
        af.mkn, note::af_grid_geometry,
        std::array{geometry.width, geometry.height, geometry.block_width, geometry.block_height});
}

}  // namespace

bool check_focus_coordinates_update(const oq_zeq_focus_window& window, const af_state& af) {
    constexpr i64 tolerance_percent = 3;  // of the image, for both edges of one axis together
    const auto moved = [](i64 start, i64 size, i64 old_start, i64 old_size) {
        const i64 shift =
            std::abs(start - old_start) + std::abs(start + size - old_start - old_size);
        // A plain shift moves both edges and counts twice, so it must exceed 1.5 percent of the
        // image, while moving a single edge must exceed 3.
        return 100 * shift > tolerance_percent * image_extent;
    };
    const oq_zeq_focus_window& saved = af.area.saved_focus_window;
    return moved(window.left, window.width, saved.left, saved.width) ||
           moved(window.top, window.height, saved.top, saved.height);
}

void update_focus_window(af_state& af, const fsa_frame& frame,
                         const oq_zeq_focus_window* requested) {
    // The caller comes first, because follow_face gives way to an active user window.
    follow_caller_window(af, requested);
    follow_face(af, frame.faces);
    if (af.area.focus_window_changed) save_focus_window_coordinates(af);
}

void update_woi_layout(af_state& af, const fsa_frame& frame) {
    const oq_zeq_af_filter_grid& grid = *fsa_exposure(&frame).af_grid;
    const bool grid_changed = frame.grid_size_changed || grid.width != af.layout.grid_width ||
                              grid.height != af.layout.grid_height;
    if (!grid_changed && !af.area.focus_window_changed && !af.area.woi_setup_pending) return;

    const af_grid_geometry geometry{grid.width, grid.height, grid.block_width, grid.block_height};
    set_focus_woi_parameters(af, frame, geometry);
    af.area.woi_setup_pending = false;
    // Cleared after the layout, which raises the flag again when it falls back to the default
    // window; cleared earlier, it would force another layout on the next frame.
    af.area.focus_window_changed = false;
    select_resolution(af, geometry);
}

}  // namespace zeq
