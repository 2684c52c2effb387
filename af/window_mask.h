// A set of focus windows, one bit each.
#pragma once

#include <algorithm>
#include <bit>
#include <span>

#include "base/convert.h"

namespace zeq {

inline constexpr i32 no_woi = -1;

struct window_mask {
    static constexpr u32 word_bits = 32;

    std::span<u32> words;

    static size_t word_index(i32 woi) { return wrap_to<u32>(woi) / word_bits; }
    static u32 bit(i32 woi) { return u32{1} << (wrap_to<u32>(woi) % word_bits); }

    [[nodiscard]] bool has(i32 woi) const { return (word_of(woi) & bit(woi)) != 0; }
    void add(i32 woi) { words[word_index(woi)] |= bit(woi); }
    void remove(i32 woi) { words[word_index(woi)] &= ~bit(woi); }

    void clear() { std::ranges::fill(words, 0u); }
    void fill() { std::ranges::fill(words, ~0u); }
    void move_from(window_mask& source) {
        std::ranges::copy(source.words, words.begin());
        source.clear();
    }

    // Several rules ask of one word only; on a grid of up to 32 windows that is the whole set.
    [[nodiscard]] u32 word_of(i32 woi) const { return words[word_index(woi)]; }
    [[nodiscard]] u32 first_word() const { return words[0]; }

    [[nodiscard]] i32 count() const {
        i32 members = 0;
        for (const u32 word : words) members += std::popcount(word);
        return members;
    }
};

}  // namespace zeq
