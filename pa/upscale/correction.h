// Turns the reference module's lens-shading tables into those of the individual module.
#pragma once

#include <oq_cmc_parser.h>
#include <oq_nvm.h>

#include "base/convert.h"

namespace zeq {

// The values go into the maker note.
enum class lsc_upscale_method : i16 { none = -1, polynomial = 0, bicubic = 1 };

// Rewrites the tables of a characterisation that asks for calibrated ones, and says how the ratios
// were upscaled: bicubically when either the tuning or the characterisation wants it. With `none`
// the tables are as they were.
lsc_upscale_method calibrate_lsc_tables(oq_cmc_data& cmc, const oq_nvm_data& calibration,
                                        bool tuned_bicubic);

}  // namespace zeq
