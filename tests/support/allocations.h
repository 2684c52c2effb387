// Watches the allocations of the whole test program, the shared libraries' included.
#pragma once

#include <cstddef>

namespace zeq::test {

// Calls of malloc and calloc on this thread so far.
std::size_t allocation_count();

// How often `action` allocates.
template <class Action>
std::size_t allocations_in(Action action) {
    const std::size_t before = allocation_count();
    action();
    return allocation_count() - before;
}

// Lets `successes` allocations of this thread pass and fails the next one, once.
void fail_allocation_after(std::size_t successes);

// Withdraws a failure that is still to come; true when it has happened.
bool end_allocation_failure();

}  // namespace zeq::test
