/*
 * Takes raw module data through parsing, configuration and release, with a check on the parsed
 * memory, on the configuration and on the notes. The notes outlive the configuration that is given
 * them, so they are checked and released last.
 */
#include "tests/fuzz/configure.h"

#include "frame/config/configuration.h"
#include "tests/fuzz/checks.h"
#include "tests/fuzz/modules.h"

namespace fuzz {
namespace {

constexpr u32 notes_capacity = 64 * 1024;

oq_data_blob blob_of(std::span<const u8> data) {
    // The blob borrows the bytes, so `data` has to outlive it. A size beyond 32 bits is capped
    // instead of wrapping.
    return {data.data(), zeq::saturate_to<u32>(data.size())};
}

}  // namespace

const sim::module_image& image_of(u8 module) {
    static const std::array<sim::module_image, module_count> images = [] {
        std::array<sim::module_image, module_count> encoded;
        for (u8 i = 0; i < module_count; ++i) encoded[i] = encode(module_number(i).data);
        return encoded;
    }();
    // The remainder lets any byte select a module.
    return images[module % module_count];
}

// As creation does it: the parsed calibration memory is freed once it has been applied.
void configure(std::span<const u8> tuning, std::span<const u8> nvm, const oq_cmc_data* cmc) {
    const oq_data_blob tuning_blob = blob_of(tuning);
    const oq_data_blob nvm_blob = blob_of(nvm);
    oq_nvm_data* parsed_nvm = nullptr;
    oq_nvm_parse(&nvm_blob, &parsed_nvm);
    // The pointer stays null if parsing yields nothing, and the configuration is then built
    // without calibration memory.
    if (parsed_nvm != nullptr) check(*parsed_nvm);

    const oq_mkn_handle notes = oq_mkn_init(0, notes_capacity, 0);
    zeq::tuningconfiguration* const configuration =
        zeq::tuningconfiguration_init(&tuning_blob, parsed_nvm, cmc, notes);
    // Freed before the configuration is checked, so the check reads a configuration that has to
    // stand without the parsed memory.
    oq_nvm_deinit(parsed_nvm);
    if (configuration != nullptr && configuration->cmc != nullptr) check(*configuration->cmc);
    zeq::tuningconfiguration_deinit(configuration);
    check_container(oq_mkn_prepare(notes, 0));
    oq_mkn_uninit(notes);
}

}  // namespace fuzz
