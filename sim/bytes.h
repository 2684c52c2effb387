// Byte strings that grow as they are written, for the blobs that a camera module carries.
#pragma once

#include <oq_types.h>

#include <vector>

#include "base/bytes.h"

namespace sim {

using zeq::i16;
using zeq::i32;
using zeq::size_t;
using zeq::u16;
using zeq::u32;
using zeq::u64;
using zeq::u8;

using bytes = std::vector<u8>;

// A view of `data`, for the library's calls.
inline oq_data_blob blob_of(const bytes& data) {
    return {data.data(), zeq::saturate_to<u32>(data.size())};
}
oq_data_blob blob_of(bytes&&) = delete;

// A vector as the count and the pointer of a record.
template <class Count = u16, class Item>
Count count_of(const std::vector<Item>& items) {
    return zeq::saturate_to<Count>(items.size());
}

template <class Vector>
auto* data_or_null(Vector& items) {
    return items.empty() ? nullptr : items.data();
}

// Appends the fields in order, little-endian, each in its own width.
template <zeq::stored_number... T>
void append(bytes& out, const T&... fields) {
    const size_t end = out.size();
    out.resize(end + (sizeof(T) + ...));
    zeq::byte_writer writer{std::span(out).subspan(end)};
    zeq::write_fields(writer, fields...);
}

template <class Numbers>
void append_all(bytes& out, const Numbers& values) {
    for (const auto value : values) append(out, value);
}

}  // namespace sim
