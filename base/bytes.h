// Little-endian, unaligned, bounds-checked access to stored bytes. Going past the end is not an
// error of the single call: it sets `failed`, which stays set, so that a whole record can be read
// or written and tested once.
#pragma once

#include <bit>
#include <cstring>
#include <span>

#include "base/convert.h"

namespace zeq {

static_assert(std::endian::native == std::endian::little, "stored numbers are copied as they lie");

template <class T>
concept stored_number = std::is_arithmetic_v<T> && !std::is_same_v<T, bool>;

// The bytes at `data`; none when it is null.
inline std::span<const u8> bytes_at(const void* data, size_t size) {
    return {static_cast<const u8*>(data), data != nullptr ? size : 0};
}

template <class Byte>
struct byte_cursor {
    std::span<Byte> bytes;
    size_t position = 0;
    bool failed = false;

    [[nodiscard]] size_t remaining() const { return bytes.size() - position; }

    // The next `count` bytes; none when they are not all there.
    std::span<Byte> take(u64 count) {
        if (failed || count > remaining()) {
            failed = true;
            return {};
        }
        const std::span<Byte> taken = bytes.subspan(position, static_cast<size_t>(count));
        position += taken.size();
        return taken;
    }
};

using byte_reader = byte_cursor<const u8>;
using byte_writer = byte_cursor<u8>;

// Fills `values`, or leaves them all as they are when the bytes end first.
template <stored_number T, size_t Extent>
void read_array(byte_reader& reader, std::span<T, Extent> values) {
    const std::span<const u8> source = reader.take(values.size_bytes());
    if (!source.empty()) std::memcpy(values.data(), source.data(), source.size());
}

// Reads the fields in order, each in its own width. A field past the end keeps its value.
template <stored_number... T>
void read_fields(byte_reader& reader, T&... fields) {
    (read_array(reader, std::span<T, 1>(&fields, 1)), ...);
}

// The next number; 0 past the end.
template <stored_number T>
T read_value(byte_reader& reader) {
    T value{};
    read_fields(reader, value);
    return value;
}

template <stored_number T, size_t Extent>
void write_array(byte_writer& writer, std::span<T, Extent> values) {
    const std::span<u8> target = writer.take(values.size_bytes());
    if (!target.empty()) std::memcpy(target.data(), values.data(), target.size());
}

// Writes the fields in order, each in its own width.
template <stored_number... T>
void write_fields(byte_writer& writer, const T&... fields) {
    (write_array(writer, std::span<const T, 1>(&fields, 1)), ...);
}

inline void write_zeros(byte_writer& writer, size_t count) {
    const std::span<u8> target = writer.take(count);
    if (!target.empty()) std::memset(target.data(), 0, target.size());
}

// The first multiple of `alignment` that is not below `size`.
template <std::unsigned_integral Size>
constexpr Size round_up(Size size, std::type_identity_t<Size> alignment) {
    return (size + alignment - 1) / alignment * alignment;
}

}  // namespace zeq
