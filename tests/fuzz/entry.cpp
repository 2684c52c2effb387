// The calls through which libFuzzer drives a target.
#include <oq_log.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "tests/fuzz/target.h"

using namespace fuzz;

extern "C" size_t LLVMFuzzerMutate(u8* data, size_t size, size_t max_size);

namespace {

void write_seeds(const std::string& folder) {
    int number = 0;
    for (const bytes& seed : seeds()) {
        std::ofstream file(folder + "/seed-" + std::to_string(++number), std::ios::binary);
        file << std::string(seed.begin(), seed.end()) << std::flush;
        if (!file) std::exit(EXIT_FAILURE);
    }
}

// Stored data has long stretches of zeros, and its counts and indices lie among the other bytes.
size_t likely_field(std::span<const u8> data, std::minstd_rand& random) {
    size_t position = random() % data.size();
    for (int tries = random() % 2 == 0 ? 0 : 200; tries > 0 && data[position] == 0; --tries) {
        position = random() % data.size();
    }
    return position;
}

template <class Field>
void vary_field(std::span<u8> data, size_t position, choices& decisions) {
    zeq::byte_reader reader{data.subspan(position)};
    auto field = zeq::read_value<Field>(reader);
    decisions.vary(field);
    zeq::byte_writer writer{data.subspan(position)};
    zeq::write_fields(writer, field);
}

}  // namespace

// A request for very much memory fails, as it would in a camera.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1:max_allocation_size_mb=64:quarantine_size_mb=32";
}

extern "C" const char* __ubsan_default_options() {
    return "print_stacktrace=1";
}

extern "C" int LLVMFuzzerInitialize(int* argument_count, char*** arguments) {
    oq_log_set_sink([](void*, int, const char*) {}, nullptr);
    constexpr std::string_view option = "--write-seeds=";
    for (const std::string argument : std::span(*arguments, *arguments + *argument_count)) {
        if (!argument.starts_with(option)) continue;
        write_seeds(argument.substr(option.size()));
        std::exit(EXIT_SUCCESS);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    run(choices({data, size}));
    return 0;
}

// A run takes dozens of frames, so it should try much at once. Two mutations in three leave every
// byte in its place and give several fields a free value.
extern "C" size_t LLVMFuzzerCustomMutator(u8* data, size_t size, size_t max_size, unsigned seed) {
    std::minstd_rand random(sim::random_bits(seed, 0));
    if (size == 0 || random() % 3 == 0) return LLVMFuzzerMutate(data, size, max_size);

    std::array<u8, 128> noise{};
    for (u8& byte : noise) byte = zeq::wrap_to<u8>(random());
    choices decisions(noise);
    const std::span<u8> input(data, size);
    for (u32 left = 1 + decisions.below(8); left > 0; --left) {
        const size_t position = likely_field(input, random);
        const size_t even = position - position % 2;
        decisions.one_of([&] { vary_field<u8>(input, position, decisions); },
                         [&] { vary_field<u16>(input, even, decisions); },
                         [&] { vary_field<zeq::i16>(input, even, decisions); },
                         [&] { vary_field<i32>(input, even, decisions); },
                         [&] { vary_field<float>(input, position - position % 4, decisions); });
    }
    return size;
}
