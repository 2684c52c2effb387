// A fuzzer's input, read as a series of decisions. Past its end every byte reads as 0.
#pragma once

#include <algorithm>
#include <array>
#include <optional>

#include "sim/math.h"

namespace fuzz {

using sim::bytes;
using zeq::i32;
using zeq::size_t;
using zeq::u16;
using zeq::u32;
using zeq::u64;
using zeq::u8;

// A copy continues from the same position independently of the original. Replaying decisions rests
// on this, both in `change_some` and in the harms of a script.
class choices {
public:
    explicit choices(std::span<const u8> input = {}) : reader_{input} {}

    // A failed read also counts as the end, even if the reader still reports bytes.
    [[nodiscard]] bool exhausted() const { return reader_.failed || reader_.remaining() == 0; }

    template <class Number>
    Number raw() {
        return zeq::read_value<Number>(reader_);
    }

    // 0 to `count` - 1.
    u32 below(size_t count) {
        // Takes one byte for counts up to 256 and two above that. The count must not be 0. The
        // remainder slightly favors low values: for a count of 10, 0 to 5 each come from 26 of the
        // 256 bytes and 6 to 9 from 25.
        const u32 bits = count <= 256 ? raw<u8>() : raw<u16>();
        return bits % zeq::saturate_to<u32>(count);
    }

    bool flag() { return below(2) != 0; }

    template <class T>
    T among(std::initializer_list<T> values) {
        // Past the end of the input this is the first value, so the order of a list matters.
        return values.begin()[below(values.size())];
    }

    // Calls one of the actions.
    template <class... Action>
    void one_of(Action... actions) {
        // Counts down to the chosen action. With 1, the first action sees 1 and is skipped, the
        // second sees 0 and runs, and the counter wraps to its maximum, so no later action sees 0.
        u32 chosen = below(sizeof...(actions));
        ((chosen-- == 0 ? void(actions()) : void()), ...);
    }

    // Gives one of the fields a free value: a small one, an extreme one, or any.
    template <class... Field>
    void vary_one(Field&... fields) {
        one_of([&] { vary(fields); }...);
    }

    template <class Field>
    void vary(Field& field) {
        if constexpr (std::is_enum_v<Field>) {
            // The value is chosen in the underlying type, so it may be none of the enumerators.
            field = Field{free_value(static_cast<std::underlying_type_t<Field>>(field))};
        } else {
            field = free_value(field);
        }
    }

    // Calls `change(item)` on one item, a run of them or all, with the same decisions.
    template <class Items, class Change>
    void change_some(Items& items, Change change) {
        if (std::empty(items)) return;
        const size_t size = std::size(items);
        // The random length is read before the choice among the three, so its bytes are used up
        // whichever is taken.
        const size_t count = among<size_t>({1, size, 1 + below(size)});
        // Keeps the run inside the items: 3 of 5 can begin at 0, 1 or 2.
        const size_t first = below(size - count + 1);
        // The reader is set back to here before each item, and ends up after the decisions of the
        // last one.
        const choices decisions = *this;
        for (auto& item : std::span(items).subspan(first, count)) {
            *this = decisions;
            change(item);
        }
    }

    template <class Numbers>
    void vary_some(Numbers& numbers) {
        change_some(numbers, [&](auto& number) { vary(number); });
    }

    std::span<const u8> rest() { return reader_.take(reader_.remaining()); }

private:
    // Arithmetic wraps throughout, because overflow is wanted here and must not be undefined
    // behavior.
    template <std::integral Integer>
    Integer free_value(Integer old) {
        using limits = std::numeric_limits<Integer>;
        const auto small = zeq::wrap_to<Integer>(below(16));
        switch (below(8)) {
            case 0:
                return 0;
            case 1:
                return small;
            case 2:
                // Zero or a small negative number: 5 gives 1 - 5 = -4, which is 252 in a `u8`.
                return zeq::wrapping_sub<Integer>(small % 2, small);
            case 3:
                return zeq::wrapping_sub<Integer>(limits::max(), small % 2);
            case 4:
                return zeq::wrapping_add<Integer>(limits::min(), small % 2);
            case 5:
                // A power of two or one less. For an `i16` a shift by 15 gives -32768 or 32767.
                return zeq::wrap_to<Integer>((u64{1} << below(8 * sizeof(old))) - (small & 1));
            case 6:
                return zeq::wrapping_add(old, zeq::wrap_to<Integer>(raw<zeq::i8>()));
            default:
                return raw<Integer>();
        }
    }

    float free_value(float old) {
        using limits = std::numeric_limits<float>;
        const float sign = below(4) == 3 ? -1 : 1;
        switch (below(5)) {
            case 0:
                return sign * among({limits::infinity(), limits::quiet_NaN(), 0.0f});
            case 1:
                return sign * among({limits::max(), limits::min(), limits::denorm_min()});
            case 2:
                // Exponents go from -128 to 127, so the lowest two give subnormal numbers.
                return sign * std::ldexp(1.0f, raw<zeq::i8>());
            case 3:
                // An old value of 0 is replaced by 1, as scaling would leave it at 0.
                return sign * (old != 0 ? old : 1) * zeq::from_fixed<5>(raw<u8>());
            default:
                return raw<float>();
        }
    }

    zeq::byte_reader reader_;
};

// Changes the number of items; new ones repeat the old.
template <class Item>
void resize_cyclically(std::vector<Item>& items, size_t count) {
    // Three items a, b, c resized to five become a, b, c, a, b. An empty vector has nothing to
    // repeat and gets value-initialized items.
    std::vector<Item> resized(count);
    for (size_t i = 0; i < count && !items.empty(); ++i) resized[i] = items[i % items.size()];
    items = std::move(resized);
}

// Inputs that make arbitrary decisions, from a few to many.
inline std::vector<bytes> arbitrary_inputs(u32 count, size_t longest) {
    std::vector<bytes> inputs;
    for (u32 seed = 0; seed < count; ++seed) {
        // Multiplies before dividing, so that the lengths rise evenly: 16 inputs of at most 400
        // bytes have 25, 50 and so on up to 400.
        bytes& input = inputs.emplace_back(longest * (seed + 1) / count);
        u32 index = 0;
        for (u8& byte : input) byte = zeq::wrap_to<u8>(sim::random_bits(seed, index++));
    }
    return inputs;
}

}  // namespace fuzz
