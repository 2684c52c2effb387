// Characterises, calibrates and tunes the simulated hardware, as a module's maker would.
#include "base/lsc_tables.h"
#include "sim/module.h"

namespace sim {
namespace {

using zeq::round_to;
using zeq::to_float;

// Fixed-point scales: a value is multiplied by one of these and then rounded, so 1.5 becomes 384
// in Q8 and 6144 in Q12.
constexpr float q8 = 256;
constexpr float q10 = 1024;
constexpr float q12 = 4096;
constexpr float q16 = 65536;

// In descending order, because `tune` fills the white map in this order and its items go by
// descending colour temperature.
constexpr std::array<float, 12> locus_ccts{10000, 8000, 6500, 5700, 5000, 4500,
                                           4000,  3600, 3200, 2856, 2550, 2300};
constexpr std::array<float, 4> matrix_ccts{2856, 4000, 5000, 6500};
// Used for the reference lights of the characterisation and for the lights in the calibration
// memory, so that both list the same lights in the same order.
constexpr std::array<float, 2> calibration_ccts{2856, 5000};

// Half the widths of the white map's regions, as shares of the locus point.
constexpr float inner_width = 0.03f;
constexpr float middle_width = 0.07f;
constexpr float outer_width = 0.12f;

// Odd grid sizes put a sample in the exact centre: column 8 of 17 lies at 8 / 16 = 0.5.
constexpr u16 lsc_width = 17;
constexpr u16 lsc_height = 13;
constexpr u8 ratio_width = 9;
constexpr u8 ratio_height = 7;

constexpr u16 black_level = 16;
constexpr float near_reference_mm = 100;
constexpr i16 start_position = 100;
constexpr i16 end_position = 430;

oq_cmc_chromaticity fixed(const chromaticity& point, float scale) {
    return {round_to<u16>(point.r_per_g * scale), round_to<u16>(point.b_per_g * scale)};
}

// Less green raises both ratios alike and keeps the colour temperature.
oq_cmc_chromaticity beside_locus(float cct, float offset) {
    // One factor scales both ratios, so their quotient stays the same. With an offset of 0.07 a
    // ratio of 0.5 becomes 0.5 * 1024 * 1.07, rounded to 548.
    return fixed(white_point({.cct = cct}), q10 * (1 + offset));
}

// The offset moves only the sensor's ratios. The CIE coordinates stay those of the black body, so
// an edge point carries the same x and y as the locus point it belongs to.
oq_cmc_light_source light_source(float cct, float offset = 0) {
    const cie_xy xy = black_body_xy(cct);
    const oq_cmc_chromaticity point = beside_locus(cct, offset);
    return {round_to<u16>(xy.x * q16), round_to<u16>(xy.y * q16), point.r_per_g, point.b_per_g};
}

// Four points around `centre`, clockwise like the library's hulls; Q10.
std::vector<oq_cmc_chromaticity> diamond(const chromaticity& centre, float reach) {
    // With the red ratio drawn to the right and the blue one upwards, the points go left, top,
    // right, bottom. Around a centre of 1.0 a reach of 0.07 gives 952 and 1096 on either side of
    // 1024.
    const auto [r, b] = centre;
    return {fixed({r * (1 - reach), b}, q10), fixed({r, b * (1 + reach)}, q10),
            fixed({r * (1 + reach), b}, q10), fixed({r, b * (1 - reach)}, q10)};
}

flash_color emitter_color(const illuminant& emitter) {
    const chromaticity white = white_point(emitter);
    return {fixed(white, q10), diamond(white, middle_width)};
}

light_source_section measure_light_sources() {
    light_source_section lights;
    // The three lists run in parallel: the same index means the same colour temperature on the
    // locus, 7 % above it and 7 % below it. An entry added to one list needs its partners in the
    // other two.
    for (const float cct : locus_ccts) {
        lights.entries.push_back(light_source(cct));
        lights.edge_to.push_back(light_source(cct, middle_width));
        lights.edge_from.push_back(light_source(cct, -middle_width));
    }
    for (const float cct : calibration_ccts) lights.reference.push_back(light_source(cct));
    return lights;
}

std::vector<oq_cmc_color_matrix> measure_color_matrices() {
    std::vector<oq_cmc_color_matrix> matrices;
    for (const float cct : matrix_ccts) {
        // The matrices store their white in Q8, whereas `light_source` gives its ratios in Q10.
        // That is why only the CIE coordinates are taken from `light` below.
        const oq_cmc_chromaticity white = fixed(white_point({.cct = cct}), q8);
        const oq_cmc_light_source light = light_source(cct);
        oq_cmc_color_matrix entry{white.r_per_g, white.b_per_g, light.cie_x, light.cie_y, {}, {}};
        const std::array<float, 9> matrix = color_matrix({.cct = cct});
        for (size_t i = 0; i < matrix.size(); ++i) {
            // Both matrices of an entry get the same coefficients. They are signed, as a colour
            // matrix usually has negative ones; -0.5 is stored as -32768.
            entry.matrix_q16[i] = entry.second_matrix_q16[i] = round_to<i32>(matrix[i] * q16);
        }
        matrices.push_back(entry);
    }
    return matrices;
}

// Appends `sample(squared radius)` for a grid whose outer points lie on the edges of the image.
template <class Sample>
void append_plane(std::vector<u16>& planes, i32 width, i32 height, Sample sample) {
    for (i32 y = 0; y < height; ++y) {
        for (i32 x = 0; x < width; ++x) {
            // Samples go row by row, and repeated calls put whole planes one after another.
            // Dividing by the size less one takes 17 columns from 0 / 16 to 16 / 16, so a width or
            // height of 1 would divide by zero.
            planes.push_back(round_to<u16>(sample(squared_radius(
                to_float(x) / to_float(width - 1), to_float(y) / to_float(height - 1)))));
        }
    }
}

// Stores each light's gains twice, in the library's table set and in the reference section, and
// its white in `lsc_chromaticities`. All three are filled in the order of `lsc_lights`, so an
// index means the same light in each.
void measure_shading(characterisation& cmc) {
    lsc_table_set& set = cmc.lsc_sections.emplace();
    set.grid_info = {{}, 100, {}, oq_zeq_lsc_mode_calibrated, 0, lsc_width, lsc_height};
    lsc_reference_section reference{lsc_width, lsc_height, {}};
    u16 light_source_type = 2;  // none of these types counts as related to another
    for (const illuminant& light : lsc_lights) {
        const oq_cmc_light_source source = light_source(light.cct);
        lsc_reference_table table{1, {light_source_type++, 0, source.cie_x, source.cie_y}, {}};
        const rgb strengths = shading_strength(light);
        // The planes go green, red, blue, green, the channel order that `calibrate` also uses for
        // its averages.
        for (const float strength : {strengths.g, strengths.r, strengths.b, strengths.g}) {
            // In Q12 a gain of 1 is 4096, so a u16 has room for gains just below 16.
            append_plane(table.gains, lsc_width, lsc_height, [&](float radius_squared) {
                return q12 * shading_gain(strength, radius_squared);
            });
        }
        set.add(table.head, table.gains);
        reference.tables.push_back(table);
        cmc.lsc_chromaticities.push_back(fixed(white_point(light), q8));
    }
    cmc.lsc_reference = reference;
    cmc.lsc_method = {oq_cmc_upscale_polynomial};
}

i16 position_for(const lens_model& lens, float distance_mm) {
    return round_to<i16>(focus_position(lens, distance_mm));
}

i16 position_for_infinity(const lens_model& lens) {
    return position_for(lens, std::numeric_limits<float>::infinity());
}

oq_cmc_optomechanics measure_optomechanics(const lens_model& lens) {
    constexpr float hyperfocal_mm = 1800;
    // The reference travels and positions form two pairs: travel 0 with the position for infinity,
    // and the travel to 100 mm with the position for 100 mm. Both halves of a pair must come from
    // the same distance, or the relation between travel and position is skewed.
    const auto travel = [](float distance_mm) { return round_to<u16>(travel_um(distance_mm)); };
    return {.actuator_kind = oq_cmc_actuator_unshifted,
            .focal_length = round_to<u16>(100 * lens_model::focal_length_mm),
            .lens_offset_horz_to_down = 80,
            .lens_offset_up_to_horz = 80,
            .range_inf_to_85mm = travel(85),
            .range_inf_to_100mm = travel(100),
            .range_inf_to_300mm = travel(300),
            .range_inf_to_500mm = travel(500),
            .range_inf_to_950mm = travel(950),
            .range_inf_to_1200mm = travel(1200),
            .range_inf_to_hyperfocal = travel(hyperfocal_mm),
            .ref_travel_1 = 0,
            .ref_travel_2 = travel(near_reference_mm),
            .end_travel = end_position - lens_model::infinity_position,
            .ref_position_1 = position_for_infinity(lens),
            .ref_position_2 = position_for(lens, near_reference_mm),
            .lens_range_upper_limit = lens_model::upper_limit,
            .lens_range_lower_limit = 0,
            .lens_movement_time = 24000,
            .nd_transmission = 0,
            .aperture_count = 1};
}

// Only the lens and the two flash emitters come from `parts`. Everything else is built from the
// constants and models shared by all simulated modules.
characterisation characterise(const hardware& parts) {
    constexpr u32 unity_q16 = 65536;
    constexpr u32 max_gain = 16;
    const auto black = [](u32 time_us, u32 gain, u16 dark_signal_q8) {
        // The level is in Q8, with the dark signal added in the same scale: 16 * 256 + 240 = 4336,
        // or about 16.94 levels. All four channels get the same value.
        const auto level = zeq::saturate_to<u16>(black_level * 256 + dark_signal_q8);
        return oq_cmc_black_level_entry{time_us, gain * unity_q16, {level, level, level, level}};
    };
    characterisation cmc;
    cmc.general = {"SIM-8M-0001", array_width, array_height, oq_zeq_color_order_swap_pairs};
    cmc.module_text = "Simulated camera module";
    // The entries are the four corners of exposure time and gain, with a dark signal that grows
    // along both.
    cmc.black_level = {black(1000, 1, 0), black(66666, 1, 16), black(1000, max_gain, 64),
                       black(66666, max_gain, 240)};
    cmc.sensitivity = {100};
    cmc.optomechanics = measure_optomechanics(parts.lens);
    cmc.apertures = std::vector<u16>{200};
    measure_shading(cmc);
    cmc.nvm_color_order = {oq_zeq_color_order_swap_pairs};
    cmc.light_sources = measure_light_sources();
    cmc.flash_chromaticity = emitter_color(parts.flash.emitters[0]);
    cmc.flash_emitters = {emitter_color(parts.flash.emitters[0]),
                          emitter_color(parts.flash.emitters[1])};
    cmc.color_matrices = measure_color_matrices();
    // A single range in which the code is proportional to the gain: its ends pair gain 1 with
    // `analog_unity_code` and gain 16 with 16 times that code.
    cmc.analog_gain.emplace().ranges = {
        {unity_q16, max_gain * unity_q16, analog_unity_code, max_gain * analog_unity_code, 1}};
    cmc.digital_gain = {digital_unity_code, 4 * digital_unity_code};
    cmc.sensor_limits = {.max_coarse_lines = 65535, .max_line_length = 32767};
    return cmc;
}

calibration calibrate(const lens_model& lens) {
    calibration memory;
    // Beside a characterisation the library pairs `near` with the first reference point, which is
    // the one at infinity.
    const i16 first = position_for_infinity(lens);
    // Uses the same lens and the same distance as the second reference point in
    // `measure_optomechanics`, so that both sources describe one actuator.
    const i16 second = position_for(lens, near_reference_mm);
    memory.focus = {.far = {second, second}, .near = {first, first}};
    memory.start = start_position;
    memory.end = end_position;

    // Spreads 0.27 to 0.49 over the codes 0 to 255, for x and y alike; 0.45 gives 209. A
    // coordinate outside that span has no code in a u8.
    const auto code = [](float cie) { return round_to<u8>((cie - 0.27f) / 0.22f * 255); };
    // Green lies 800 above the black level and the other channels in proportion. A ratio of 0.5 is
    // stored as 416; taking off the black level gives 400 / 800 = 0.5 again.
    const auto average = [](float ratio) { return round_to<u16>(black_level + 800 * ratio); };
    for (const float cct : calibration_ccts) {
        const cie_xy xy = black_body_xy(cct);
        const chromaticity white = white_point({.cct = cct});
        memory.light_sources.push_back(
            {code(xy.x),
             code(xy.y),
             {average(1), average(white.r_per_g), average(white.b_per_g), average(1)}});
    }

    // The exponent 12 describes the factor `q12` applied to the samples below, so the two must
    // change together.
    shading_ratios ratios{.scale_exponent = 12, .samples = {}};
    // Each channel gets the same plane. The samples hold the falloff itself with no 1 added, so a
    // lens without extra falloff yields zeros throughout.
    for (size_t channel = 0; channel < zeq::bayer_channels; ++channel) {
        append_plane(ratios.samples, ratio_width, ratio_height, [&](float radius_squared) {
            return q12 * lens.extra_falloff * radius_squared;
        });
    }
    memory.lsc_width = ratio_width;
    memory.lsc_height = ratio_height;
    memory.lsc = {ratios};
    return memory;
}

tuning tune() {
    awb_map_group white_map;
    for (const float cct : locus_ccts) {
        // The points are positional: middle, outer, inner, each with its low side first. They all
        // have the same type, so a swapped pair would still compile and would turn the region
        // inside out.
        white_map.items.push_back({round_to<u16>(cct), beside_locus(cct, -middle_width),
                                   beside_locus(cct, middle_width), beside_locus(cct, -outer_width),
                                   beside_locus(cct, outer_width), beside_locus(cct, -inner_width),
                                   beside_locus(cct, inner_width)});
    }
    tuning records;
    awb_record& awb = records.awb.emplace();
    awb.tuning_revision = 3;
    awb.restriction_maps = {white_map};
    // Only daylight is brighter than 10,000 lux.
    awb.lux_cct_ranges = {{10000, 2300, 10000}, {30000, 4500, 10000}};
    awb.skin_gamut = diamond({skin.r / skin.g, skin.b / skin.g}, outer_width);
    // Emplacing a record is enough to have it written, here with built-in values only. The gbce
    // and saturation records stay empty and are left out of the container.
    records.af.emplace();
    records.ae.emplace();
    records.pa.emplace();
    return records;
}

}  // namespace

// Characterisation and calibration are derived from the same lens, which keeps their focus
// positions consistent. For other hardware, pass the same `parts` that the camera uses.
camera_module standard_module(const hardware& parts) {
    return {tune(), characterise(parts), calibrate(parts.lens)};
}

}  // namespace sim
