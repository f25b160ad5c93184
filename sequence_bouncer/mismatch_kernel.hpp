#pragma once
// Exact pairwise mismatch counts over rows of 8-bit character codes: the hot
// loop of the outlier analysis. Rows live in a CodeMatrix whose stride is a
// multiple of 64 bytes; the padding bytes are 0 in every row, so they always
// compare equal and never count as mismatches.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace seqloom::bouncer {

class CodeMatrix {
public:
    static constexpr std::size_t kAlign = 64;

    CodeMatrix() = default;
    CodeMatrix(std::size_t rows, std::size_t columns);

    std::size_t rows() const { return rows_; }
    std::size_t columns() const { return columns_; }
    std::size_t stride() const { return stride_; }
    std::uint8_t* row(std::size_t i) { return data_.get() + i * stride_; }
    const std::uint8_t* row(std::size_t i) const { return data_.get() + i * stride_; }
    std::size_t bytes() const { return rows_ * stride_; }

private:
    struct Free {
        void operator()(std::uint8_t* p) const;
    };
    std::unique_ptr<std::uint8_t, Free> data_;
    std::size_t rows_ = 0;
    std::size_t columns_ = 0;
    std::size_t stride_ = 0;
};

// The instruction set the counting uses on this machine: "avx2", "sse2" or
// "generic".
std::string_view mismatch_kernel_name();
// The instruction sets this machine can use, fastest first, and a switch to one
// of them (false when it is not available). Switching is for tests and
// benchmarks, before any analysis runs; the fastest is used by default.
std::vector<std::string_view> available_mismatch_kernels();
bool use_mismatch_kernel(std::string_view name);

// Fills `out` (m x m, row-major, m = rows.size()) with the number of columns in
// which rows[x] and rows[y] differ; the diagonal is 0. `before_row(i)` is called
// before row i is compared with the rows before it, in increasing i (it may be
// empty). Counts must fit the count type: the caller picks uint16_t when the
// matrix has fewer than 65536 columns.
void mismatch_matrix(const CodeMatrix& matrix, std::span<const std::size_t> rows, std::uint16_t* out,
                     const std::function<void(std::size_t)>& before_row);
void mismatch_matrix(const CodeMatrix& matrix, std::span<const std::size_t> rows, std::uint32_t* out,
                     const std::function<void(std::size_t)>& before_row);

}  // namespace seqloom::bouncer
