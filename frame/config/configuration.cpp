#include "frame/config/configuration.h"

#include "base/block.h"
#include "frame/config/white_calibration.h"
#include "pa/upscale/correction.h"
#include "util/maker_note.h"

namespace zeq {
namespace {

void apply_single_table_mode(oq_cmc_data& cmc) {
    oq_zeq_lsc_grid_info* const grid = cmc.lsc_sections.grid_info;
    if (grid != nullptr && grid->mode == oq_zeq_lsc_mode_single && grid->table_count > 1)
        grid->table_count = 1;
}

bool asks_for_bicubic(const trec_tuning* tuning) {
    return tuning != nullptr && tuning->pa_record_ext &&
           tuning->pa_record_ext->upscale_method == oq_cmc_upscale_bicubic;
}

// Returns the method by which the lens-shading ratios were upscaled.
lsc_upscale_method configure(tuningconfiguration& configuration, const oq_data_blob& tuning_blob,
                             const oq_nvm_data* nvm, const oq_cmc_data* cmc, oq_mkn_handle mkn) {
    configuration.cmc = oq_cmc_deep_copy(cmc);
    trec_parse(&tuning_blob, configuration.tuning);
    configuration.focus_range = calculate_focus_range(nvm, configuration.cmc, configuration.tuning);
    if (configuration.cmc != nullptr) apply_single_table_mode(*configuration.cmc);
    if (configuration.tuning != nullptr)
        add_white_map_note(mkn, note::white_map_as_tuned, *configuration.tuning);
    if (nvm == nullptr || configuration.cmc == nullptr) return lsc_upscale_method::none;

    const lsc_upscale_method upscale_method =
        calibrate_lsc_tables(*configuration.cmc, *nvm, asks_for_bicubic(configuration.tuning));
    if (configuration.tuning != nullptr)
        calibrate_white_points(*configuration.tuning, *configuration.cmc, *nvm, mkn);
    return upscale_method;
}

}  // namespace

tuningconfiguration* tuningconfiguration_init(const oq_data_blob* tuning_blob,
                                              const oq_nvm_data* nvm, const oq_cmc_data* cmc,
                                              oq_mkn_handle mkn) {
    auto* configuration = block_create<tuningconfiguration>();
    if (configuration == nullptr) return nullptr;
    configuration->tuning = trec_default();

    const bool has_tuning_data =
        tuning_blob != nullptr && tuning_blob->data != nullptr && tuning_blob->size != 0;
    const lsc_upscale_method upscale_method =
        has_tuning_data ? configure(*configuration, *tuning_blob, nvm, cmc, mkn)
                        : lsc_upscale_method::none;
    add_note(mkn, note::lsc_upscale_method, static_cast<i16>(upscale_method));
    return configuration;
}

void tuningconfiguration_deinit(tuningconfiguration* configuration) {
    if (configuration == nullptr) return;
    trec_parse_deinit(configuration->tuning);
    oq_cmc_parser_deinit(configuration->cmc);
    block_destroy(configuration);
}

}  // namespace zeq
