// The choice of the dispatch slot: from the detected features, or by processor-type code. And the
// choice of the library's own wide files, by the same rule.
#pragma once

#include <oq_vsk.h>

#include "base/convert.h"

namespace zeq {

struct dispatch_level {
    vsk_slot slot;
    u32 enabled_features;
};

dispatch_level level_for_features(u32 detected);

// The instruction sets that the library's own wide files are built for, each with all those before
// it: a file named `_avx` is built with -mavx, one named `_avx2` with -mavx2. Every wide file gives
// the bits of the plain code beside it, so the choice changes speed alone.
enum class wide_isa : u8 { none, avx, avx2 };

// The widest that `detected` allows. Like a slot, each needs every instruction set that its files
// are compiled for.
wide_isa wide_isa_for_features(u32 detected);

// This processor's, asked of it anew at each call. It neither reads nor changes the masks that the
// kernels keep, which a host may set and which are filled on first use without a lock, so handles
// may be created on several threads at once.
wide_isa processor_wide_isa();

vskStatus ownvskStaticInitCpu(i32 cpuType);

}  // namespace zeq
