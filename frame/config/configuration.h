// What every algorithm starts from: the tuning and the characterisation, both adapted to the
// individual module by its calibration memory.
#pragma once

#include <oq_cmc_parser.h>
#include <oq_mkn.h>
#include <oq_nvm.h>

#include <optional>

#include "frame/config/focus_range.h"
#include "frame/config/tuning.h"

namespace zeq {

// It outlives the algorithms. Without tuning data it has only the built-in tuning.
struct tuningconfiguration {
    oq_cmc_data* cmc = nullptr;     // the library's own copy; may be null
    trec_tuning* tuning = nullptr;  // null only when memory was short
    std::optional<lens_position_table> focus_range;
};

// Every argument may be null. Null when memory is short.
tuningconfiguration* tuningconfiguration_init(const oq_data_blob* tuning_blob,
                                              const oq_nvm_data* nvm, const oq_cmc_data* cmc,
                                              oq_mkn_handle mkn);

// Null is accepted.
void tuningconfiguration_deinit(tuningconfiguration* configuration);

// The parts of a configuration that may itself be missing.
inline const oq_cmc_data* characterisation_of(const tuningconfiguration* configuration) {
    return configuration != nullptr ? configuration->cmc : nullptr;
}

inline const trec_tuning* tuning_of(const tuningconfiguration* configuration) {
    return configuration != nullptr ? configuration->tuning : nullptr;
}

}  // namespace zeq
