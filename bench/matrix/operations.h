// The five matrix operations on packed row-major operands, as both sides of the comparison offer
// them. Sizes are known only at run time.
#pragma once

struct matrix_operations {
    void (*multiply)(const float* left, const float* right, float* result, int height, int depth,
                     int width);
    void (*multiply_vector)(const float* left, const float* vector, float* result, int height,
                            int width);
    void (*transpose)(const float* source, float* result, int height, int width);
    // Each side keeps the factors of its last decomposition, in its own form, for `solve`.
    void (*decompose)(const float* source, int size);
    void (*solve)(const float* right_side, float* solution, int size);
};

// Eigen, compiled for each instruction set.
[[gnu::visibility("default")]] extern const matrix_operations yardstick_sse2;
[[gnu::visibility("default")]] extern const matrix_operations yardstick_avx2_fma;
