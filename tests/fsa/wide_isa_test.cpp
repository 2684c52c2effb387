// Which of the library's wide files an analysis state may run.
//
// Under emulation the environment names the widest that the processor allows, ZEQ_TEST_WIDE_ISA, so
// that a wrong detection fails there instead of skipping every wide instance of the other tests.

#include <cstdlib>

#include "tests/fsa/fixture.h"
#include "tests/support/wide_isa.h"

namespace zeq::test {
namespace {

TEST(WideIsa, AStateMayRunTheWidestFilesThatThisProcessorAllows) {
    const analysis state;
    const char* const expected = std::getenv("ZEQ_TEST_WIDE_ISA");
    EXPECT_EQ(name_of(state.fsa->allowed_isa),
              expected != nullptr ? expected : name_of(processor_wide_isa()));
}

}  // namespace
}  // namespace zeq::test
