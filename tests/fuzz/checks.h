// What the library promises of its answers whatever it was given. Each check also reads every byte
// that was handed out, for the address sanitizer to see. A broken promise aborts.
#pragma once

#include <oq_nvm.h>

#include "sim/library.h"
#include "tests/fuzz/choices.h"

namespace fuzz {

// Aborts, naming the promise, when it is broken.
void require(bool holds, const char* promise);
#define REQUIRE(condition) ::fuzz::require(condition, #condition)

void check(const sim::results& answers);
void check(const oq_zeq_gbce_results& results);
void check(const oq_zeq_af_bracket_results& results, size_t position_count);
void check_container(const oq_data_blob& container);

// Every array holds as many items as its count says.
void check(const oq_nvm_data& nvm);
void check(const oq_cmc_data& cmc);  // a copy made by the library

}  // namespace fuzz
