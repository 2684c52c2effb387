// Modules of one type differ in their colour response. The calibration memory holds what this one
// saw under known lights, and the characterisation what the reference module saw under them.
#pragma once

#include <oq_cmc_parser.h>
#include <oq_nvm.h>

#include "frame/config/tuning.h"
#include "util/maker_note.h"

namespace zeq {

// Scales the white maps and the flash's chromaticities by the ratio of the two responses. Nothing
// changes unless the tuning asks for it and the module's data allows it.
void calibrate_white_points(trec_tuning& tuning, oq_cmc_data& cmc, const oq_nvm_data& nvm,
                            oq_mkn_handle mkn);

// Records the first white map, if there is one.
void add_white_map_note(oq_mkn_handle mkn, note id, const trec_tuning& tuning);

}  // namespace zeq
