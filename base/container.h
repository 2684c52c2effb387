// The header that maker-note containers and the tuning container share.
#pragma once

#include <oq_mkn.h>

#include <algorithm>

#include "base/bytes.h"

namespace zeq {

// The container in `blob`, which holds at least a header: up to the total size that the header
// gives, but never less than the header or more than the blob.
inline std::span<const u8> container_bytes(std::span<const u8> blob) {
    byte_reader header{blob};
    u32 tag = 0;
    u32 total_size = 0;
    read_fields(header, tag, total_size);
    return blob.first(std::clamp<size_t>(total_size, oq_mkn_header_size, blob.size()));
}

// What a maker-note record of `payload_size` bytes takes in its container: its header, the payload,
// and zeros up to a multiple of 8 bytes.
constexpr u64 mkn_stored_size(u64 payload_size) {
    constexpr u64 record_alignment = 8;
    return round_up(sizeof(oq_mkn_record_header) + payload_size, record_alignment);
}

}  // namespace zeq
