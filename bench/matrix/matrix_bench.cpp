// The matrix kernels against Eigen built for the same instruction set. Ends with one line for each
// build: the geometric mean, over all cases, of our time divided by Eigen's.

#include <benchmark/benchmark.h>
#include <oq_vsk.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>

#include "bench/matrix/operations.h"
#include "bench/rounds.h"

namespace {

// The lens-shading fit: polynomial terms, and points of a 17 x 13 calibration grid.
constexpr int terms = 15;
constexpr int points = 221;

// The kernels take their strides in bytes, so element counts are multiplied by this.
constexpr int word = sizeof(float);

// Room for the largest operand, 15 × 221 = 3315 floats. Smaller cases use the start of the same
// buffer, with their rows packed tightly.
struct alignas(64) buffer : std::array<float, terms * points> {};
// `our_factors` and `our_pivot_index` carry the result of `decompose` to `solve`, whose signatures
// have no place for it.
buffer first_operand, second_operand, output, our_factors;
std::array<int32_t, terms> our_pivot_index;

constexpr matrix_operations ours{
    .multiply =
        [](const float* left, const float* right, float* result, int height, int depth, int width) {
            // The kernel wants width before height, the reverse of our parameters. `left` has rows
            // of `depth` elements, while `right` and `result` have rows of `width`.
            vskmMul_mm_32f(left, depth * word, word, depth, height, right, width * word, word,
                           width, depth, result, width * word, word);
        },
    .multiply_vector =
        [](const float* left, const float* vector, float* result, int height, int width) {
            vskmMul_mv_32f(left, width * word, word, width, height, vector, word, width, result,
                           word);
        },
    .transpose =
        [](const float* source, float* result, int height, int width) {
            // The result has `width` rows of `height` elements, hence its different row stride.
            vskmTranspose_m_32f(source, width * word, word, width, height, result, height * word,
                                word);
        },
    .decompose =
        [](const float* source, int size) {
            vskmLUDecomp_m_32f(source, size * word, word, our_pivot_index.data(),
                               our_factors.data(), size * word, word, size);
        },
    .solve =
        [](const float* right_side, float* solution, int size) {
            vskmLUBackSubst_mv_32f(our_factors.data(), size * word, word, our_pivot_index.data(),
                                   right_side, word, solution, word, size);
        },
};

enum class operation { multiply, multiply_vector, transpose, decompose, solve };

// The first operand has `size` rows of `depth` elements.
struct bench_case {
    const char* name;
    operation what;
    int size;
    // Square unless given: "product_4" is 4 × 4, while "product_fit" multiplies 15 × 221 by 221 ×
    // 15. The default reads `size`, which must therefore be declared first.
    int depth = size;
};

constexpr bench_case cases[] = {
    {"product_4", operation::multiply, 4},
    {"product_15", operation::multiply, terms},
    {"product_fit", operation::multiply, terms, points},
    {"vector_product_4", operation::multiply_vector, 4},
    {"vector_product_15", operation::multiply_vector, terms},
    {"vector_product_fit", operation::multiply_vector, terms, points},
    {"transpose_4", operation::transpose, 4},
    {"transpose_15", operation::transpose, terms},
    {"decomposition_4", operation::decompose, 4},
    {"decomposition_15", operation::decompose, terms},
    {"back_substitution_4", operation::solve, 4},
    {"back_substitution_15", operation::solve, terms},
};

// `slot` both selects our kernels in `time_case` and decides in `main` whether the processor can
// run the contest.
struct contest {
    const char* build;
    vsk_slot slot;
    const matrix_operations* yardstick;
};

constexpr contest contests[] = {
    {"k1", vsk_slot_sse2, &yardstick_sse2},
    {"k6", vsk_slot_avx2_fma, &yardstick_avx2_fma},
};

void time_case(benchmark::State& state, const bench_case& test, vsk_slot slot,
               const matrix_operations* side) {
    // Set on each run, because the contests share this one global and their cases may alternate.
    vskJumpIndexForMergedLibs = slot;
    // Both sides are called through a function pointer with the same arguments, so the overhead of
    // the call weighs equally on them.
    const auto repeat = [&](auto function, auto... arguments) {
        for ([[maybe_unused]] auto iteration : state) function(arguments...);
    };
    const float* const first = first_operand.data();
    const float* const second = second_operand.data();
    switch (test.what) {
        case operation::multiply:
            return repeat(side->multiply, first, second, output.data(), test.size, test.depth,
                          test.size);
        case operation::multiply_vector:
            return repeat(side->multiply_vector, first, second, output.data(), test.size,
                          test.depth);
        case operation::transpose:
            return repeat(side->transpose, first, output.data(), test.size, test.depth);
        case operation::decompose:
            return repeat(side->decompose, first, test.size);
        case operation::solve:
            // Done once, ahead of the timed loop. `solve` reads the factors that the last
            // `decompose` left, which could otherwise belong to a case of another size.
            side->decompose(first, test.size);
            return repeat(side->solve, second, output.data(), test.size);
    }
}

// Gives names such as "k1/product_4/ours". `compare` looks the times up by the same function, so
// the two cannot drift apart.
std::string name_of(const contest& pair, const bench_case& test, const char* side) {
    return std::string(pair.build) + '/' + test.name + '/' + side;
}

void register_cases(const contest& pair) {
    constexpr double seconds_each = 0.02;
    for (const bench_case& test : cases) {
        // The first pair is spelled out because the list takes its element type from it; the
        // second is converted to that type.
        for (const auto& [label, side] : {std::pair{"ours", &ours}, {"eigen", pair.yardstick}}) {
            benchmark::RegisterBenchmark(name_of(pair, test, label).c_str(), time_case, test,
                                         pair.slot, side)
                ->MinTime(seconds_each);
        }
    }
}

// Prints a line for each case that ran, and returns the geometric mean of their ratios.
double compare(const contest& pair, const std::map<std::string, double>& nanoseconds) {
    // Averaging logarithms treats gains and losses alike: ratios of 0.5 and 2 give 1, where a
    // plain mean would give 1.25.
    double log_sum = 0;
    int count = 0;
    for (const bench_case& test : cases) {
        const auto our_time = nanoseconds.find(name_of(pair, test, "ours"));
        const auto their_time = nanoseconds.find(name_of(pair, test, "eigen"));
        // A case counts when both sides have a time, so one that was not run does not distort the
        // mean.
        if (our_time == nanoseconds.end() || their_time == nanoseconds.end()) continue;

        const double ratio = our_time->second / their_time->second;
        std::printf("%-6s%-22s%10.1f%10.1f%8.2f\n", pair.build, test.name, our_time->second,
                    their_time->second, ratio);
        log_sum += std::log(ratio);
        ++count;
    }
    return count > 0 ? std::exp(log_sum / count) : NAN;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Seeded by default, so runs of the same program get the same operands. The 4 × 4 cases use
    // the first 16 numbers of a buffer, the 15 × 15 cases the first 225.
    std::mt19937 generator;
    std::uniform_real_distribution<float> element(-1, 1);
    for (buffer* operand : {&first_operand, &second_operand}) {
        std::ranges::generate(*operand, [&] { return element(generator); });
    }

    // A build that this processor cannot run has no cases, and "nan" as its figure.
    vskInit();
    // This must finish before the first benchmark runs: the index still holds what `vskInit`
    // chose, and `time_case` overwrites it.
    for (const contest& pair : contests) {
        // Slots are compared as an order, in which a processor that runs one slot also runs the
        // lower ones.
        if (pair.slot <= vskJumpIndexForMergedLibs) register_cases(pair);
    }

    const std::map<std::string, double> nanoseconds = fastest_of_rounds(7);

    std::printf("%-6s%-22s%10s%10s%8s\n", "build", "case", "ours, ns", "Eigen, ns", "ratio");
    std::map<std::string, double> means;
    // `compare` prints its table as it goes, so the means are kept and printed after the last
    // table. The map orders them by build name.
    for (const contest& pair : contests) means[pair.build] = compare(pair, nanoseconds);
    for (const auto& [build, mean] : means) std::printf("matrix_%s %.3f\n", build.c_str(), mean);
}
