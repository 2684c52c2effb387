/*
 * Computes the colour and filter statistics that one frame of a scene would give. `render` first
 * works out what the frame's exposures have in common: the light from each surface, the surface
 * that each cell sees and the shading that remains. `expose` then scales this by an exposure's
 * time and gain and adds flicker, clipping and noise. A cell's index picks both its surface and
 * its shading factors, so these grids must have the sensor's grid size.
 */
#include "sim/render.h"

#include <algorithm>

#include "base/lsc_tables.h"
#include "sim/math.h"

namespace sim {
namespace {

using zeq::to_float;

// In the sensor's colour order: Gr, R, B, Gb.
using bayer = std::array<float, zeq::bayer_channels>;

// The level of a white surface at 1 lux, 1 us and gain 1, for a sensitivity of ISO 100.
constexpr float level_per_lux_us = 256 * 100 / 7758375470.4f / mid_grey.g;
constexpr float full_scale = 255;

bayer bayer_of(const rgb& color, float factor) {
    return {color.g * factor, color.r * factor, color.b * factor, color.g * factor};
}

// A surface as the sensor sees it in this frame.
struct lit_surface {
    bayer ambient;  // levels per microsecond at gain 1
    // Kept apart from `ambient` because mains flicker scales only that part.
    bayer flash;
    float texture;  // its share of the sharpest image's filter response
    float filter_ratio;
};

// What all exposures of a frame share.
struct image {
    // Entry 0 is the background and entry n the nth patch; `paint_patches` numbers them the same
    // way.
    std::vector<lit_surface> surfaces;
    grid<u32> surface_of_cell;
    grid<bayer> shading;  // of lens and table together; empty when they cancel
};

struct integration {
    double time_us;
    float gain;
};

// The sensor codes decide, unless their line length is 0; then the requested parameters are used
// as they are.
integration integration_of(const exposure_settings& exposure) {
    const oq_zeq_exposure_parameters& wanted = exposure.parameters;
    const oq_zeq_sensor_exposure_parameters& codes = exposure.sensor;
    if (codes.line_length == 0) {
        return {static_cast<double>(wanted.exposure_time_us),
                wanted.analog_gain * wanted.digital_gain};
    }
    // The coarse time counts lines and the fine time pixels. At 400 pixels per microsecond, 1000
    // lines of 4000 pixels would take 4,000,000 / 400 = 10,000 us.
    const double pixels = static_cast<double>(codes.coarse_integration_time) * codes.line_length +
                          codes.fine_integration_time;
    // A code of 0 falls back on the requested gain; as a factor it would turn the image black.
    const float digital_gain = codes.digital_gain_code != 0
                                   ? to_float(codes.digital_gain_code) / digital_unity_code
                                   : wanted.digital_gain;
    return {pixels / sensor_descriptor.pixel_clock,
            to_float(codes.analog_gain_code) / analog_unity_code * digital_gain};
}

// A status other than off, main and pre counts as torch.
float flash_lux(const flash_model& flash, const oq_zeq_flash_parameters& emitter) {
    if (emitter.status == oq_zeq_flash_status_off) return 0;
    const float power = to_float(emitter.power_percent) / 100;
    if (emitter.status == oq_zeq_flash_status_main) return flash.main_lux * power;
    return (emitter.status == oq_zeq_flash_status_pre ? flash.pre_lux : flash.torch_lux) * power;
}

// The band powers of all emitters together, times their illuminance at 1 m.
rgb flash_light(const flash_model& flash, const settings& applied) {
    rgb sum;
    for (size_t i = 0; i < flash.emitters.size(); ++i) {
        const bool commanded = applied.ae && i < applied.ae->flashes.size();
        float lux = commanded ? flash_lux(flash, applied.ae->flashes[i]) : 0;
        // The assist light is the first emitter at full torch level. Taking the larger value keeps
        // it from dimming a stronger flash.
        const bool assists = i == 0 && applied.af && applied.af->use_af_assist_light != 0;
        if (assists) lux = std::max(lux, flash.torch_lux);
        if (lux == 0) continue;
        const rgb powers = band_powers(flash.emitters[i]);
        sum = {sum.r + lux * powers.r, sum.g + lux * powers.g, sum.b + lux * powers.b};
    }
    return sum;
}

// The background first, then the patches.
std::vector<lit_surface> light_surfaces(const scene& world, const hardware& parts,
                                        const frame& shot) {
    const rgb ambient = band_powers(world.light);
    const rgb flash = flash_light(parts.flash, shot.applied);
    const auto lit = [&](const surface& material) -> lit_surface {
        const float metres = material.distance_mm / 1000;
        // In units of the depth of focus: sharpness is 1 at the right lens position, 0.5 one unit
        // off and 0.1 three units off, to either side.
        const float defocus =
            (to_float(shot.lens.position) - focus_position(parts.lens, material.distance_mm)) /
            parts.lens.depth_of_focus;
        const float sharpness = 1 / (1 + defocus * defocus);
        // Flash light falls with the square of the distance, which must not be 0. With the
        // `blank_response` of `expose`, a surface of detail 1 comes to 0.15 + 0.85 = 1 when sharp
        // and 0.15 + 0.05 = 0.2 far from focus.
        return {.ambient = bayer_of(sensor_response(ambient, material.reflectance),
                                    level_per_lux_us * world.lux * material.light_factor),
                .flash = bayer_of(sensor_response(flash, material.reflectance),
                                  level_per_lux_us / (metres * metres)),
                .texture = material.detail * (0.05f + 0.8f * sharpness),
                .filter_ratio = 1.25f + std::min(material.detail, 1.0f) * sharpness};
    };
    std::vector<lit_surface> surfaces{lit(world.background)};
    for (const patch& each : world.patches) surfaces.push_back(lit(each.material));
    return surfaces;
}

// A patch that crosses the right or bottom edge has cells beyond the grid. The remainder brings
// them back on the opposite side: with 64 columns, column 66 lands on column 2.
grid<u32> paint_patches(const scene& world, const sensor_model& sensor, u64 time_us) {
    grid<u32> painted(sensor.grid_width, sensor.grid_height);
    u32 surface_index = 0;
    for (const patch& each : world.patches) {
        ++surface_index;
        const oq_coordinate_rect area = area_at(world, each, time_us);
        const i32 left = first_cell_from(area.left, painted.width);
        const i32 right = first_cell_from(area.right, painted.width);
        const i32 bottom = first_cell_from(area.bottom, painted.height);
        for (i32 y = first_cell_from(area.top, painted.height); y < bottom; ++y) {
            for (i32 x = left; x < right; ++x) {
                painted(x % painted.width, y % painted.height) = surface_index;
            }
        }
    }
    return painted;
}

// The gains of the first table at a point whose `x` and `y` run from 0 to 1, bilinearly.
bayer table_gains(const lsc_table_set& set, float x, float y) {
    const size_t width = set.grid_info.width;
    const size_t height = set.grid_info.height;
    // The table's outer points lie on the image's edges: with 17 columns, x = 0.5 falls on column
    // 8 and x = 1 on column 16, which then also serves as its own right neighbour.
    const float across = x * to_float(width - 1);
    const float down = y * to_float(height - 1);
    const auto left = zeq::trunc_to<size_t>(across);
    const auto top = zeq::trunc_to<size_t>(down);
    const size_t right = std::min(left + 1, width - 1);
    const size_t bottom = std::min(top + 1, height - 1);
    const auto mix = [](float from, float to, float share) { return from + (to - from) * share; };

    const std::span<const u16> table = set.gains(0);
    bayer gains;
    for (size_t channel = 0; channel < gains.size(); ++channel) {
        const auto along_row = [&](size_t row) {
            const size_t start = (channel * height + row) * width;
            return mix(table[start + left], table[start + right], across - to_float(left));
        };
        gains[channel] = mix(along_row(top), along_row(bottom), down - to_float(top)) / 4096;
    }
    return gains;
}

// Divides the table's gains by the lens's falloff, so a table that fits lens and light leaves
// factors near 1. Without a table the falloff alone remains if the lens shows it; otherwise the
// result is empty and `expose` skips the step.
grid<bayer> remaining_shading(const scene& world, const hardware& parts, const settings& applied) {
    const lsc_table_set* table = applied.pa && applied.pa->lsc ? &*applied.pa->lsc : nullptr;
    if (table == nullptr && !parts.lens.shows_shading) return {};

    const bayer strength = bayer_of(shading_strength(world.light), 1);
    grid<bayer> shading(parts.sensor.grid_width, parts.sensor.grid_height, {1, 1, 1, 1});
    for (i32 row = 0; row < shading.height; ++row) {
        for (i32 column = 0; column < shading.width; ++column) {
            const float x = (to_float(column) + 0.5f) / to_float(shading.width);
            const float y = (to_float(row) + 0.5f) / to_float(shading.height);
            const float radius_squared = squared_radius(x, y);
            const float own_falloff = 1 + parts.lens.extra_falloff * radius_squared;
            bayer& factors = shading(column, row);
            if (table != nullptr) factors = table_gains(*table, x, y);
            for (size_t channel = 0; channel < factors.size(); ++channel) {
                factors[channel] /= shading_gain(strength[channel], radius_squared) * own_falloff;
            }
        }
    }
    return shading;
}

// What averaging over so many periods leaves of a sine wave's amplitude.
double averaged_amplitude(double periods) {
    // The quotient is the mean over a window of that length: half a period leaves 0.64 and whole
    // periods leave nothing. For 0 it would be 0 / 0, so the limit is returned.
    return periods > 0 ? sine_of_turns(periods / 2) / (std::numbers::pi * periods) : 1;
}

// The light that a row of cells collects, over what steady light would give. Each line of the
// sensor ends its integration when it is read, one after the other from the timestamp on.
float flicker_factor(const scene& world, u64 timestamp_us, double time_us, i32 row, i32 rows) {
    if (world.mains_hz == 0) return 1;
    constexpr double readout_us = static_cast<double>(array_height) *
                                  sensor_descriptor.line_length / sensor_descriptor.pixel_clock;
    // The light pulses twice per mains period: 50 Hz gives 0.0001 pulses per microsecond, so an
    // exposure of 10,000 us spans one whole pulse and the factor comes out at 1.
    const double pulses_per_us = 2e-6 * world.mains_hz;
    const double row_us = readout_us / rows;
    // A line integrates up to its readout, so the middle of its window lies half the exposure time
    // earlier. The row's middle line stands for the whole row.
    const double middle_us = static_cast<double>(timestamp_us) + (row + 0.5) * row_us - time_us / 2;
    return to_float(1 + world.flicker_depth * averaged_amplitude(time_us * pulses_per_us) *
                            averaged_amplitude(row_us * pulses_per_us) *
                            sine_of_turns(middle_us * pulses_per_us));
}

// The pixels of a cell differ a little, so they clip one after the other.
float clipped_share(const bayer& levels) {
    // The brightest channel decides: the share is 0 up to level 250, 0.5 at 255 and 1 from 260.
    constexpr float spread = 10;
    return std::clamp((std::ranges::max(levels) - full_scale) / spread + 0.5f, 0.0f, 1.0f);
}

// Photon noise grows with the root of the level and of the gain.
oq_zeq_rgbs_cell read_out(const bayer& levels, float clipped, float noise_per_root_level,
                          u32 bits) {
    const float noise = noise_per_root_level * std::sqrt(std::min(levels[0], full_scale));
    const auto sample = [&](int channel) {
        return zeq::round_to<u8>(levels[static_cast<size_t>(channel)] +
                                 noise * deviate(bits, channel));
    };
    return {sample(0), sample(1), sample(2), sample(3), zeq::round_to<u8>(full_scale * clipped)};
}

// Clipping and the filter responses are taken from the levels before noise, so they do not follow
// the noise of the colour samples.
exposure_statistics expose(const scene& world, const sensor_model& sensor, const image& seen,
                           u64 timestamp_us, const integration& exposure, u32 seed) {
    constexpr float blank_response = 0.15f;
    constexpr float texture_unevenness = 0.2f;
    const grid<i32> no_response(sensor.grid_width, sensor.grid_height);
    exposure_statistics out{{sensor.grid_width, sensor.grid_height}, no_response, no_response};

    const float total = to_float(exposure.time_us) * exposure.gain;
    const float level_noise = 0.05f * sensor.noise * std::sqrt(exposure.gain);
    const float response_noise = 0.012f * sensor.noise;
    // Divided by the number of cells so that sums do not depend on the grid size. With 64 x 48
    // cells it is 81.4 per level, which makes 10,417 per cell at level 128 and 2,000,000 over 192
    // cells.
    const float response_per_level = 16 * 2e6f / 128 / to_float(out.rgbs.cells.size());
    u32 index = 0;
    for (i32 row = 0; row < out.rgbs.height; ++row) {
        const float flicker =
            flicker_factor(world, timestamp_us, exposure.time_us, row, out.rgbs.height);
        for (i32 column = 0; column < out.rgbs.width; ++column, ++index) {
            const lit_surface& lit = seen.surfaces[seen.surface_of_cell.cells[index]];
            bayer levels;
            for (size_t channel = 0; channel < levels.size(); ++channel) {
                levels[channel] = (lit.ambient[channel] * flicker + lit.flash[channel]) * total;
                if (!seen.shading.cells.empty())
                    levels[channel] *= seen.shading.cells[index][channel];
            }
            const float clipped = clipped_share(levels);
            const u32 bits = random_bits(seed, index);
            out.rgbs.cells[index] = read_out(levels, clipped, level_noise, bits);

            const float luma =
                std::min((levels[0] + levels[1] + levels[2] + levels[3]) / 4, full_scale);
            // Clipping wipes out the texture and leaves the blank response. The unevenness has a
            // constant seed, so a cell keeps it from frame to frame, unlike noise.
            const float texture = lit.texture * (1 - clipped) *
                                  (1 + texture_unevenness * deviate(random_bits(0, index), 0));
            // This needs a new draw: lane 0 of `bits` itself would repeat the noise of the first
            // green sample.
            const float response = response_per_level * luma * (blank_response + texture) *
                                   (1 + response_noise * deviate(random_bits(bits, 0), 0));
            out.response_1.cells[index] = zeq::round_to<i32>(response);
            out.response_2.cells[index] = zeq::round_to<i32>(response / lit.filter_ratio);
        }
    }
    return out;
}

}  // namespace

void render(const scene& world, const hardware& parts, frame& shot) {
    shot.faces = detect_faces(world, shot.timestamp_us);
    // Old results must go before the early return, or they would pass for this frame's.
    shot.exposures.clear();
    if (!shot.applied.ae) return;

    const image seen{light_surfaces(world, parts, shot),
                     paint_patches(world, parts.sensor, shot.timestamp_us),
                     remaining_shading(world, parts, shot.applied)};
    u32 seed = parts.sensor.seed;
    for (const exposure_settings& exposure : shot.applied.ae->exposures) {
        // Each seed follows from the one before and the frame's identifier, so noise differs
        // between exposures and between frames. It also depends on an exposure's place in the
        // list.
        seed = random_bits(seed, zeq::wrap_to<u32>(shot.id));
        shot.exposures.push_back(
            expose(world, parts.sensor, seen, shot.timestamp_us, integration_of(exposure), seed));
    }
}

}  // namespace sim
