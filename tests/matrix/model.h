// A plain scalar model of the arithmetic of every build. It shares nothing with the kernels.
#pragma once

#include <cstdint>
#include <vector>

namespace zeq::model {

using row = std::vector<float>;
using matrix = std::vector<row>;

struct worker {
    int build;    // 1 to 6
    bool packed;  // all element strides are 4
};

matrix product(worker who, const matrix& left, const matrix& right);

row vector_product(worker who, const matrix& left, const row& right, std::uintptr_t right_address);

struct decomposition {
    bool singular = false;
    std::vector<std::int32_t> pivot_index;
    matrix factors;  // a row that is not written is empty
};

decomposition decompose(worker who, matrix source);

row solve(worker who, const decomposition& lu, const row& right_side,
          std::uintptr_t solution_address);

}  // namespace zeq::model
