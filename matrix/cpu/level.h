// The choice of the dispatch slot: from the detected features, or by processor-type code.
#pragma once

#include <oq_vsk.h>

#include "base/convert.h"

namespace zeq {

struct dispatch_level {
    vsk_slot slot;
    u32 enabled_features;
};

dispatch_level level_for_features(u32 detected);

vskStatus ownvskStaticInitCpu(i32 cpuType);

}  // namespace zeq
