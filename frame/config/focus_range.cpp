#include "frame/config/focus_range.h"

#include <algorithm>

namespace zeq {
namespace {

// The positions for infinity, the hyperfocal distance, and 1200 mm down to 85 mm. They are wide,
// because module data can put them anywhere.
using focus_positions = std::array<i64, 8>;

// A lens position is linear in the lens's travel from infinity.
struct travel_line {
    i64 travel_1;
    i64 travel_2;  // differs from `travel_1`
    i64 position_1;
    i64 position_2;

    [[nodiscard]] i64 position_at(i64 travel) const {
        const i64 base = travel_2 * position_1 - travel_1 * position_2;
        return (base + (position_2 - position_1) * travel) / (travel_2 - travel_1);
    }
};

// A typical module, and the two distances at which its calibration station measures.
constexpr std::array<u16, 8> typical_travels{0, 6, 11, 15, 27, 46, 141, 180};
constexpr i64 typical_travel_500mm = 27;
constexpr i64 typical_travel_100mm = 141;
constexpr i64 typical_position_500mm = 200;
constexpr i64 typical_position_100mm = 392;
constexpr i64 typical_sag = 80;

std::array<u16, 8> travels_of(const oq_cmc_optomechanics& optics) {
    return {0,
            optics.range_inf_to_hyperfocal,
            optics.range_inf_to_1200mm,
            optics.range_inf_to_950mm,
            optics.range_inf_to_500mm,
            optics.range_inf_to_300mm,
            optics.range_inf_to_100mm,
            optics.range_inf_to_85mm};
}

focus_positions calculate_lens_positions(const travel_line& line,
                                         const std::array<u16, 8>& travels) {
    focus_positions positions{};
    std::ranges::transform(travels, positions.begin(),
                           [&](u16 travel) { return line.position_at(travel); });
    return positions;
}

void shift(focus_positions& positions, i64 steps) {
    for (i64& position : positions) position += steps;
}

// What the actuator's kind adds to every position.
i64 sag_shift(const oq_cmc_optomechanics& optics) {
    if (optics.actuator_kind == oq_cmc_actuator_shift_up) return optics.lens_offset_up_to_horz;
    if (optics.actuator_kind == oq_cmc_actuator_shift_down) return -optics.lens_offset_horz_to_down;
    return 0;
}

// A margin below infinity where there is room for it, else about a third of the way there.
i64 start_below_infinity(const focus_positions& positions, i64 margin) {
    const i64 infinity = positions.front();
    if (infinity > margin) return infinity - margin;
    return std::max(infinity - 2 * infinity / 3, (infinity - positions.back()) >> 3);
}

bool has_measured_start(const oq_nvm_data& nvm) {
    return nvm.start != nullptr && nvm.start[0] != 0 && nvm.start[0] < nvm.near[0];
}

bool has_measured_end(const oq_nvm_data& nvm, i64 limit) {
    return nvm.end != nullptr && nvm.end[0] > nvm.far[0] && nvm.end[0] < limit;
}

size_t selected_measurement(const oq_nvm_data& nvm) {
    return nvm.focus_selector == 1 ? 0 : 1;
}

bool is_inverted(const oq_cmc_optomechanics& optics) {
    return optics.ref_position_1 > optics.ref_position_2;
}

lens_position_table make_table(i64 start, const focus_positions& positions, i64 end,
                               bool inverted) {
    lens_position_table table{.position_soc = saturate_to<i32>(start),
                              .position_eoc = saturate_to<i32>(end),
                              .range_inverted = inverted};
    for (size_t i = 0; i < positions.size(); ++i) {
        table.*lens_position_fields[i + 1] = saturate_to<i32>(positions[i]);
    }
    return table;
}

lens_position_table focus_range_no_cmc_no_nvm() {
    return {79, 154, 164, 173, 179, 200, 232, 392, 457, 457};
}

lens_position_table focus_range_no_cmc_nvm(const oq_nvm_data& nvm) {
    const i64 far = nvm.far[selected_measurement(nvm)];
    const i64 near = nvm.near[selected_measurement(nvm)];
    const travel_line line{typical_travel_500mm, typical_travel_100mm,
                           far == near ? typical_position_500mm : std::min(far, near),
                           far == near ? typical_position_100mm : std::max(far, near)};
    focus_positions positions = calculate_lens_positions(line, typical_travels);
    shift(positions, -typical_sag);

    const i64 actuator_steps = i64{1} << std::min<int>(nvm.actuator_bits, 32);
    return make_table(
        has_measured_start(nvm) ? nvm.start[0] : start_below_infinity(positions, typical_sag),
        positions, has_measured_end(nvm, actuator_steps) ? nvm.end[0] : positions.back(), false);
}

lens_position_table focus_range_cmc_no_nvm(const oq_cmc_optomechanics& optics) {
    const travel_line line{optics.ref_travel_1, optics.ref_travel_2, optics.ref_position_1,
                           optics.ref_position_2};
    focus_positions positions = calculate_lens_positions(line, travels_of(optics));
    shift(positions, sag_shift(optics));
    return make_table(start_below_infinity(positions, optics.lens_offset_up_to_horz), positions,
                      line.position_at(optics.end_travel), is_inverted(optics));
}

// The calibration memory's near position belongs to the first reference travel.
travel_line measured_line(const oq_cmc_optomechanics& optics, const oq_nvm_data& nvm) {
    i64 far = nvm.far[selected_measurement(nvm)];
    i64 near = nvm.near[selected_measurement(nvm)];
    if (is_inverted(optics) && far < near) {
        far = optics.lens_range_upper_limit - far;
        near = optics.lens_range_upper_limit - near;
    }
    return {optics.ref_travel_1, optics.ref_travel_2, near - optics.lens_range_lower_limit,
            far - optics.lens_range_lower_limit};
}

lens_position_table focus_range_cmc_nvm(const oq_cmc_optomechanics& optics,
                                        const oq_nvm_data& nvm) {
    const i64 margin = optics.lens_offset_up_to_horz;
    const bool shifts_up = optics.actuator_kind == oq_cmc_actuator_shift_up;
    const bool shifts_down = optics.actuator_kind == oq_cmc_actuator_shift_down;
    const travel_line line = measured_line(optics, nvm);

    // Infinity must end up at least a margin above position 0.
    focus_positions positions = calculate_lens_positions(line, travels_of(optics));
    if (shifts_up || positions.front() + sag_shift(optics) >= margin)
        shift(positions, sag_shift(optics));
    const i64 lift = std::max<i64>(margin - positions.front(), 0);
    shift(positions, lift);
    const i64 infinity = positions.front();

    const bool takes_start = has_measured_start(nvm) && nvm.start[0] < infinity && lift == 0;
    const i64 end_shift =
        shifts_up || (shifts_down && infinity > margin) ? sag_shift(optics) : lift;
    const i64 limit = optics.lens_range_upper_limit;
    const i64 end = has_measured_end(nvm, limit)
                        ? nvm.end[0]
                        : std::min(line.position_at(optics.end_travel) + end_shift, limit);
    return make_table(takes_start ? nvm.start[0] : infinity - margin, positions, end,
                      is_inverted(optics));
}

}  // namespace

lens_position_table calculate_focus_range(const oq_nvm_data* nvm, const oq_cmc_data* cmc,
                                          const trec_tuning* tuning) {
    const bool has_af_record = tuning != nullptr && tuning->af_record.has_value();
    const u16 allowed =
        has_af_record ? tuning->af_record->flags : u16{af_flag_range_from_calibration};
    const oq_cmc_optomechanics* optics = cmc != nullptr ? cmc->optomechanics : nullptr;

    const bool uses_cmc = (allowed & af_flag_range_from_characterisation) != 0 &&
                          optics != nullptr && optics->ref_travel_1 != optics->ref_travel_2;
    const bool uses_nvm = (allowed & af_flag_range_from_calibration) != 0 && nvm != nullptr &&
                          nvm->far != nullptr && nvm->near != nullptr && nvm->focus_selector != 0;

    if (uses_cmc)
        return uses_nvm ? focus_range_cmc_nvm(*optics, *nvm) : focus_range_cmc_no_nvm(*optics);
    return uses_nvm ? focus_range_no_cmc_nvm(*nvm) : focus_range_no_cmc_no_nvm();
}

}  // namespace zeq
