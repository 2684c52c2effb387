// The size of the processor's largest data or unified cache.
#pragma once

#include "cpu/cpuid.h"

namespace zeq {

// In bytes, for a processor that has leaf 2; 0 when it describes none.
u32 largest_cache_bytes(cpuid_source processor);

}  // namespace zeq
