// The grid vertices a surface uses, numbered in grid order, as the solid and the streamed
// 3MF number them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace relivox {

// A bit a vertex, and once counted the count before each word of 64 and a byte a vertex for
// the count before it within its word, so that a number is two loads (a quarter of the
// memory of a number a vertex).
class UsedVertices {
 public:
  explicit UsedVertices(size_t vertices) : bits_((vertices + 63) / 64, 0), before_(bits_.size() + 1, 0) {}
  void Mark(size_t v) { bits_[v >> 6] |= uint64_t{1} << (v & 63); }
  bool Used(size_t v) const { return (bits_[v >> 6] >> (v & 63)) & 1; }
  // Counts the marks; after it, Slot gives each used vertex its number.
  uint32_t Count() {
    within_.resize(64 * bits_.size());
    for (size_t w = 0; w < bits_.size(); ++w) {
      uint8_t n = 0;
      for (int k = 0; k < 64; ++k) {
        within_[64 * w + k] = n;
        n = static_cast<uint8_t>(n + ((bits_[w] >> k) & 1));
      }
      before_[w + 1] = before_[w] + n;
    }
    return before_.back();
  }
  // The used vertices before v (its number when it is used), for any v below the size.
  uint32_t Slot(size_t v) const { return before_[v >> 6] + within_[v]; }

 private:
  std::vector<uint64_t> bits_;
  std::vector<uint32_t> before_;
  std::vector<uint8_t> within_;
};

}  // namespace relivox
