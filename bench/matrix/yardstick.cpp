// Eigen at its best for run-time sizes: no temporaries, and no allocation once a size has been
// seen.

#include <Eigen/Dense>

#include "bench/matrix/operations.h"

namespace {

using matrix = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
using matrix_in = Eigen::Map<const matrix>;
using matrix_out = Eigen::Map<matrix>;
using vector_in = Eigen::Map<const Eigen::VectorXf>;
using vector_out = Eigen::Map<Eigen::VectorXf>;

// Shared by `decompose`, which overwrites it, and `solve`, which reads it, so a decomposition of
// the same size must come first. Its storage is reused while the size stays the same.
Eigen::PartialPivLU<matrix> factors;

}  // namespace

const matrix_operations YARDSTICK{
    .multiply =
        [](const float* left, const float* right, float* result, int height, int depth, int width) {
            // Without `noalias`, Eigen would compute the product into a temporary and then copy
            // it. In return, `result` must not overlap either operand.
            matrix_out(result, height, width).noalias() =
                matrix_in(left, height, depth) * matrix_in(right, depth, width);
        },
    .multiply_vector =
        [](const float* left, const float* vector, float* result, int height, int width) {
            vector_out(result, height).noalias() =
                matrix_in(left, height, width) * vector_in(vector, width);
        },
    .transpose =
        [](const float* source, float* result, int height, int width) {
            // The sides swap: from a 2 by 3 source, element 1 (row 0, column 1) goes to element 2
            // of the 3 by 2 result.
            matrix_out(result, width, height) = matrix_in(source, height, width).transpose();
        },
    .decompose = [](const float* source,
                    int size) { factors.compute(matrix_in(source, size, size)); },
    .solve =
        [](const float* right_side, float* solution, int size) {
            vector_out(solution, size) = factors.solve(vector_in(right_side, size));
        },
};
