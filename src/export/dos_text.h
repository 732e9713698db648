// Building export files in memory as DOS text: every line ends with CR LF and integers are
// written in their minimal decimal form, with a minus sign for negatives.
#pragma once

#include <algorithm>
#include <charconv>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace relivox {

// The text so far. The buffer grows ahead of the text, so that a line is written with one
// capacity check instead of one per piece.
struct DosText {
  std::string bytes;
  size_t used = 0;
};

// Literals keep their length known at compile time.
template <size_t N>
constexpr size_t PieceBound(const char (&)[N]) {
  return N - 1;
}
inline constexpr size_t PieceBound(std::string_view text) { return text.size(); }
inline constexpr size_t PieceBound(std::integral auto) { return 20; }

template <size_t N>
char* PutPiece(char* at, const char (&text)[N]) {
  std::memcpy(at, text, N - 1);
  return at + N - 1;
}
inline char* PutPiece(char* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}
inline char* PutPiece(char* at, std::integral auto value) {
  return std::to_chars(at, at + 20, static_cast<long long>(value)).ptr;
}

// Appends the pieces, written one after another, as one line.
template <typename... Pieces>
void DosLine(DosText& out, const Pieces&... pieces) {
  const size_t bound = (PieceBound(pieces) + ... + 2);
  if (out.used + bound > out.bytes.size()) {
    out.bytes.resize(std::max(out.bytes.size() * 2, out.used + bound));
  }
  char* at = out.bytes.data() + out.used;
  ((at = PutPiece(at, pieces)), ...);
  *at++ = '\r';
  *at++ = '\n';
  out.used = static_cast<size_t>(at - out.bytes.data());
}

// The finished text.
inline std::string TakeText(DosText& out) {
  out.bytes.resize(out.used);
  return std::move(out.bytes);
}

// A 16-bit computation read as a signed value, as the progress bar is given it.
constexpr int16_t Wrap16(long long value) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned long long>(value) & 0xFFFFu));
}

}  // namespace relivox
