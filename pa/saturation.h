// The saturation factor of the pipeline, which mutes colour where it would be mostly noise.
#pragma once

#include <oq_zeq_ae.h>

#include "frame/config/configuration.h"

namespace zeq {

// By the illuminance when the tuning has a saturation table, else by the analog gain. `saturation`
// stays as it is when the table is switched off, or when there is neither table nor `exposure`.
void modify_saturation(u16 lux, const tuningconfiguration& tuning,
                       const oq_zeq_exposure_parameters* exposure, float& saturation);

}  // namespace zeq
