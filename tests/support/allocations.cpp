/*
 * Replaces malloc and calloc for the whole program with versions that count calls and can fail a
 * chosen one, then pass on to the C library or the sanitizer. The counters belong to the thread,
 * so other threads neither disturb a count nor receive its failure.
 */
#include "tests/support/allocations.h"

#include <cstdint>

// The sanitizers bring their own allocator, and call ours before their run time is ready.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define REAL(function) __interceptor_##function
#else
#define REAL(function) __libc_##function
#endif
#define UNINSTRUMENTED __attribute__((no_sanitize("address", "thread", "undefined")))

extern "C" void* REAL(malloc)(std::size_t size);
extern "C" void* REAL(calloc)(std::size_t count, std::size_t size);

namespace {

constexpr std::size_t never = SIZE_MAX;
thread_local std::size_t calls = 0;
thread_local std::size_t failing_call = never;

UNINSTRUMENTED bool next_call_fails() {
    // The counter moves on even when the call fails, so the failure cannot repeat.
    return calls++ == failing_call;
}

}  // namespace

extern "C" UNINSTRUMENTED void* malloc(std::size_t size) noexcept {
    return next_call_fails() ? nullptr : REAL(malloc)(size);
}

extern "C" UNINSTRUMENTED void* calloc(std::size_t count, std::size_t size) noexcept {
    return next_call_fails() ? nullptr : REAL(calloc)(count, size);
}

namespace zeq::test {

std::size_t allocation_count() {
    return calls;
}

void fail_allocation_after(std::size_t successes) {
    // With 10 calls made and 2 to pass, calls 10 and 11 succeed and number 12, counted from zero,
    // fails.
    failing_call = calls + successes;
}

bool end_allocation_failure() {
    const bool happened = calls > failing_call;
    failing_call = never;
    return happened;
}

}  // namespace zeq::test
