// Decode costs told from headers: the figures that decide how many pictures a batch decodes
// at once, on small real files whose headers are patched to the sizes that matter.
#include <gtest/gtest.h>

#include <cstring>

#include "import/decode_cost.h"
#include "import/photo_fixture.h"

namespace relivox {
namespace {

constexpr uint64_t kMB = 1ull << 20;

uint64_t CostOf(const std::vector<uint8_t>& file) {
  return DecodeBytes([&](uint64_t offset, std::span<uint8_t> out) {
    if (offset > file.size() || out.size() > file.size() - offset) return false;
    std::memcpy(out.data(), file.data() + offset, out.size());
    return true;
  });
}

// The signature and IHDR of a PNG of that size; nothing else is read.
std::vector<uint8_t> PngHeader(uint32_t w, uint32_t h, bool interlaced) {
  std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (uint32_t v : {w, h})
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
  b.insert(b.end(), {8, 0, 0, 0, static_cast<uint8_t>(interlaced ? 1 : 0), 0, 0, 0, 0});
  return b;
}

// A real JPEG whose frame header is made to say w x h.
std::vector<uint8_t> JpegSaying(uint32_t w, uint32_t h, int channels, bool progressive, int orientation = 1) {
  std::vector<uint8_t> file = test::MakeJpeg(16, 16, channels, [](int x, int y) -> test::Rgba {
    return {uint8_t(x * 9), uint8_t(y * 9), 40, 255};
  }, progressive, orientation == 1 ? std::vector<uint8_t>{} : test::ExifBlock(orientation));
  for (size_t k = 2; k + 8 < file.size(); ++k)
    if (file[k] == 0xFF && (file[k + 1] == 0xC0 || file[k + 1] == 0xC2)) {
      file[k + 5] = static_cast<uint8_t>(h >> 8), file[k + 6] = static_cast<uint8_t>(h);
      file[k + 7] = static_cast<uint8_t>(w >> 8), file[k + 8] = static_cast<uint8_t>(w);
      break;
    }
  return file;
}

TEST(DecodeCost, FollowsWhatTheDecoderHoldsWhole) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    uint64_t atLeast, atMost;
  };
  const Case kCases[] = {
      // Held whole as RGBA: 8192 x 8192 x 4.
      {"interlaced PNG 8192^2", PngHeader(8192, 8192, true), 256 * kMB, 300 * kMB},
      {"plain PNG 8192^2, rows only", PngHeader(8192, 8192, false), 0, 8 * kMB},
      {"PNG over the pixel limit, refused at its header", PngHeader(65535, 65535, true), 0, 8 * kMB},
      // Every component's coefficients: colour 4:2:0 is 1.5 samples a pixel, 2 bytes each.
      {"progressive colour JPEG 8000^2", JpegSaying(8000, 8000, 3, true), 180 * kMB, 200 * kMB},
      {"progressive grey JPEG 8000^2", JpegSaying(8000, 8000, 1, true), 120 * kMB, 135 * kMB},
      {"baseline colour JPEG 8000^2, rows only", JpegSaying(8000, 8000, 3, false), 0, 8 * kMB},
      // Turned upright: the grey image, one byte a pixel, beside the rows.
      {"baseline JPEG 8000^2 on its side", JpegSaying(8000, 8000, 3, false, 6), 61 * kMB, 70 * kMB},
      {"JPEG over the pixel limit", JpegSaying(65000, 65000, 3, true), 0, 8 * kMB},
      {"a JPEG cut before its frame", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F'}, kWorstDecodeBytes,
       kWorstDecodeBytes},
      {"neither PNG nor JPEG", {10, 5, 1, 8}, 0, 8 * kMB},
      {"empty", {}, 0, 8 * kMB},
  };
  for (const Case& c : kCases) {
    const uint64_t cost = CostOf(c.file);
    EXPECT_GE(cost, c.atLeast) << c.what << ": " << cost / kMB << " MB";
    EXPECT_LE(cost, c.atMost) << c.what << ": " << cost / kMB << " MB";
  }
}

// Markers that loop or claim lengths beyond the file end the walk without a hang.
TEST(DecodeCost, HostileMarkersEndTheWalk) {
  std::vector<uint8_t> fill = {0xFF, 0xD8};
  fill.insert(fill.end(), 100000, 0xFF);  // nothing but fill bytes
  EXPECT_EQ(CostOf(fill), kWorstDecodeBytes);
  std::vector<uint8_t> manyMarkers = {0xFF, 0xD8};
  for (int k = 0; k < 2000; ++k) manyMarkers.insert(manyMarkers.end(), {0xFF, 0xFE, 0x00, 0x02});
  EXPECT_EQ(CostOf(manyMarkers), kWorstDecodeBytes);
  EXPECT_EQ(CostOf({0xFF, 0xD8, 0xFF, 0xC2, 0xFF, 0xFF}), kWorstDecodeBytes);
}

}  // namespace
}  // namespace relivox
