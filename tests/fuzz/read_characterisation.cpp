// The parsed characterisation, copied into a configuration and handed to the conversions of
// exposure times and gains. An input is a series of changes to a sound one.
#include <oq_exc.h>

#include "sim/hardware.h"
#include "tests/fuzz/cmc_changes.h"
#include "tests/fuzz/configure.h"
#include "tests/fuzz/modules.h"
#include "tests/fuzz/target.h"

namespace fuzz {
namespace {

// There and back, and to the neighbours, as the exposure algorithm converts.
void convert(const oq_cmc_data& cmc, float gain, i32 time_us) {
    u16 code = 0;
    u16 neighbour = 0;
    float converted = 0;
    oq_exc_analog_gain_to_sensor_units(cmc.analog_gain, gain, &code);
    oq_exc_sensor_units_to_analog_gain(cmc.analog_gain, code, &converted);
    for (const i32 direction : {-1, 1})
        oq_exc_get_analog_gain_code(cmc.analog_gain, code, direction, &neighbour);
    oq_exc_digital_gain_to_sensor_units(cmc.digital_gain, gain, &code);
    oq_exc_sensor_units_to_digital_gain(cmc.digital_gain, code, &converted);

    u16 coarse = 0;
    u16 fine = 0;
    oq_exc_exposure_time_to_sensor_units(cmc.sensor_limits, &sim::sensor_descriptor, time_us,
                                         &coarse, &fine);
}

}  // namespace

std::vector<bytes> seeds() {
    std::vector<bytes> inputs = arbitrary_inputs(16, 400);
    for (u8 module = 0; module < complete_module_count; ++module) inputs.push_back({module});
    return inputs;
}

void run(choices input) {
    const u8 module = input.raw<u8>() % complete_module_count;
    const float gain = 1 + zeq::from_fixed<4>(input.raw<u8>());
    const i32 time_us = input.raw<u16>() * 4;
    sim::characterisation cmc = *module_number(module).data.cmc;
    change_characterisation(input, cmc);

    const sim::parsed_cmc parsed = sim::encode(cmc);
    const sim::module_image& image = image_of(module);
    configure(image.tuning, image.nvm, parsed.get());
    if (parsed != nullptr) convert(*parsed, gain, time_us);
}

}  // namespace fuzz
