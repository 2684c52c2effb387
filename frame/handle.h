// The library handle: the parts of one camera. A part that could not start is null.
#pragma once

#include <oq_zeq.h>

#include <array>

#include "frame/config/configuration.h"
#include "frame/config/persistent.h"

namespace zeq {

struct fsa_frame;
struct fsa_state;
struct awb_state;
struct ae_state;
struct af_state;
struct gbce_state;
struct dsd_state;
struct pa_state;

}  // namespace zeq

struct oq_zeq_handle {
    zeq::fsa_frame* frame = nullptr;  // null before the first statistics and after refused ones
    zeq::fsa_state* fsa = nullptr;
    zeq::awb_state* awb = nullptr;
    zeq::ae_state* ae = nullptr;
    zeq::af_state* af = nullptr;
    zeq::gbce_state* gbce = nullptr;
    zeq::tuningconfiguration* tuning = nullptr;
    zeq::dsd_state* dsd = nullptr;
    zeq::pa_state* pa = nullptr;
    oq_mkn_handle mkn = nullptr;  // the caller's
    zeq::zeqd_data* zeqd = nullptr;
    std::array<char, 17> mkn_key_text{};  // goes with the records that name library and module
};
