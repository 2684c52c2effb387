// The state's two colour tables, built once from the tuning and the characterisation.
#pragma once

#include "base/block.h"
#include "fsa/state.h"

namespace zeq {

// Both go by the state's `tuning`.
void take_color_tables(fsa_state& fsa, block_carver& block);
void fill_color_tables(fsa_state& fsa);

}  // namespace zeq
