// PCX pictures of any size: the header's window, bits and planes, then run-length encoded
// lines of `planes` x `bytesPerLine` bytes, decoded one line at a time.
#include "import/pcx_picture.h"

#include <algorithm>
#include <vector>

#include "import/pcx.h"

namespace relivox {

namespace {

// Low byte first: the bytes 0x40 0x01 give 320. Nothing is checked here, so `at + 1` must lie
// inside `f`.
uint32_t Le16(std::span<const uint8_t> f, size_t at) { return uint32_t(f[at]) | uint32_t(f[at + 1]) << 8; }

struct PcxHeader {
  int version = 0, encoding = 0, bits = 0, planes = 0;
  int64_t width = 0, height = 0;
  uint32_t bytesPerLine = 0;
};

// Reaches up to byte 67, so both callers test for kPcxHeaderBytes first. The values come back
// unjudged.
PcxHeader ReadHeader(std::span<const uint8_t> f) {
  PcxHeader h;
  h.version = f[1];
  h.encoding = f[2];
  h.bits = f[3];
  // Both window edges count, hence the 1: edges 0 and 319 give 320. Signed 64-bit arithmetic lets
  // a reversed window come out as zero or less, which the callers refuse, instead of wrapping to a
  // huge size.
  h.width = int64_t(Le16(f, 8)) - Le16(f, 4) + 1;
  h.height = int64_t(Le16(f, 10)) - Le16(f, 6) + 1;
  h.planes = f[65];
  h.bytesPerLine = Le16(f, 66);
  return h;
}

// Runs carry over from one line to the next, as some writers let them.
struct LineDecoder {
  std::span<const uint8_t> data;
  size_t at = 0;
  int run = 0;
  uint8_t value = 0;
  bool encoded = true;

  // Fills `line`; false when the data ends first.
  bool Next(std::vector<uint8_t>& line) {
    // `k` moves only when bytes are written: a run of count 0 takes its two bytes and fills
    // nothing.
    for (size_t k = 0; k < line.size();) {
      if (run > 0) {
        // A run is cut at the line's end: with 10 to go and 4 places left, 4 are filled and 6 wait
        // for the next call.
        const size_t n = std::min(size_t(run), line.size() - k);
        std::fill_n(line.begin() + k, n, value);
        run -= int(n);
        k += n;
        continue;
      }
      if (at >= data.size()) return false;
      const uint8_t b = data[at++];
      // 0xC5 0x07 makes five bytes of 7. In encoded data a pixel of 0xC0 or more therefore needs a
      // run, even for a single one.
      if (encoded && b >= 0xC0) {
        if (at >= data.size()) return false;
        run = b & 0x3F;
        value = data[at++];
      } else {
        line[k++] = b;
      }
    }
    return true;
  }
};

std::string Kind(const PcxHeader& h) {
  return "a PCX of " + std::to_string(h.planes) + (h.planes == 1 ? " plane" : " planes") + " of " +
         std::to_string(h.bits) + (h.bits == 1 ? " bit" : " bits");
}

}  // namespace

// Judges the header alone, so a true result does not promise that DecodePcxRows takes the file.
bool PcxExtent(std::span<const uint8_t> header, uint64_t& across, uint64_t& down) {
  if (header.size() < kPcxHeaderBytes || header[0] != 10) return false;
  const PcxHeader h = ReadHeader(header);
  if (h.width <= 0 || h.height <= 0) return false;
  across = uint64_t(h.width);
  down = uint64_t(h.height);
  return true;
}

std::string DecodePcxRows(std::span<const uint8_t> file, BrightnessRows& out) {
  if (file.size() < kPcxHeaderBytes) return "damaged PCX: too short";
  const PcxHeader h = ReadHeader(file);
  const bool indexed = h.bits == 8 && h.planes == 1, mono = h.bits == 1 && h.planes == 1,
             colour = h.bits == 8 && h.planes == 3;
  if (!indexed && !mono && !colour)
    return Kind(h) + " cannot be read (only 8-bit, 1-bit and 24-bit pictures); save it as PNG";
  if (h.encoding > 1) return "damaged PCX: unknown encoding " + std::to_string(h.encoding);
  if (h.width <= 0 || h.height <= 0) return "damaged PCX: its window has no pixels";
  if (uint64_t(h.width) * uint64_t(h.height) > kMaxPhotoPixels)
    return "the picture is too large (" + std::to_string(h.width) + " x " + std::to_string(h.height) + " pixels)";
  // Compared in bits: 10 pixels of 1 bit need 2 bytes. This keeps the indexing of `line` below
  // within each plane.
  if (uint64_t(h.bytesPerLine) * 8 < uint64_t(h.width) * h.bits)
    return "damaged PCX: " + std::to_string(h.bytesPerLine) + " bytes a line cannot hold " + std::to_string(h.width) +
           " pixels";
  size_t end = file.size();
  if (indexed) {
    if (h.version < 5) return "PCX version " + std::to_string(h.version) + " is older than 5";
    if (file.size() < kPcxMinimumBytes || file[file.size() - kPcxTrailerBytes] != 12)
      return "damaged PCX: no 256-colour palette at its end";
    // Keeps the palette from being decoded as pixels. The size test above ensures that `end` stays
    // at or behind the header.
    end -= kPcxTrailerBytes;
  }
  if (std::string refused = out.Start(int(h.width), int(h.height)); !refused.empty()) return refused;

  LineDecoder decoder{file.subspan(kPcxHeaderBytes, end - kPcxHeaderBytes)};
  decoder.encoded = h.encoding == 1;
  std::vector<uint8_t> line(size_t(h.planes) * h.bytesPerLine);
  std::vector<double> brightness(size_t(h.width));
  const size_t plane = h.bytesPerLine;
  for (int64_t y = 0; y < h.height; ++y) {
    // Rows handed on before this failure stay with `out`.
    if (!decoder.Next(line)) return "damaged PCX: the pixels end at line " + std::to_string(y + 1);
    for (int64_t x = 0; x < h.width; ++x) {
      if (indexed) {
        brightness[x] = line[x];
      } else if (mono) {
        // The highest bit is the leftmost pixel: x = 10 takes byte 1, shifted right by 5.
        brightness[x] = (line[x >> 3] >> (7 - (x & 7)) & 1) ? 255.0 : 0.0;
      } else {
        // The line holds its three planes one after the other, each `plane` bytes long with any
        // padding.
        brightness[x] = Luma601(line[x], line[plane + x], line[2 * plane + x]);
      }
    }
    out.AddRow(brightness.data());
  }
  return "";
}

}  // namespace relivox
