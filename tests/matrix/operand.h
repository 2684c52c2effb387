// A matrix as a caller would lay it out, among guard bytes.
#pragma once

#include <gtest/gtest.h>
#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstring>

#include "base/convert.h"
#include "tests/matrix/model.h"

namespace zeq {

struct layout {
    i32 offset = 0;  // bytes past a multiple of 32
    i32 element_stride = 4;
    i32 row_padding = 0;  // bytes
    bool by_columns = false;

    [[nodiscard]] bool is_packed() const { return element_stride == 4 && !by_columns; }
};

inline std::ostream& operator<<(std::ostream& out, const layout& form) {
    return out << "offset " << form.offset << ", stride " << form.element_stride << ", padding "
               << form.row_padding << (form.by_columns ? ", by columns" : "");
}

// A vector is a matrix of one row.
class operand {
public:
    i32 height;
    i32 width;
    i32 row_stride;
    i32 element_stride;

    operand(i32 rows, i32 columns, layout form) : height(rows), width(columns) {
        element_stride = form.element_stride;
        row_stride = (form.by_columns ? height : width) * element_stride + form.row_padding;
        if (form.by_columns) std::swap(row_stride, element_stride);

        const size_t extent = size_t((height - 1) * row_stride + (width - 1) * element_stride + 4);
        bytes_.resize(extent + 3 * margin);
        std::memset(bytes_.data(), guard, bytes_.size());
        start_ =
            margin - reinterpret_cast<std::uintptr_t>(bytes_.data()) % 32 + size_t(form.offset);
        end_ = start_ + extent;
        fence_off();
    }

    operand(const model::matrix& values, layout form)
        : operand(i32(values.size()), i32(values[0].size()), form) {
        write(values, bytes_.data());
    }

    operand(const operand&) = delete;
    ~operand() { ASAN_UNPOISON_MEMORY_REGION(bytes_.data(), bytes_.size()); }

    template <class Element = float>
    Element* data() {
        return reinterpret_cast<Element*>(&bytes_[start_]);
    }
    std::uintptr_t address() { return reinterpret_cast<std::uintptr_t>(data()); }

    // Bit for bit, and with guard bytes everywhere else, an empty row's elements included.
    testing::AssertionResult holds(const model::matrix& values) {
        std::vector<u8> expected(bytes_.size(), guard);
        write(values, expected.data());
        ASAN_UNPOISON_MEMORY_REGION(bytes_.data(), bytes_.size());
        if (bytes_ == expected) return testing::AssertionSuccess();
        const auto wrong = std::ranges::mismatch(bytes_, expected).in1 - bytes_.begin();
        return testing::AssertionFailure() << "differs at byte " << wrong - std::ptrdiff_t(start_)
                                           << " of " << height << " x " << width;
    }

private:
    static constexpr u8 guard = 0x7B;  // four of them are a float that swamps any sum
    static constexpr size_t margin = 64;

    std::vector<u8> bytes_;
    size_t start_;
    size_t end_;

    // Lets the address sanitizer catch reads too.
    void fence_off() {
        ASAN_POISON_MEMORY_REGION(bytes_.data(), start_);
        ASAN_POISON_MEMORY_REGION(&bytes_[end_], bytes_.size() - end_);
    }

    void write(const model::matrix& values, u8* bytes) const {
        u8* row = bytes + start_;
        for (const model::row& elements : values) {
            const float* const source = elements.data();
            for (size_t i = 0, count = elements.size(); i < count; ++i) {
                std::memcpy(row + i * size_t(element_stride), source + i, sizeof(float));
            }
            row += row_stride;
        }
    }
};

}  // namespace zeq
