// A test of the library's wide files against the plain code, once for each instruction set that
// they are built for: each instance is named for its set, and skipped where this processor may not
// run it, as an emulated lesser processor may not.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "cpu/level.h"
#include "fsa/state.h"

namespace zeq {

void PrintTo(wide_isa isa, std::ostream* out);

}  // namespace zeq

namespace zeq::test {

// "Plain", "Avx" or "Avx2": the end of an instance's name, and what ZEQ_TEST_WIDE_ISA holds.
std::string name_of(wide_isa isa);
std::string instance_name(const testing::TestParamInfo<wide_isa>& instance);

// The fixture of such a test. Its suite is instantiated with the sets to run and `instance_name`:
//     using Suite = wide_isa_test;
//     INSTANTIATE_TEST_SUITE_P(, Suite, testing::Values(wide_isa::avx), instance_name);
class wide_isa_test : public testing::TestWithParam<wide_isa> {
protected:
    void SetUp() override;
};

// Lets a handle's analyses run the wide files of `isa` alone, and gives the handle back its own
// choice when it goes out of scope, so that nothing after the test runs on a set it did not ask
// for.
class chosen_isa {
public:
    chosen_isa(fsa_state& state, wide_isa isa);
    ~chosen_isa();
    chosen_isa(const chosen_isa&) = delete;
    chosen_isa& operator=(const chosen_isa&) = delete;

private:
    fsa_state& state_;
    wide_isa own_;
};

}  // namespace zeq::test
