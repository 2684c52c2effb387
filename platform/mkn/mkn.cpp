// A container is kept in its serialised form at all times, so preparing it costs nothing.
#include <oq_mkn.h>

#include <array>
#include <cstring>
#include <optional>

#include "base/block.h"
#include "base/bytes.h"
#include "base/container.h"
#include "base/lock.h"

using namespace zeq;

struct oq_mkn_container {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    std::span<u8> storage;
    size_t size = 0;
    // Where the record last added with each low byte of a name starts; 0 when not known. Most
    // records are replaced on every frame, and this spares them the walk.
    std::array<u32, 256> known_offsets{};
};

namespace {

constexpr size_t record_header_size = sizeof(oq_mkn_record_header);

struct record_place {
    size_t offset = 0;
    std::span<const u8> payload;
};

size_t element_size(oq_mkn_format format) {
    switch (format) {
        case oq_mkn_format_bytes:
        case oq_mkn_format_text:
            return 1;
        case oq_mkn_format_i16:
        case oq_mkn_format_u16:
            return 2;
        case oq_mkn_format_i32:
        case oq_mkn_format_u32:
        case oq_mkn_format_f32:
            return 4;
    }
    return 0;
}

// The first such record from `start` on.
std::optional<record_place> find_record(std::span<const u8> container, size_t start,
                                        oq_mkn_format format, u16 name_id) {
    byte_reader reader{container, start};
    while (!reader.failed) {
        const size_t offset = reader.position;
        const auto size = read_value<u32>(reader);
        const auto record_format = read_value<u8>(reader);
        reader.take(1);
        const auto record_name = read_value<u16>(reader);
        if (size < record_header_size) break;

        const std::span<const u8> payload = reader.take(size - record_header_size);
        if (reader.failed) break;
        if (record_format == format && record_name == name_id) return record_place{offset, payload};
        reader.take(mkn_stored_size(payload.size()) - size);
    }
    return std::nullopt;
}

u32& known_offset(oq_mkn_container& container, u16 name_id) {
    return container.known_offsets[name_id % container.known_offsets.size()];
}

std::optional<record_place> find_own_record(oq_mkn_container& container, oq_mkn_format format,
                                            u16 name_id) {
    const std::span<const u8> bytes = container.storage.first(container.size);
    if (const u32 known = known_offset(container, name_id); known != 0) {
        if (const auto place = find_record(bytes, known, format, name_id)) return place;
    }
    return find_record(bytes, oq_mkn_header_size, format, name_id);
}

void set_size(oq_mkn_container& container, size_t size) {
    container.size = size;
    byte_writer header{container.storage};
    write_fields(header, u32{oq_mkn_tag}, static_cast<u32>(size));
}

// Makes the record at `offset` take `new_size` bytes, moving those after it.
void resize_record(oq_mkn_container& container, size_t offset, size_t old_size, size_t new_size) {
    u8* const record = container.storage.data() + offset;
    std::memmove(record + new_size, record + old_size, container.size - offset - old_size);
    for (u32& known : container.known_offsets) {
        if (known > offset) known = static_cast<u32>(known - old_size + new_size);
    }
    set_size(container, container.size - old_size + new_size);
}

}  // namespace

oq_mkn_handle oq_mkn_init(uint32_t /*flags*/, uint32_t capacity, uint32_t /*reserved*/) {
    if (capacity < oq_mkn_header_size) return nullptr;
    auto* container =
        block_create<oq_mkn_container>([&](oq_mkn_container& state, block_carver& block) {
            state.storage = block.take<u8>(capacity);
        });
    if (container != nullptr) set_size(*container, oq_mkn_header_size);
    return container;
}

void oq_mkn_uninit(oq_mkn_handle container) {
    if (container == nullptr) return;
    pthread_mutex_destroy(&container->mutex);
    block_destroy(container);
}

oq_status oq_mkn_add_record(oq_mkn_handle container, oq_mkn_format data_format, uint16_t name_id,
                            const void* data, uint32_t count, const char* /*key*/) {
    const bool data_missing = data == nullptr && count != 0;
    if (container == nullptr || data_missing || element_size(data_format) == 0) {
        return oq_status_bad_argument;
    }
    const u64 payload_size = u64{count} * element_size(data_format);
    const u64 new_size = mkn_stored_size(payload_size);

    const scoped_lock lock(container->mutex);
    const std::optional<record_place> old = find_own_record(*container, data_format, name_id);
    const size_t offset = old ? old->offset : container->size;
    const auto old_size = static_cast<size_t>(old ? mkn_stored_size(old->payload.size()) : 0);
    if (container->size - old_size + new_size > container->storage.size()) {
        return oq_status_no_memory;
    }
    if (new_size != old_size)
        resize_record(*container, offset, old_size, static_cast<size_t>(new_size));
    known_offset(*container, name_id) = static_cast<u32>(offset);

    byte_writer writer{container->storage.subspan(offset, static_cast<size_t>(new_size))};
    write_fields(writer, static_cast<u32>(record_header_size + payload_size), u8{data_format},
                 u8{0}, name_id);
    write_array(writer, bytes_at(data, static_cast<size_t>(payload_size)));
    write_zeros(writer, writer.remaining());
    return oq_status_ok;
}

oq_data_blob oq_mkn_prepare(oq_mkn_handle container, uint32_t /*flags*/) {
    if (container == nullptr) return {};
    const scoped_lock lock(container->mutex);
    return {container->storage.data(), static_cast<u32>(container->size)};
}

int oq_mkn_is_valid(const oq_data_blob* blob, uint32_t tag) {
    if (blob == nullptr) return 0;
    byte_reader reader{bytes_at(blob->data, blob->size)};
    return reader.remaining() >= oq_mkn_header_size && read_value<u32>(reader) == tag;
}

oq_status oq_mkn_get_record(const oq_data_blob* blob, uint32_t /*flags*/,
                            oq_mkn_record_header* header, void* dest) {
    if (header == nullptr) return oq_status_bad_argument;
    header->size = 0;
    if (oq_mkn_is_valid(blob, oq_mkn_tag) == 0) return oq_status_bad_argument;

    const auto place = find_record(container_bytes(bytes_at(blob->data, blob->size)),
                                   oq_mkn_header_size, header->data_format, header->name_id);
    if (!place) return oq_status_ok;
    header->size = static_cast<u32>(place->payload.size());
    if (dest != nullptr) std::memcpy(dest, place->payload.data(), place->payload.size());
    return oq_status_ok;
}
