// The one zeroed allocation of a module: its state, followed by the arrays that the state points
// at.
//
//     my_state* state = block_create<my_state>([&](my_state& s, block_carver& block) {
//         s.weights = block.take<u8>(width, height);
//         s.exposures = block.take_each<exposure>(count, [&](exposure& e) {
//             e.bins = block.take<u32>(256);
//         });
//     });
//     ...
//     block_destroy(state);
//
// The description runs twice: on a scratch state to find the size, when every span comes out empty,
// and then on the real one. It must therefore only carve, and ask for the same sizes both times.
#pragma once

#include <cstdlib>
#include <memory>
#include <new>
#include <span>

#include "base/bytes.h"
#include "base/convert.h"

#if defined(__SANITIZE_ADDRESS__)
#define ZEQ_ADDRESS_SANITIZER
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEQ_ADDRESS_SANITIZER
#endif
#endif

#ifdef ZEQ_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

namespace zeq {

// Every carved array starts at a multiple of this, whatever the allocator's own alignment.
inline constexpr size_t block_alignment = 32;

#ifdef ZEQ_ADDRESS_SANITIZER
inline constexpr size_t block_gap = block_alignment;
inline void poison_gap(const u8* start, size_t size) {
    ASAN_POISON_MEMORY_REGION(start, size);
}
#else
inline constexpr size_t block_gap = 0;
inline void poison_gap(const u8* /*start*/, size_t /*size*/) {}
#endif

struct block_carver {
    // The same on both builds, so that they refuse the same requests.
    static constexpr u64 max_bytes = std::numeric_limits<i32>::max();

    u8* base = nullptr;  // null while sizing
    u64 used = 0;        // above `max_bytes` once a size has overflowed

    // Room for the product of `counts` elements, each zero or at its member initialisers.
    template <class T, std::integral... Count>
    std::span<T> take(Count... counts) {
        static_assert(std::is_trivially_destructible_v<T> && alignof(T) <= block_alignment);
        u64 count = 1;
        ((count = bounded_product(count, wrap_to<u64>(counts))), ...);
        // NOLINTNEXTLINE(bugprone-sizeof-expression): an array of pointers is meant as such
        const u64 bytes = bounded_product(count, sizeof(T));
        const u64 start = used;
        used += round_up(bytes, block_alignment) + block_gap;
        if (base == nullptr) return {};

        poison_gap(base + start + bytes, static_cast<size_t>(used - start - bytes));
        const std::span<T> items(reinterpret_cast<T*>(base + start), static_cast<size_t>(count));
        std::uninitialized_default_construct(items.begin(), items.end());
        return items;
    }

    // Room for `count` records of equal shape, whose own arrays `carve(record)` takes.
    template <class T, std::integral Count, class Carve>
    std::span<T> take_each(Count count, Carve carve) {
        const std::span<T> records = take<T>(count);
        if (base != nullptr) {
            for (T& record : records) carve(record);
            return records;
        }
        const u64 start = used;
        T scratch{};
        carve(scratch);
        used = start + bounded_product(used - start, wrap_to<u64>(count));
        return records;
    }

    // a × b, or just over `max_bytes` when it is larger.
    static constexpr u64 bounded_product(u64 a, u64 b) {
        return b != 0 && a > max_bytes / b ? max_bytes + 1 : a * b;
    }
};

// A state with the arrays that `describe(state, carver)` takes; null when their size overflows or
// memory is short.
template <class State, class Describe>
State* block_create(Describe describe) {
    static_assert(std::is_trivially_destructible_v<State>);
    static_assert(alignof(State) <= alignof(std::max_align_t));
    block_carver sizing;
    State scratch{};
    describe(scratch, sizing);
    const u64 size = sizeof(State) + block_gap + block_alignment + sizing.used;
    if (size > block_carver::max_bytes) return nullptr;

    void* memory = std::calloc(1, static_cast<size_t>(size));
    if (memory == nullptr) return nullptr;
    auto* state = new (memory) State{};

    u8* const state_end = static_cast<u8*>(memory) + sizeof(State);
    const auto end_address = reinterpret_cast<std::uintptr_t>(state_end);
    const size_t gap = round_up(end_address + block_gap, block_alignment) - end_address;
    poison_gap(state_end, gap);
    block_carver carver{state_end + gap};
    describe(*state, carver);
    return state;
}

// A state without arrays.
template <class State>
State* block_create() {
    return block_create<State>([](State&, block_carver&) {});
}

// Frees a block; null is accepted.
template <class State>
void block_destroy(State* state) {
    std::free(const_cast<std::remove_const_t<State>*>(state));
}

// A zeroed array in an allocation of its own, for a table whose length only shows after its owner
// was made. Empty when `count` is 0 or memory is short.
template <class T>
std::span<T> array_create(u64 count) {
    static_assert(std::is_trivially_destructible_v<T>);
    if (count == 0 || count > block_carver::max_bytes / sizeof(T)) return {};
    const auto length = static_cast<size_t>(count);
    auto* items = static_cast<T*>(std::calloc(length, sizeof(T)));
    if (items == nullptr) return {};
    std::uninitialized_default_construct_n(items, length);
    return {items, length};
}

// Frees what `array_create` made and empties the span.
template <class T>
void array_destroy(std::span<T>& array) {
    block_destroy(array.data());
    array = {};
}

}  // namespace zeq
