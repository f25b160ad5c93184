#pragma once
// A set of at most eight different bytes, laid out for the loops that compare
// every byte of a text with each member at once (the statistics' byte counter,
// the parsers' counting line reader): eight slots, the members first and the
// unused slots repeating the first member, which changes no count.

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace seqloom {

class SmallByteSet {
public:
    static constexpr std::size_t kWidth = 8;

    // The different bytes of `bytes`, in the order first seen. A text with
    // none, or with more than eight different bytes, gives a set that is not
    // usable: those are counted byte by byte.
    explicit SmallByteSet(std::string_view bytes) {
        for (const char c : bytes) {
            const auto b = static_cast<unsigned char>(c);
            if (std::find(padded_.begin(), padded_.begin() + size_, b) != padded_.begin() + size_) continue;
            if (size_ == kWidth) {
                size_ = 0;
                padded_ = {};
                return;
            }
            padded_[size_++] = b;
        }
        if (size_) std::fill(padded_.begin() + size_, padded_.end(), padded_[0]);
    }

    bool usable() const { return size_ > 0; }
    // The number of members (0 when not usable).
    std::size_t size() const { return size_; }
    // The eight bytes a loop compares with: the members, then the first
    // member again (all zero when not usable).
    const std::array<unsigned char, kWidth>& padded() const { return padded_; }
    std::string_view members() const { return {reinterpret_cast<const char*>(padded_.data()), size_}; }

private:
    std::array<unsigned char, kWidth> padded_{};
    std::size_t size_ = 0;
};

}  // namespace seqloom
