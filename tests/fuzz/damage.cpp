/*
 * Puts free values into a simulated frame, one kind of harm per call. What the frame can hold is
 * changed in place. The rest, such as list lengths that differ from the real ones, a negative face
 * count or withheld pointers, is noted in `frame_extras`. `damaged_view` then builds the
 * statistics from the frame and patches the lists, counts and block sizes from the extras, while
 * the withheld pointers are left for the loan.
 */
#include "tests/fuzz/damage.h"

#include "base/lsc_tables.h"

namespace fuzz {
namespace {

// Used as an exclusive bound, so a list can be up to two entries longer than
// `oq_zeq_max_exposures`.
constexpr size_t max_list_length = oq_zeq_max_exposures + 3;
constexpr size_t max_grid_side = 41;

template <class Cell>
void reshape(choices& input, sim::grid<Cell>& grid) {
    if (input.below(4) == 0) {
        // Swapping the sides keeps their product, so the cells stay as they are and are merely cut
        // into rows of another length.
        std::swap(grid.width, grid.height);
        return;
    }
    grid.width = zeq::wrap_to<u16>(input.below(max_grid_side));
    grid.height = zeq::wrap_to<u16>(input.below(max_grid_side));
    // A side of 0 gives an empty grid. The cast widens the product before it is formed.
    resize_cyclically(grid.cells, size_t{grid.width} * grid.height);
}

// Calls `change(cell, bits)` on a share of the cells, which differ from frame to frame or not.
template <class Cell, class Change>
void sprinkle(choices& input, sim::grid<Cell>& grid, u64 frame_id, Change change) {
    // The low byte comes from the input, and the frame number may be added above it. Byte 5 in
    // frame 3 gives 5 + 768 = 773, and another seed in the next frame. Without the number the seed
    // is 5 in both, so the same cells are hit again.
    const u32 seed = input.raw<u8>() + (input.flag() ? zeq::wrap_to<u32>(frame_id) << 8 : 0);
    // From 1 to 8, where 1 hits every cell.
    const u32 one_in = 1 + input.below(8);
    u32 index = 0;
    for (Cell& cell : grid.cells) {
        const u32 bits = sim::random_bits(seed, index++);
        // The choice rests on a second draw made from `bits`. Testing `bits` itself would tie the
        // value to the choice: with `one_in` at 4, the chosen cells would just get multiples of 4.
        if (sim::random_bits(bits, 0) % one_in == 0) change(cell, bits);
    }
}

void damage_cells(choices& input, sim::grid<oq_zeq_rgbs_cell>& grid, u64 frame_id) {
    const auto set_channel = [&](oq_zeq_rgbs_cell& cell) {
        input.vary_one(cell.avg_gr, cell.avg_r, cell.avg_b, cell.avg_gb, cell.saturation);
    };
    const auto paint = [&] {
        const auto level = [&] { return input.among<u8>({0, 1, 255, input.raw<u8>()}); };
        // Red and green are drawn in statements of their own. As arguments of one call they could
        // be drawn in either order, and the same input could then give different colors.
        const u8 red = level();
        const u8 green = level();
        const oq_zeq_rgbs_cell color = sim::cell_of(red, green, level());
        sprinkle(input, grid, frame_id, [&](oq_zeq_rgbs_cell& cell, u32) { cell = color; });
    };
    const auto scramble = [](oq_zeq_rgbs_cell& cell, u32 bits) {
        // Overwrites the first four bytes of the cell, across field borders. Bytes beyond those
        // keep their value.
        std::memcpy(&cell, &bits, sizeof(bits));
    };
    input.one_of([&] { reshape(input, grid); }, [&] { input.change_some(grid.cells, set_channel); },
                 paint, [&] { sprinkle(input, grid, frame_id, scramble); });
}

void damage_responses(choices& input, sim::exposure_statistics& grids, u64 frame_id) {
    sim::grid<i32>& plane = input.flag() ? grids.response_1 : grids.response_2;
    const u32 shift = input.below(32);
    const auto scramble = [&](i32& response, u32 bits) {
        // The shift sets the size of the values: 0 keeps all 32 bits and so allows negative
        // responses, while 24 leaves 0 to 255.
        response = zeq::wrap_to<i32>(bits >> shift);
    };
    const auto scale = [&] {
        for (i32& response : plane.cells) {
            // Multiplies by two to the power of `shift - 16`: 20 gives 16 times the response, 16
            // leaves it alone and 12 divides it by 16. In 64 bits a shift of up to 31 cannot
            // overflow, and the result is capped on the way back.
            response = zeq::saturate_to<i32>((zeq::i64{response} << shift) >> 16);
        }
    };
    input.one_of([&] { reshape(input, grids.response_1); }, [&] { input.vary_some(plane.cells); },
                 [&] { sprinkle(input, plane, frame_id, scramble); }, scale);
    // The first response sets the number of cells. Reshaping it would otherwise leave the second
    // with too few or too many.
    resize_cyclically(grids.response_2.cells, grids.response_1.cells.size());
}

void damage_faces(choices& input, std::vector<oq_zeq_face>& faces) {
    // A frame without faces gets a plausible one first, so that there is something to vary.
    if (faces.empty()) {
        faces.push_back(
            {2000, 2000, 6000, 6500, {}, 3200, 3500, 4800, 3500, 0, 4000, 5500, 0, 1, {}});
    }
    const auto vary_face = [&](oq_zeq_face& face) {
        input.vary_one(face.left, face.top, face.right, face.bottom, face.left_eye_x,
                       face.left_eye_y, face.right_eye_x, face.right_eye_y, face.mouth_x,
                       face.mouth_y, face.landmarks_valid);
    };
    // Varying is listed twice to make it likelier than a new length, which may be 0.
    input.one_of([&] { resize_cyclically(faces, input.below(max_list_length)); },
                 [&] { input.change_some(faces, vary_face); },
                 [&] { input.change_some(faces, vary_face); });
}

void damage(choices& input, sim::ae_settings& ae) {
    const auto vary_exposure = [&](sim::exposure_settings& exposure) {
        oq_zeq_sensor_exposure_parameters& codes = exposure.sensor;
        const auto vary_parameters = [&] { fuzz::damage(input, exposure.parameters); };
        // Listing a case more than once raises its share of the draws, here and in the choice at
        // the end of this function.
        input.one_of(
            vary_parameters, vary_parameters,
            [&] { input.vary_one(exposure.exposure_index, exposure.distance_from_convergence); },
            [&] {
                input.vary_one(codes.fine_integration_time, codes.coarse_integration_time,
                               codes.analog_gain_code, codes.digital_gain_code, codes.line_length,
                               codes.frame_length);
            });
    };
    const auto exposures = [&] { input.change_some(ae.exposures, vary_exposure); };
    const auto flashes = [&] {
        resize_cyclically(ae.flashes, input.below(4));
        input.change_some(ae.flashes, [&](oq_zeq_flash_parameters& flash) {
            flash.status = oq_zeq_flash_status{input.below(6)};
            input.vary(flash.power_percent);
        });
    };
    input.one_of(
        exposures, exposures, exposures, flashes, [&] { reshape(input, ae.weights); },
        [&] { input.vary_some(ae.weights.cells); },
        [&] { input.vary_one(ae.lux_level, ae.scene_hints, ae.flicker_reduction_mode); });
}

void damage(choices& input, sim::lsc_table_set& set) {
    oq_zeq_lsc_grid_info& grid = set.grid_info;
    const auto below = [&](size_t count) { return zeq::wrap_to<u16>(input.below(count)); };
    input.one_of([&] { input.vary_some(set.items); },
                 [&] { input.vary_one(grid.version, grid.mode); },
                 [&] { grid.table_count = below(8); }, [&] { grid.width = below(max_grid_side); },
                 [&] { grid.height = below(max_grid_side); });
    // Keeps the array as long as the grid says, but does not move the words. After a new width or
    // height, the tables past the first begin at other words, so old gains may be read as heads.
    resize_cyclically(set.items, grid.table_count * zeq::lsc_item_words(grid));
}

void damage(choices& input, sim::pa_settings& pa) {
    oq_zeq_color_gains& gains = pa.color_gains;
    // Absent tables or an absent matrix are created before they are damaged, so these cases have
    // an effect on a frame without them too.
    input.one_of(
        [&] { damage(input, pa.lsc ? *pa.lsc : pa.lsc.emplace()); },
        [&] { input.vary_some(pa.color_matrix ? *pa.color_matrix : pa.color_matrix.emplace()); },
        [&] { input.vary_one(gains.gr, gains.r, gains.b, gains.gb); },
        [&] { input.vary_one(pa.saturation_factor, pa.brightness_ratio, pa.black_level[0]); });
}

void add_histogram(choices& input, frame_extras& extras) {
    extras.bins.assign(input.among<size_t>({256, 256, 64, 1, 0, 257, input.raw<u8>()}), 100);
    input.vary_some(extras.bins);
    // Taken after `assign`, which may move the array. The histogram keeps this pointer for its
    // four channels, so `extras.bins` must not be resized later without building the histogram
    // anew.
    u32* const bins = extras.bins.data();
    const u32 count = sim::count_of<u32>(extras.bins);
    // The sum of the bins before they were varied, for example 25600 for 256 bins, so the counts
    // need not agree with the bins.
    const u32 total = 100 * count;
    oq_zeq_histogram& histogram = extras.histogram.emplace(
        oq_zeq_histogram{0, 0, 64, 48, count, bins, bins, bins, bins, nullptr, nullptr, total,
                         total, total, total, 0, 0});
    // The number of bins is not varied, because the loan copies that many from each channel's
    // pointer.
    input.vary_one(histogram.roi_width, histogram.r_count, histogram.g_count, histogram.b_count,
                   histogram.y_count, histogram.rgb_count, histogram.luma_count);
}

void damage(choices& input, frame_extras& extras) {
    const auto length = [&] { return input.below(max_list_length); };
    // Bits add up over several calls, so more than one pointer can be withheld. The shift reaches
    // 39, hence the 64-bit one.
    const auto withhold = [&] { extras.withheld |= u64{1} << input.below(40); };
    input.one_of(
        withhold, withhold, withhold, [&] { add_histogram(input, extras); },
        [&] { extras.rgbs_grid_count = length(); }, [&] { extras.af_grid_count = length(); },
        [&] { extras.exposure_count = length(); }, [&] { extras.histogram_count = length(); },
        [&] { input.vary_some(extras.af_block_size); },
        [&] {
            // Besides -1, the smallest value, whose negation does not fit the type.
            extras.negative_face_count = input.among({-1, std::numeric_limits<i32>::min()});
        });
}

// Makes a list of the statistics `wanted` long, where that is given.
template <class Pointer, class Item>
void relist(Pointer& list, u32& count, std::optional<u32> wanted, std::vector<Item>& storage) {
    // An empty list is left alone, as it has no entry that could be repeated.
    if (!wanted || count == 0) return;
    storage.assign(list, list + count);
    resize_cyclically(storage, *wanted);
    // Set after the resize, which may move the storage. The storage belongs to the view, so the
    // list stays valid as long as the view does.
    list = storage.data();
    count = *wanted;
}

}  // namespace

damaged_view::damaged_view(const sim::frame& shot, const frame_extras& extras) : view_(shot) {
    oq_zeq_frame_statistics& out = view_.statistics;
    relist(out.rgbs_grids, out.rgbs_grid_count, extras.rgbs_grid_count, rgbs_grids_);
    relist(out.af_grids, out.af_grid_count, extras.af_grid_count, af_grids_);
    relist(view_.ae.exposures, view_.ae.exposure_count, extras.exposure_count, exposures_);
    // Just the count is replaced. The faces themselves stay in place behind it.
    view_.faces.face_count = extras.negative_face_count.value_or(view_.faces.face_count);
    // Applies to undamaged frames as well, which then get the default of 200 by 200.
    for (oq_zeq_af_filter_grid& grid : view_.af_grids) {
        grid.block_width = extras.af_block_size[0];
        grid.block_height = extras.af_block_size[1];
    }
    if (!extras.histogram) return;
    // The entries all point at the one histogram inside `extras`, however many are asked for.
    histograms_.assign(extras.histogram_count, &*extras.histogram);
    out.histograms = histograms_.data();
    out.histogram_count = extras.histogram_count;
}

void damage(choices& input, oq_zeq_exposure_parameters& exposure) {
    input.vary_one(exposure.exposure_time_us, exposure.analog_gain, exposure.digital_gain,
                   exposure.aperture_fn, exposure.total_target_exposure, exposure.nd_filter_enabled,
                   exposure.iso);
}

void damage(choices& input, oq_zeq_af_results& focus) {
    input.vary_one(focus.status, focus.focus_distance_mm, focus.next_lens_position,
                   focus.lens_action, focus.use_af_assist_light, focus.final_lens_position_reached);
}

void damage(choices& input, oq_zeq_awb_results& white_balance) {
    input.vary_one(white_balance.accurate_r_per_g, white_balance.accurate_b_per_g,
                   white_balance.final_r_per_g, white_balance.final_b_per_g, white_balance.cct,
                   white_balance.distance_from_convergence);
}

void damage(choices& input, sim::frame& shot, frame_extras& extras) {
    const auto in_grids = [&](auto harm) {
        // `harm` is captured by value because the returned callable outlives this parameter. The
        // rest is captured by reference and lives until `one_of` has returned.
        return [&, harm] { input.change_some(shot.exposures, harm); };
    };
    const auto in_results = [&](auto& results) {
        // Results that the frame lacks are created first, so that there is a field to vary.
        return [&] { damage(input, results ? *results : results.emplace()); };
    };
    sim::settings& applied = shot.applied;
    input.one_of(
        in_grids([&](auto& grids) { damage_cells(input, grids.rgbs, shot.id); }),
        in_grids([&](auto& grids) { damage_responses(input, grids, shot.id); }),
        in_results(applied.ae), in_results(applied.af), in_results(applied.awb),
        in_results(applied.pa), [&] { damage_faces(input, shot.faces); },
        [&] { damage(input, extras); },
        [&] {
            input.vary_one(shot.id, shot.timestamp_us, shot.orientation, shot.lens.position,
                           shot.lens.move_timestamp_us);
        });
}

}  // namespace fuzz
