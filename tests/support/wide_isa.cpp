/*
 * Names instruction sets for test output, skips instances the processor cannot run and switches a
 * handle's permitted set for a scope.
 */
#include "tests/support/wide_isa.h"

#include <utility>

namespace zeq {

// GoogleTest finds this by argument-dependent lookup, so it must stay in the enum's namespace.
void PrintTo(wide_isa isa, std::ostream* out) {
    *out << test::name_of(isa);
}

}  // namespace zeq

namespace zeq::test {

std::string name_of(wide_isa isa) {
    switch (isa) {
        case wide_isa::none:
            return "Plain";
        case wide_isa::avx:
            return "Avx";
        case wide_isa::avx2:
            return "Avx2";
    }
    return "Unknown" + std::to_string(static_cast<int>(isa));
}

std::string instance_name(const testing::TestParamInfo<wide_isa>& instance) {
    return name_of(instance.param);
}

void wide_isa_test::SetUp() {
    // Relies on the enumerators rising from lesser to greater sets.
    if (processor_wide_isa() < GetParam())
        GTEST_SKIP() << "this processor may not run the files built for " << name_of(GetParam());
}

chosen_isa::chosen_isa(fsa_state& state, wide_isa isa)
    : state_(state), own_(std::exchange(state.allowed_isa, isa)) {}

chosen_isa::~chosen_isa() {
    state_.allowed_isa = own_;
}

}  // namespace zeq::test
