// Views of the caller's vectors and matrices, and the tests of the arguments that describe them.
// An address may have any alignment, so all accesses are byte copies.
#pragma once

#include <cstdint>

#include "matrix/kernels/lanes.h"

namespace zeq {
namespace {

inline constexpr isize element_bytes = 4;

// The distance between neighbouring elements: known to be the least, or given by the caller.
struct packed {
    static constexpr isize bytes = element_bytes;
};
struct strided {
    isize bytes;
};

template <class Spacing>
constexpr bool is_packed = std::is_same_v<Spacing, packed>;

template <class Byte, class Spacing>
struct vector_view {
    Byte* first;
    [[no_unique_address]] Spacing spacing;

    [[nodiscard]] vector_view from(isize position) const {
        return {first + position * spacing.bytes, spacing};
    }
    [[nodiscard]] std::uintptr_t address() const { return reinterpret_cast<std::uintptr_t>(first); }

    float operator[](isize position) const { return load<float>(*this, position); }
};

// One element, or as many neighbours as `Value` has lanes. An element that must keep its bits is
// moved as an integer: on 32 bits a float may pass through the x87 unit, which quiets a NaN.
template <class Value, class Byte, class Spacing>
Value load(vector_view<Byte, Spacing> vector, isize position) {
    const vector_view<Byte, Spacing> at = vector.from(position);
    if constexpr (is_packed<Spacing> || sizeof(Value) == element_bytes) {
        Value value;
        __builtin_memcpy(&value, at.first, sizeof value);
        return value;
    } else if constexpr (std::is_same_v<Value, u32x4>) {
        return u32x4{load<u32>(at, 0), load<u32>(at, 1), load<u32>(at, 2), load<u32>(at, 3)};
    } else if constexpr (std::is_same_v<Value, f32x4>) {
        return f32x4{at[0], at[1], at[2], at[3]};
    } else {
        return f32x8{at[0], at[1], at[2], at[3], at[4], at[5], at[6], at[7]};
    }
}

template <class Value, class Spacing>
void store(vector_view<u8, Spacing> vector, isize position, Value value) {
    static_assert(is_packed<Spacing> || sizeof value == element_bytes);
    __builtin_memcpy(vector.from(position).first, &value, sizeof value);
}

template <class Byte, class Spacing>
struct matrix_view {
    vector_view<Byte, Spacing> first_row;
    isize row_bytes;

    [[nodiscard]] vector_view<Byte, Spacing> row(isize index) const {
        return {first_row.first + index * row_bytes, first_row.spacing};
    }
    [[nodiscard]] vector_view<Byte, strided> column(isize index) const {
        return {first_row.from(index).first, {row_bytes}};
    }
    [[nodiscard]] matrix_view from(isize row_index, isize column_index) const {
        return {row(row_index).from(column_index), row_bytes};
    }

    float operator()(isize row_index, isize column_index) const {
        return row(row_index)[column_index];
    }
};

template <class Spacing>
using source_vector = vector_view<const u8, Spacing>;
template <class Spacing>
using target_vector = vector_view<u8, Spacing>;
template <class Spacing>
using source_matrix = matrix_view<const u8, Spacing>;
template <class Spacing>
using target_matrix = matrix_view<u8, Spacing>;

template <class Element>
using byte_of = std::conditional_t<std::is_const_v<Element>, const u8, u8>;

template <class Element>
vector_view<byte_of<Element>, packed> as_vector(Element* base) {
    return {reinterpret_cast<byte_of<Element>*>(base), {}};
}

template <class Element>
vector_view<byte_of<Element>, strided> as_vector(Element* base, isize element_stride) {
    return {as_vector(base).first, {element_stride}};
}

template <class Element>
matrix_view<byte_of<Element>, packed> as_matrix(Element* base, isize row_stride) {
    return {as_vector(base), row_stride};
}

template <class Element>
matrix_view<byte_of<Element>, strided> as_matrix(Element* base, isize row_stride,
                                                 isize element_stride) {
    return {as_vector(base, element_stride), row_stride};
}

// The lead-in that brings `vector` to an address that is a multiple of `boundary` bytes. When there
// is no such address, or no whole step after it, all `count` elements are lead-in.
template <class Byte>
isize lead_in_to(isize boundary, vector_view<Byte, packed> vector, isize count, isize step) {
    const auto gap = static_cast<isize>(-vector.address() % static_cast<std::uintptr_t>(boundary));
    const isize lead_in = gap / element_bytes;
    return gap % element_bytes == 0 && lead_in + step <= count ? lead_in : count;
}

// Square operands of these sizes run straight-line code, with arithmetic of its own.
inline constexpr int smallest_unrolled = 3;
inline constexpr int largest_unrolled = 6;

template <class... Sizes>
bool is_unrolled_square(isize size, Sizes... other_sizes) {
    return size >= smallest_unrolled && size <= largest_unrolled && ((other_sizes == size) && ...);
}

template <class Body>
auto with_unrolled_size(isize size, const Body& body) {
    return with_constant<smallest_unrolled, largest_unrolled>(size, body);
}

template <class... Elements>
bool any_null(Elements*... pointers) {
    return ((pointers == nullptr) || ...);
}

template <class... Numbers>
bool any_below_one(Numbers... numbers) {
    return ((numbers < 1) || ...);
}

template <class... Strides>
bool any_bad_stride(Strides... strides) {
    return (strides | ...) % element_bytes != 0 || any_below_one(strides...);
}

template <class... Strides>
bool all_packed(Strides... element_strides) {
    return ((element_strides == element_bytes) && ...);
}

}  // namespace
}  // namespace zeq
