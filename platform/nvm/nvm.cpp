#include <oq_nvm.h>

#include <array>

#include "base/block.h"
#include "base/bytes.h"
#include "base/lsc_tables.h"

using namespace zeq;

namespace {

constexpr u8 largest_one_byte_exponent = 8;

struct stored_header {
    u32 tag = 0;
    u8 flags = 0;
    std::array<i16, 2> far{};
    std::array<i16, 2> near{};
    i16 start = 0;
    i16 end = 0;
    oq_nvm_data counts{};
};

struct parsed_memory {
    oq_nvm_data data{};  // first, so that it is the address of the block
    stored_header header;
    std::span<oq_nvm_light_source> light_sources;
    std::span<oq_nvm_lsc> grids;
    std::span<u16> samples;
};

stored_header read_header(byte_reader& reader) {
    stored_header header;
    oq_nvm_data& counts = header.counts;
    read_fields(reader, header.tag, counts.focus_selector, counts.actuator_bits, header.flags,
                counts.light_source_count, counts.lsc_count, counts.lsc_width, counts.lsc_height);
    reader.take(1);
    read_array(reader, std::span(header.far));
    read_array(reader, std::span(header.near));
    read_fields(reader, header.start, header.end);
    return header;
}

void link_record(parsed_memory& memory) {
    const stored_header& header = memory.header;
    oq_nvm_data& data = memory.data;
    data = header.counts;
    if ((header.flags & oq_nvm_has_far_and_near) != 0) {
        data.far = header.far.data();
        data.near = header.near.data();
    }
    if ((header.flags & oq_nvm_has_start) != 0) data.start = &header.start;
    if ((header.flags & oq_nvm_has_end) != 0) data.end = &header.end;
    if (!memory.light_sources.empty()) data.light_sources = memory.light_sources.data();
    if (!memory.grids.empty()) data.lsc = memory.grids.data();
}

void read_ratio_grids(byte_reader& reader, parsed_memory& memory) {
    const size_t plane_size = size_t{memory.data.lsc_width} * memory.data.lsc_height;
    std::span<u16> unused = memory.samples;
    for (oq_nvm_lsc& grid : memory.grids) {
        read_fields(reader, grid.scale_exponent);
        const bool one_byte = grid.scale_exponent <= largest_one_byte_exponent;
        for (const u16*& plane : grid.planes) {
            for (u16& sample : unused.first(plane_size)) {
                sample = one_byte ? read_value<u8>(reader) : read_value<u16>(reader);
            }
            plane = unused.data();
            unused = unused.subspan(plane_size);
        }
    }
}

}  // namespace

oq_status oq_nvm_parse(const oq_data_blob* blob, oq_nvm_data** parsed) {
    if (parsed != nullptr) *parsed = nullptr;
    if (blob == nullptr || parsed == nullptr) return oq_status_bad_argument;

    byte_reader reader{bytes_at(blob->data, blob->size)};
    const stored_header header = read_header(reader);
    const oq_nvm_data& counts = header.counts;
    const u64 sample_count = counts.lsc_count * lsc_gain_count(counts.lsc_width, counts.lsc_height);
    // A sample takes at least a byte: a short blob must not cost a large allocation.
    if (reader.failed || header.tag != oq_nvm_tag || sample_count > reader.remaining()) {
        return oq_status_missing_data;
    }

    auto* memory = block_create<parsed_memory>([&](parsed_memory& state, block_carver& block) {
        state.light_sources = block.take<oq_nvm_light_source>(counts.light_source_count);
        state.grids = block.take<oq_nvm_lsc>(counts.lsc_count);
        state.samples = block.take<u16>(sample_count);
    });
    if (memory == nullptr) return oq_status_no_memory;
    memory->header = header;
    link_record(*memory);

    for (oq_nvm_light_source& light : memory->light_sources) {
        read_fields(reader, light.cie_x_code, light.cie_y_code);
        read_array(reader, std::span(light.channel_average));
    }
    read_ratio_grids(reader, *memory);
    if (reader.failed) {
        block_destroy(memory);
        return oq_status_missing_data;
    }
    *parsed = &memory->data;
    return oq_status_ok;
}

void oq_nvm_deinit(oq_nvm_data* parsed) {
    block_destroy(parsed);
}
