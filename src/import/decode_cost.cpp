// Decode costs from PNG and JPEG headers. The figures follow what the decoders in photo.cpp
// allocate: libpng's rows, the image for an interlaced file, libjpeg's coefficient arrays,
// the turned image and the area averager's rows of doubles.
#include "import/decode_cost.h"
#include "import/photo_formats.h"

#include <algorithm>
#include <filesystem>
#include <array>
#include <vector>

#include "import/photo.h"
#include "import/picture_file.h"
#include "platform/files.h"

namespace relivox {

namespace {

// Rows of libpng and of the averager, the averager's sums, and the decoder's own structures.
constexpr uint64_t kRowBytesPerPixel = 64;
constexpr uint64_t kFixedBytes = 2ull << 20;
// libjpeg's limit on its large buffers (JpegReader); beyond it the decode fails at once.
constexpr uint64_t kJpegBufferCap = 512ull << 20;
constexpr int kMostMarkers = 512;

uint32_t Be16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 8 | p[1]; }
uint32_t Be32(const uint8_t* p) { return Be16(p) << 16 | Be16(p + 2); }

uint64_t PngCost(const HeaderRead& read) {
  // The signature, then IHDR: width, height, depth, colour type, compression, filter, interlace.
  std::array<uint8_t, 29> head{};
  if (!read(0, head) || std::string_view(reinterpret_cast<const char*>(head.data() + 12), 4) != "IHDR")
    return kFixedBytes;
  const uint64_t width = Be32(head.data() + 16), height = Be32(head.data() + 20);
  if (width * height > kMaxPhotoPixels) return kFixedBytes;  // refused before any row
  const bool interlaced = head[28] != 0;
  return kFixedBytes + width * kRowBytesPerPixel + (interlaced ? width * height * 4 : 0);
}

struct JpegFrame {
  bool found = false, progressive = false;
  uint64_t width = 0, height = 0;
  std::vector<std::array<int, 2>> sampling;  // horizontal and vertical factor per component
  int firstScanComponents = 0;               // 0 when no scan was reached
  int orientation = 1;
};

// Walks the markers up to the first scan, jumping over each segment by its length.
JpegFrame ReadJpegFrame(const HeaderRead& read) {
  JpegFrame frame;
  uint64_t at = 2;
  for (int n = 0; n < kMostMarkers; ++n) {
    std::array<uint8_t, 2> marker{};
    if (!read(at, marker) || marker[0] != 0xFF) return frame;
    const uint8_t code = marker[1];
    if (code == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (code == 0x01 || (code >= 0xD0 && code <= 0xD8)) {  // no length follows
      at += 2;
      continue;
    }
    if (code == 0xD9) return frame;
    std::array<uint8_t, 2> length{};
    if (!read(at + 2, length) || Be16(length.data()) < 2) return frame;
    const uint32_t payload = Be16(length.data()) - 2;
    const bool sof = code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
    std::vector<uint8_t> body;
    if (sof || code == 0xDA || code == 0xE1) {
      body.resize(payload);
      if (!read(at + 4, body)) return frame;
    }
    if (sof && !frame.found && payload >= 6) {
      frame.found = true;
      frame.progressive = code == 0xC2 || code == 0xC6 || code == 0xCA || code == 0xCE;
      frame.height = Be16(&body[1]);
      frame.width = Be16(&body[3]);
      for (size_t c = 0; c < body[5] && 6 + 3 * c + 2 < payload; ++c)
        frame.sampling.push_back({std::max(1, body[7 + 3 * c] >> 4), std::max(1, body[7 + 3 * c] & 15)});
    } else if (code == 0xE1 && frame.orientation == 1) {
      frame.orientation = ExifOrientation(body);
    } else if (code == 0xDA) {
      frame.firstScanComponents = payload >= 1 ? body[0] : 0;
      return frame;
    }
    at += 2 + 2 + payload;
  }
  return frame;
}

uint64_t JpegCost(const HeaderRead& read) {
  const JpegFrame f = ReadJpegFrame(read);
  if (!f.found || f.sampling.empty()) return kWorstDecodeBytes;
  if (f.width * f.height > kMaxPhotoPixels) return kFixedBytes;
  uint64_t cost = kFixedBytes + std::max(f.width, f.height) * kRowBytesPerPixel * f.sampling.size();
  const bool wholeCoefficients = f.progressive || f.firstScanComponents == 0 ||
                                 f.firstScanComponents < static_cast<int>(f.sampling.size());
  if (wholeCoefficients) {
    int hMax = 1, vMax = 1;
    for (const auto& s : f.sampling) hMax = std::max(hMax, s[0]), vMax = std::max(vMax, s[1]);
    uint64_t coefficients = 0;
    for (const auto& s : f.sampling) {
      // Blocks of 8 x 8 samples, in whole MCUs, 2 bytes a coefficient.
      const uint64_t across = (f.width * s[0] + 8 * hMax - 1) / (8 * hMax) + s[0];
      const uint64_t down = (f.height * s[1] + 8 * vMax - 1) / (8 * vMax) + s[1];
      coefficients += across * down * 64 * 2;
    }
    cost += std::min(coefficients, kJpegBufferCap);
  }
  if (f.orientation != 1) cost += f.width * f.height;
  return cost;
}

}  // namespace

bool PhotoExtent(const HeaderRead& read, uint64_t& across, uint64_t& down) {
  std::array<uint8_t, 8> start{};
  if (!read(0, std::span<uint8_t>(start.data(), 3))) return false;
  if (IsJpegFile(std::span<const uint8_t>(start.data(), 3))) {
    const JpegFrame f = ReadJpegFrame(read);
    if (!f.found) return false;
    const bool sideways = f.orientation >= 5;  // 5 to 8 swap the sides
    across = sideways ? f.height : f.width;
    down = sideways ? f.width : f.height;
    return true;
  }
  if (const PhotoFormat* format = FurtherPhotoFormatOf(read)) {
    PhotoHeader header;
    if (!format->header(read, header)) return false;
    across = header.across;
    down = header.down;
    return true;
  }
  std::array<uint8_t, 29> head{};
  if (!read(0, start) || !IsPngFile(start) || !read(0, head) ||
      std::string_view(reinterpret_cast<const char*>(head.data() + 12), 4) != "IHDR")
    return false;
  across = Be32(head.data() + 16);
  down = Be32(head.data() + 20);
  return true;
}

uint64_t DecodeBytes(const HeaderRead& read) {
  std::array<uint8_t, 8> start{};
  if (!read(0, std::span<uint8_t>(start.data(), 3))) return kFixedBytes;
  if (IsJpegFile(std::span<const uint8_t>(start.data(), 3))) return JpegCost(read);
  if (read(0, start) && IsPngFile(start)) return PngCost(read);
  if (const PhotoFormat* format = FurtherPhotoFormatOf(read)) {
    PhotoHeader header;
    if (!format->header(read, header)) return kWorstDecodeBytes;
    // A picture of too many pixels is refused before its decode.
    return header.across * header.down > kMaxPhotoPixels ? kFixedBytes : kFixedBytes + header.decodeBytes;
  }
  return kFixedBytes;
}

uint64_t PictureFileMemory(const std::string& path) {
  // Anything but a regular file is refused without a read (and a pipe would block the open).
  std::error_code ec;
  ChunkedFile file;
  if (!std::filesystem::is_regular_file(path, ec) || !file.Open(path)) return kFixedBytes;
  const uint64_t size = file.Size();
  if (size > kLargestPictureFile) return kFixedBytes;
  // A file that reports no size may still hold anything up to the read limit.
  const uint64_t fileBytes = size == 0 ? kLargestPictureFile : size;
  return fileBytes + DecodeBytes([&](uint64_t offset, std::span<uint8_t> out) { return file.ReadAt(offset, out); });
}

bool PictureFileExtent(const std::string& path, uint64_t& across, uint64_t& down) {
  std::error_code ec;
  ChunkedFile file;
  if (!std::filesystem::is_regular_file(path, ec) || !file.Open(path)) return false;
  return PhotoExtent([&](uint64_t offset, std::span<uint8_t> out) { return file.ReadAt(offset, out); }, across, down);
}

}  // namespace relivox
