// The stored form of what has been learnt: two blocks, each described once for reading and writing.
//
// A block is a head followed by arrays, each padded to a multiple of eight bytes. The heads have
// 32-bit slots that carry nothing; they are written as zeros and not read.
#include "af/af.h"
#include "af/learning/learning.h"
#include "base/bytes.h"

namespace zeq {
namespace {

// Both exported blocks carry this tag, and a restore takes only an exact match. The size check
// cannot stand in for it, since two layouts whose fields merely trade places are equally long.
constexpr u32 layout_tag = 0x140827;
constexpr size_t unused_slot = 4;
constexpr size_t array_alignment = 8;

// One entry per hundred lens positions, but at least five. 1024 positions give 10 entries; 300
// would give 3 and are raised to 5.
u16 list_capacity(u32 position_count) {
    constexpr u16 min_capacity = 5;
    return std::max(min_capacity, trunc_to<u16>(to_float(position_count) * 0.01f));
}

size_t padded(size_t bytes) {
    return round_up(bytes, array_alignment);
}

// The sum must equal what transfer_block moves for calibration_data. The fixed part is a head of
// 80 bytes, 16 for the two pairs of totals and 4288 for the mode columns, which cover all 16 slots
// whether registered or not. With 1024 positions the block takes 39200 bytes.
size_t calibration_data_size(size_t position_count) {
    constexpr size_t fixed_part = 4384;
    return padded(calibration_ring_depth * position_count) + padded(sizeof(u16) * position_count) +
           3 * padded(sizeof(u32) * position_count) + fixed_part;
}

// The lists of both classes at one end lie back to back and are padded once, hence the class count
// inside padded(). Of the fixed part, the other range_end columns take 128 bytes and the mode
// columns 224, which leaves 144 for the head.
size_t calibration_parameters_size(size_t capacity) {
    constexpr size_t fixed_part = 496;
    return 2 * padded(fv_change.size() * sizeof(u16) * capacity) + fixed_part;
}

// ---- Reading and writing alike

template <stored_number Number>
void transfer(byte_reader& reader, Number& value) {
    read_fields(reader, value);
}

// The cursor's type picks the direction, so one transfer_block serves for both reading and writing
// and the two cannot drift apart. The price is that records are passed as non-const even when they
// are only written out.
template <stored_number Number>
void transfer(byte_writer& writer, Number& value) {
    write_fields(writer, value);
}

void skip(byte_reader& reader, size_t count) {
    reader.take(count);
}

void skip(byte_writer& writer, size_t count) {
    write_zeros(writer, count);
}

// Nested arrays and spans come down to single numbers here. The length is that of the destination,
// not something found in the block, so spans must have been carved before a read.
template <class Cursor, std::ranges::range Values>
void transfer(Cursor& cursor, Values& values) {
    for (auto& value : values) transfer(cursor, value);
}

// Each geometry takes 16 bytes, of which the last two slots carry nothing.
template <class Cursor>
void transfer(Cursor& cursor, af_grid_geometry& geometry) {
    for (u16* value :
         {&geometry.width, &geometry.height, &geometry.block_width, &geometry.block_height}) {
        transfer(cursor, *value);
    }
    skip(cursor, 2 * unused_slot);
}

// One array: the field that `path` leads to, of every record.
template <class Cursor, class Records, class... Member>
void transfer_column(Cursor& cursor, Records& records, Member... path) {
    // The fold applies the member pointers from left to right: ratio_histogram followed by bins
    // reads (record.*ratio_histogram).*bins. The padding below is worked out from the cursor's
    // position, so it fits the array only because each column starts at a multiple of eight.
    for (auto& record : records) transfer(cursor, (record.*....*path));
    skip(cursor, padded(cursor.position) - cursor.position);
}

// ---- The two layouts

template <class Cursor>
void transfer_block(Cursor& cursor, calibration_data& data) {
    // The order and width of these calls are the stored format. Moving, adding or resizing a field
    // alters what existing blocks mean, so it calls for another layout_tag and, if the length
    // changes, another fixed_part.
    final_positions& finals = data.finals;
    skip(cursor, unused_slot);
    transfer(cursor, finals.flp_weight_sum);
    transfer(cursor, finals.flp_weighted_sum);
    skip(cursor, 9 * unused_slot);
    transfer(cursor, finals.flp_count);
    skip(cursor, 3 * unused_slot);
    for (u16* value : {&finals.flp_min, &finals.flp_max, &finals.flp_infinity_estimate,
                       &data.calibration_infinity_position, &data.resolution_count}) {
        transfer(cursor, *value);
    }
    // Brings the head from 74 to 80 bytes, so that the first column starts aligned.
    skip(cursor, sizeof(u16) + unused_slot);

    transfer_column(cursor, data.positions, &position_calibration::calibration_fv_change_ring);
    transfer_column(cursor, data.positions, &position_calibration::calibration_sample_count);
    transfer_column(cursor, data.positions, &position_calibration::calibration_fv_change);
    transfer_column(cursor, data.positions, &position_calibration::calibration_fv_change_sum);
    transfer_column(cursor, data.positions, &position_calibration::flp_histogram);
    transfer(cursor, data.calibration_total_low);
    transfer(cursor, data.calibration_total_high);

    auto& modes = data.resolution_list;
    transfer_column(cursor, modes, &resolution_data::ratio_histogram, &learning_histogram::bins);
    transfer_column(cursor, modes, &resolution_data::ratio_histogram, &learning_histogram::count);
    transfer_column(cursor, modes, &resolution_data::geometry);
    transfer_column(cursor, modes, &resolution_data::ratio_histogram, &learning_histogram::min_bin);
    transfer_column(cursor, modes, &resolution_data::fv_histogram, &learning_histogram::bins);
    transfer_column(cursor, modes, &resolution_data::fv_histogram, &learning_histogram::count);
    transfer_column(cursor, modes, &resolution_data::fv_histogram, &learning_histogram::min_bin);
}

template <class Cursor>
void transfer_block(Cursor& cursor, calibration_parameters& parameters,
                    lens_position_table& table) {
    for (const auto field : lens_position_fields) transfer(cursor, table.*field);
    // The flag travels as a whole byte. On reading, anything but zero counts as true; on writing,
    // the assignment back leaves the table as it was.
    u8 range_inverted = table.range_inverted;
    transfer(cursor, range_inverted);
    table.range_inverted = range_inverted != 0;
    skip(cursor, 3 + 7 * unused_slot);
    transfer(cursor, parameters.low_percentile_need);
    transfer(cursor, parameters.high_percentile_need);
    skip(cursor, 15 * unused_slot);
    transfer(cursor, parameters.calibration_list_capacity);
    skip(cursor, sizeof(u16));

    const std::array sides{&parameters.low, &parameters.high};
    // The end positions of both sides precede the lists of either, and list_samples follows both.
    // Merging these loops would change the layout.
    for (auto* ends : sides) {
        transfer_column(cursor, *ends, &range_end::end_position);
        transfer_column(cursor, *ends, &range_end::end_scan_stop);
    }
    for (auto* ends : sides) {
        transfer_column(cursor, *ends, &range_end::list);
        transfer_column(cursor, *ends, &range_end::inner_bound);
        transfer_column(cursor, *ends, &range_end::inner_bound_index);
        transfer_column(cursor, *ends, &range_end::list_count);
        transfer_column(cursor, *ends, &range_end::list_mean);
        transfer_column(cursor, *ends, &range_end::scan_start);
    }
    for (auto* ends : sides) transfer_column(cursor, *ends, &range_end::list_samples);

    auto& modes = parameters.resolutions;
    transfer_column(cursor, modes, &resolution_parameters::learned_min_contrast);
    transfer_column(cursor, modes, &resolution_parameters::fv_histogram_unit);
    transfer_column(cursor, modes, &resolution_parameters::learned_filter_ratio);
    transfer_column(cursor, modes, &resolution_parameters::woi_cell_count);
}

// Fills the records in place before anything is judged, so callers compare the block's size first
// and call is_sound afterwards.
template <class... Records>
void read_block(std::span<const u8> block, Records&... records) {
    byte_reader reader{block};
    transfer_block(reader, records...);
}

// The result is a view of the given memory, so the next export to the same block overwrites what
// an earlier caller still holds.
template <class... Records>
std::span<const u8> write_block(std::span<u8> block, Records&... records) {
    byte_writer writer{block};
    transfer_block(writer, records...);
    return block;
}

// ---- Whatever later serves as an index or enters a running sum is checked

bool is_sound(const learning_histogram& histogram) {
    // min_bin is where the percentile scan starts indexing. The value one past the end is accepted
    // only with no entries, because learn_resolution skips the scan then and the first add_entry
    // lowers it. An unregistered, all-zero slot passes too.
    return histogram.min_bin < learning_histogram::bin_count ||
           (histogram.min_bin == learning_histogram::bin_count && histogram.count == 0);
}

// A NaN or an infinity in the weighted sums would survive every later addition, and
// resolution_count bounds the search through the mode list.
bool is_sound(const calibration_data& data) {
    const auto has_sound_histograms = [](const resolution_data& mode) {
        return is_sound(mode.ratio_histogram) && is_sound(mode.fv_histogram);
    };
    return data.resolution_count <= max_resolutions && std::isfinite(data.finals.flp_weight_sum) &&
           std::isfinite(data.finals.flp_weighted_sum) &&
           std::ranges::all_of(data.resolution_list, has_sound_histograms);
}

// Block size alone does not settle the list capacity: 5 and 6 entries both pad to 24 bytes per
// side, so the stored capacity is compared as well. list_count has to be tested before entries()
// takes that many elements. The entries are held against the carved position count, so this works
// even if the data block was refused.
bool is_sound(const calibration_parameters& parameters, const calibration_data& data) {
    const auto is_sound_end = [&](const range_end& end) {
        return parameters.calibration_list_capacity == end.list.size() &&
               end.list_count <= end.list.size() && end.inner_bound_index < end.list.size() &&
               std::ranges::all_of(end.entries(), [&](u16 entry) { return data.covers(entry); });
    };
    const auto has_finite_ratio = [](const resolution_parameters& mode) {
        return std::isfinite(mode.learned_filter_ratio);
    };
    return std::ranges::all_of(parameters.low, is_sound_end) &&
           std::ranges::all_of(parameters.high, is_sound_end) &&
           std::ranges::all_of(parameters.resolutions, has_finite_ratio);
}

// Until a list has an entry, its low end lies above every lens position.
void init_calibration_parameters(calibration_parameters& parameters) {
    constexpr u16 unset_position = 0x7F7F;
    constexpr u32 unset_mean = 0x01010101;
    for (range_end& high : parameters.high) high.inner_bound = unset_position;
    for (range_end& low : parameters.low) {
        low.scan_start = unset_position;
        low.list_mean = unset_mean;
    }
    // The four lists are carved with one capacity, so any of them can supply the value that
    // is_sound compares on a later restore.
    parameters.calibration_list_capacity = wrap_to<u16>(parameters.low.front().list.size());
}

}  // namespace

// Has to run before either restore: the restores compare stored sizes with the blocks carved here
// and read into these spans.
void carve_learning(af_learning& learning, block_carver& block, u32 position_count) {
    const u16 capacity = list_capacity(position_count);
    learning.data.positions = block.take<position_calibration>(position_count);
    for (range_end& end : learning.parameters.low) end.list = block.take<u16>(capacity);
    for (range_end& end : learning.parameters.high) end.list = block.take<u16>(capacity);
    learning.block_1 = block.take<u8>(calibration_data_size(position_count));
    learning.block_2 = block.take<u8>(calibration_parameters_size(capacity));
}

// The exact size also ties a block to its position count, since each further position lengthens
// it. What was read is judged as a whole, and one unsound field discards everything.
bool restore_calibration_data(af_learning& learning, const zeqd_af_part& stored) {
    if (stored.tag_1 != layout_tag || stored.block_1.size() != learning.block_1.size())
        return false;
    read_block(stored.block_1, learning.data);
    if (is_sound(learning.data)) return true;
    read_block(learning.block_1, learning.data);  // all zero, since nothing has been exported yet
    return false;
}

lens_position_table restore_calibration_parameters(af_learning& learning,
                                                   const zeqd_af_part& stored) {
    lens_position_table table;
    if (stored.tag_2 == layout_tag && stored.block_2.size() == learning.block_2.size()) {
        read_block(stored.block_2, learning.parameters, table);
        if (is_sound(learning.parameters, learning.data)) return table;
        read_block(learning.block_2, learning.parameters, table);  // all zero, as above
    }
    // Reached with parameters that are zero in both cases, refused or reset. The modes keep a zero
    // woi_cell_count, which makes select_resolution give them their starting values.
    init_calibration_parameters(learning.parameters);
    return table;
}

// The returned spans point into the learning state's own blocks. After the first export those are
// no longer zero, so a restore that fell back on them would bring back exported values.
zeqd_af_part af_get_zeqd_data(af_state& af) {
    af_learning& learning = af.learning;
    return {layout_tag, layout_tag, write_block(learning.block_1, learning.data),
            write_block(learning.block_2, learning.parameters, af.lens_positions)};
}

}  // namespace zeq
