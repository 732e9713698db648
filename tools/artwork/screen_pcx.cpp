// Four-plane PCX encoding of a 640 x 480, 16-colour screen.
#include "screen_pcx.h"

#include <cstddef>

namespace relivox {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kBytesPerPlaneLine = kWidth / 8;

void PutLe16(std::vector<uint8_t>& out, size_t at, int value) {
  out[at] = static_cast<uint8_t>(value & 0xFF);
  out[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

// Run-length codes one plane line. A run is at most 63 bytes; a single byte of 192 or more
// needs a count of one, since on its own it would read as a count.
void EncodePlaneLine(const uint8_t* line, std::vector<uint8_t>& out) {
  int i = 0;
  while (i < kBytesPerPlaneLine) {
    uint8_t v = line[i];
    int run = 1;
    while (i + run < kBytesPerPlaneLine && run < 63 && line[i + run] == v) ++run;
    if (run > 1 || v >= 0xC0) out.push_back(static_cast<uint8_t>(0xC0 | run));
    out.push_back(v);
    i += run;
  }
}

}  // namespace

std::vector<uint8_t> EncodeScreenPcx(const std::vector<uint8_t>& pixels,
                                     const std::array<Rgb8, 16>& palette) {
  if (pixels.size() < static_cast<size_t>(kWidth) * kHeight) return {};
  std::vector<uint8_t> out(128, 0);
  out[0] = 10;  // manufacturer
  out[1] = 5;   // version
  out[2] = 1;   // run-length encoding
  out[3] = 1;   // bits per pixel and plane
  PutLe16(out, 4, 0);
  PutLe16(out, 6, 0);
  PutLe16(out, 8, kWidth - 1);
  PutLe16(out, 10, kHeight - 1);
  PutLe16(out, 12, 96);  // resolution in dots per inch, informative only
  PutLe16(out, 14, 96);
  for (int e = 0; e < 16; ++e)
    for (int c = 0; c < 3; ++c) out[16 + 3 * e + c] = palette[e][c];
  out[65] = 4;  // planes
  PutLe16(out, 66, kBytesPerPlaneLine);
  PutLe16(out, 68, 1);  // colour palette
  PutLe16(out, 70, kWidth);
  PutLe16(out, 72, kHeight);

  uint8_t line[kBytesPerPlaneLine];
  for (int y = 0; y < kHeight; ++y) {
    const uint8_t* row = pixels.data() + static_cast<size_t>(y) * kWidth;
    for (int plane = 0; plane < 4; ++plane) {
      for (int b = 0; b < kBytesPerPlaneLine; ++b) {
        uint8_t bits = 0;
        for (int k = 0; k < 8; ++k)
          if (row[8 * b + k] & (1 << plane)) bits |= static_cast<uint8_t>(0x80 >> k);
        line[b] = bits;
      }
      EncodePlaneLine(line, out);
    }
  }
  return out;
}

}  // namespace relivox
