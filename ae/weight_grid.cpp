/*
 * Turns the metering and priority modes into a weight per cell and blends a change of map in over
 * several calls. One of three constant maps is chosen, its weights are written into one nibble of
 * each cell's history, and the rounded mean of the four nibbles is returned. The caller keeps the
 * history between calls; clearing its `valid` flag makes the next map take effect at once.
 */
#include "ae/weight_grid.h"

#include <string_view>

namespace zeq {
namespace {

// Four nibbles of four bits fill a u16 cell exactly; a deeper history would need wider cells.
constexpr u32 history_depth = 4;
constexpr u32 nibble_bits = 4;
constexpr u32 nibble_mask = 0xF;
constexpr u32 in_every_nibble = 0x1111;

// One hexadecimal digit per cell, or a single one for all.
consteval ae_weight_map map_of(std::string_view digits) {
    // A digit's place in this string is its value, so 'a' gives 10 and 'f' gives 15.
    constexpr std::string_view values = "0123456789abcdef";
    ae_weight_map map{};
    for (size_t cell = 0; cell < map.size(); ++cell)
        map[cell] = wrap_to<u8>(values.find(digits[digits.size() == 1 ? 0 : cell]));
    return map;
}

const ae_weight_map& choose_map(oq_zeq_ae_metering_mode metering_mode,
                                oq_zeq_ae_priority_mode priority_mode) {
    // Centre metering wins over the priority mode, which matters for the other metering modes
    // alone.
    if (metering_mode == oq_zeq_ae_metering_mode_center) return default_center_weight_map;
    return priority_mode == oq_zeq_ae_priority_mode_normal ? default_evaluative_weight_map
                                                           : default_flat_weight_map;
}

// Starting at half the divisor rounds to nearest: 0x000f gives (2 + 15) / 4 = 4. Four weights of
// 15 give 62 / 4 = 15, so the mean still fits a nibble.
u8 mean_of_nibbles(u16 nibbles) {
    u16 sum = history_depth / 2;
    for (u32 nibble = 0; nibble < history_depth; ++nibble)
        sum = wrap_to<u16>(sum + (nibbles >> (nibble * nibble_bits) & nibble_mask));
    return wrap_to<u8>(sum / history_depth);
}

}  // namespace

// Full weight in the middle, falling to 0 well before the borders.
constexpr ae_weight_map default_center_weight_map = map_of(
    "00000000000000000000000000000000"
    "00000000000022222222000000000000"
    "00000000002225555552220000000000"
    "00000000022556666665522000000000"
    "00000000225677888877652200000000"
    "00000002256789aaaa98765220000000"
    "000000225689abbccbba986522000000"
    "00000025679abdeeeedba97652000000"
    "0000022578abdeffffedba8752200000"
    "0000025679bdeffffffedb9765200000"
    "000002568abeffffffffeba865200000"
    "000002568aceffffffffeca865200000"
    "000002568aceffffffffeca865200000"
    "000002568abeffffffffeba865200000"
    "0000025679bdeffffffedb9765200000"
    "0000022578abdeffffedba8752200000"
    "00000025679abdeeeedba97652000000"
    "000000225689abbccbba986522000000"
    "00000002256789aaaa98765220000000"
    "00000000225677888877652200000000"
    "00000000022556666665522000000000"
    "00000000002225555552220000000000"
    "00000000000022222222000000000000"
    "00000000000000000000000000000000");

// A plateau of 15 over most of the frame, with 0 left to the corners.
constexpr ae_weight_map default_evaluative_weight_map = map_of(
    "00000144444444444444444444100000"
    "00010444556666666666665544411000"
    "00144456889999999999998865444100"
    "01444689bccccccccccccccb98644410"
    "014468bcdeeeeeeeeeeeeeedcb864410"
    "14458bdeffffffffffffffffedb85441"
    "4447aceffffffffffffffffffeca7444"
    "4468ceffffffffffffffffffffec8644"
    "446adeffffffffffffffffffffeda644"
    "447bdffffffffffffffffffffffdb744"
    "458beffffffffffffffffffffffeb854"
    "458beffffffffffffffffffffffeb854"
    "458beffffffffffffffffffffffeb854"
    "458beffffffffffffffffffffffeb854"
    "447bdffffffffffffffffffffffdb744"
    "446adeffffffffffffffffffffeda644"
    "4468ceffffffffffffffffffffec8644"
    "4447aceffffffffffffffffffeca7444"
    "14458bdeffffffffffffffffedb85441"
    "014468bcdeeeeeeeeeeeeeedcb864410"
    "01444689bccccccccccccccb98644410"
    "00144456889999999999998865444100"
    "00011444556666666666665544411000"
    "00000144444444444444444444100000");

constexpr ae_weight_map default_flat_weight_map = map_of("1");

ae_weight_map update_weight_grid(ae_weight_history& history, oq_zeq_ae_metering_mode metering_mode,
                                 oq_zeq_ae_priority_mode priority_mode) {
    // Multiplying a weight by `place` puts it into the nibbles that are written.
    const u16 place =
        wrap_to<u16>(history.valid ? 1u << (history.index * nibble_bits) : in_every_nibble);
    // With index 2, `place` is 0x0100 and `kept` is 0xf0ff, so one nibble is replaced. For an
    // empty history `place` is 0x1111 and `kept` is 0: all four nibbles take the new weight.
    const u16 kept = wrap_to<u16>(~(nibble_mask * place));

    // A copy, because the loop overwrites the weights with their means and the constant maps must
    // stay as they are.
    ae_weight_map weights = choose_map(metering_mode, priority_mode);
    for (size_t cell = 0; cell < weights.size(); ++cell) {
        history.cells[cell] = wrap_to<u16>((history.cells[cell] & kept) | weights[cell] * place);
        // A cell that changes from 0 to 15 comes out as 4, 8, 11 and then 15 over four calls.
        weights[cell] = mean_of_nibbles(history.cells[cell]);
    }
    history.valid = true;
    // Once the ring is in use, the next nibble is the oldest one.
    history.index = wrap_to<u8>((history.index + 1u) % history_depth);
    return weights;
}

}  // namespace zeq
