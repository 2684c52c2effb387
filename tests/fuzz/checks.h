// What the library promises of its answers whatever it was given. Each check also reads every byte
// that was handed out, for the address sanitizer to see. A broken promise aborts.
#pragma once

#include "sim/library.h"
#include "tests/fuzz/choices.h"

namespace fuzz {

void check(const sim::results& answers);
void check(const oq_zeq_gbce_results& results);
void check(const oq_zeq_af_bracket_results& results, size_t position_count);
void check_container(const oq_data_blob& container);

}  // namespace fuzz
