// Building export files in memory as DOS text: every line ends with CR LF and integers are
// written in their minimal decimal form, with a minus sign for negatives.
#pragma once

#include <charconv>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

namespace relivox {

inline void AppendPiece(std::string& out, std::string_view text) { out.append(text); }

inline void AppendPiece(std::string& out, std::integral auto value) {
  char digits[24];
  auto result = std::to_chars(digits, digits + sizeof digits, static_cast<long long>(value));
  out.append(digits, result.ptr);
}

// Appends the pieces, written one after another, as one line.
template <typename... Pieces>
void DosLine(std::string& out, const Pieces&... pieces) {
  (AppendPiece(out, pieces), ...);
  out.append("\r\n");
}

// A 16-bit computation read as a signed value, as the progress bar is given it.
constexpr int16_t Wrap16(long long value) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned long long>(value) & 0xFFFFu));
}

}  // namespace relivox
