// The PCX reader trusts everything but the version: the pixel data between the header and
// the palette trailer is one run-length stream, laid into the picture store as rows of 320.
#include "import/pcx.h"

#include <algorithm>
#include <cstring>

#include "platform/files.h"
#include "view/view.h"

namespace relivox {

namespace {

constexpr uint8_t kPaletteMarker = 12;
constexpr uint8_t kRunFlag = 192;
constexpr size_t kNameLimit = 79;

}  // namespace

namespace {

// The run-length state carries over from one chunk to the next, so that decoding in pieces
// equals decoding the whole stream at once.
struct RunDecoder {
  PictureMemory& picture;
  uint16_t at = 0;  // wraps from 65,535 to 0 like the store's addressing
  int pending = 0;

  void Feed(std::span<const uint8_t> bytes) {
    // Locals, since stores of bytes could otherwise alias the decoder's own state.
    uint8_t* const out = picture.data();
    uint16_t a = at;
    int count = pending;
    const uint8_t* in = bytes.data();
    const uint8_t* const end = in + bytes.size();
    while (in < end) {
      // Eight literal bytes at a time while no count is pending: a byte of 192 or more has
      // its two top bits set.
      if (count == 0 && end - in >= 8) {
        uint64_t word;
        std::memcpy(&word, in, 8);
        if ((word & (word << 1) & 0x8080808080808080ull) == 0) {
          if (a <= kPlaneBytes - 8) {
            std::memcpy(out + a, in, 8);
            a = static_cast<uint16_t>(a + 8);
          } else {
            for (int n = 0; n < 8; ++n) out[a++] = in[n];
          }
          in += 8;
          continue;
        }
      }
      const uint8_t b = *in++;
      if (count > 0) {
        for (int n = 0; n < count; ++n) out[a++] = b;
        count = 0;
      } else if (b >= kRunFlag) {
        count = b - kRunFlag;  // 192 sets no count: the next byte is read afresh
      } else {
        out[a++] = b;
      }
    }
    at = a;
    pending = count;
  }
};

// Marker and palette from the 769 trailer bytes; false when the marker is not 12.
bool TakePalette(std::span<const uint8_t> trailer, PictureColours& palette) {
  if (trailer[0] != kPaletteMarker) return false;
  for (size_t e = 0; e < palette.size(); ++e) {
    const uint8_t* rgb = &trailer[1 + 3 * e];
    palette[e] = {static_cast<uint8_t>(rgb[0] >> 2), static_cast<uint8_t>(rgb[1] >> 2),
                  static_cast<uint8_t>(rgb[2] >> 2)};
  }
  return true;
}

}  // namespace

bool DecodePcx(std::span<const uint8_t> file, PictureMemory& picture, PictureColours& palette) {
  // Without room for header and trailer there is no pixel region to speak of.
  if (file.size() < kPcxMinimumBytes) return true;
  if (file[1] < 5) return true;
  const size_t end = file.size() - kPcxTrailerBytes;
  RunDecoder runs{picture};
  runs.Feed(file.subspan(kPcxHeaderBytes, end - kPcxHeaderBytes));
  return !TakePalette(file.subspan(end), palette);
}

bool ReadPcx(Platform& p, Store& s, ScreenState& screen, const std::string& name) {
  // The file is read in chunks into one buffer, so a picture of any size costs the same
  // memory; only the time grows with it.
  ChunkedFile file;
  screen.ImageError = true;
  if (!file.Open(name.substr(0, kNameLimit))) return true;
  uint8_t version[2];
  if (file.Size() < kPcxMinimumBytes || !file.ReadAt(0, version) || version[1] < 5) return true;
  const uint64_t end = file.Size() - kPcxTrailerBytes;
  RunDecoder runs{p.display.pictureStore};
  if (!file.ForEachChunk(kPcxHeaderBytes, end, [&](std::span<const uint8_t> chunk) { runs.Feed(chunk); }))
    return true;
  std::array<uint8_t, kPcxTrailerBytes> trailer;
  if (!file.ReadAt(end, trailer)) return true;
  screen.ImageError = !TakePalette(trailer, s.PicturePalette);
  return screen.ImageError;
}

void ShowPicture(Platform& p, Store& s, ScreenState& screen, const std::string& name) {
  SetVideoMode(p, kPictureMode);
  uint8_t table[768] = {};
  SetDacBlock(p, table);
  KeepFile(p, name);
  ReadPcx(p, s, screen, name);
  for (size_t e = 0; e < s.PicturePalette.size(); ++e) {
    table[3 * e] = s.PicturePalette[e].r;
    table[3 * e + 1] = s.PicturePalette[e].g;
    table[3 * e + 2] = s.PicturePalette[e].b;
  }
  SetDacBlock(p, table);
}

void RestoreMainScreen(Platform& p, ScreenState& screen) {
  SetVideoMode(p, kTextMode);
  LoadScreenImage(p, screen, "modeller.vga");
  SetFillColor(p, 0);
  Bar(p, kModelAreaLeft, kModelAreaTop, kModelAreaRight, kModelAreaBottom);
}

}  // namespace relivox
