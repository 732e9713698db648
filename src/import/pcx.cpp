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

// What the tokens of n stream bytes can make at most, with the eight bytes that a token's
// store may write beyond its own: a count and its byte make at most 63.
constexpr size_t MostBytesFrom(size_t n) { return (n / 2 + 1) * 63 + 8; }

// One walk along the stream, token by token, writing what each makes to `out`.
struct Piece {
  const uint8_t* in;
  uint8_t* out;

  // Each token stores eight copies of its byte and moves on by its count, so the next token
  // overwrites what was too many. 192 counts 0: the next byte is read afresh.
  void Step() {
    const uint8_t b = in[0];
    const bool counted = b > kRunFlag;
    const size_t n = b >= kRunFlag ? b - kRunFlag : 1;
    const uint8_t v = counted ? in[1] : b;
    in += counted ? 2 : 1;
    if (n <= 8) {
      const uint64_t eight = v * 0x0101010101010101ull;
      std::memcpy(out, &eight, 8);
    } else {
      std::memset(out, v, n);
    }
    out += n;
  }
};

// The run-length state carries over from one chunk to the next, so that decoding in pieces
// equals decoding the whole stream at once.
struct RunDecoder {
  PictureMemory& picture;
  uint16_t at = 0;  // wraps from 65,535 to 0 like the store's addressing
  int pending = 0;

  void Feed(std::span<const uint8_t> bytes) {
    const uint8_t* in = bytes.data();
    const uint8_t* const end = in + bytes.size();
    if (pending > 0 && in < end) Put(*in++, pending), pending = 0;
    in = Runs(in, end);
    Tail(in, end);
  }

  // n copies of b at the write position, which wraps.
  void Put(uint8_t b, int n) {
    uint8_t* const out = picture.data();
    uint16_t a = at;
    for (int k = 0; k < n; ++k) out[a++] = b;
    at = a;
  }

  // Whole tokens (a literal, or a count and its byte) while two bytes are left. Finding a
  // token needs the one before it, so one walk along the stream waits on every byte it
  // reads; but a byte of at most 192 always ends a token, so the byte after it starts one,
  // found without the tokens before. The stream is cut there into pieces of about kPiece
  // bytes, two decoded side by side: the first into the staging buffer, the second into a
  // buffer of its own that then goes after the first's output. The staging buffer goes into
  // the store exactly, a few kilobytes at a time.
  const uint8_t* Runs(const uint8_t* in, const uint8_t* end) {
    constexpr size_t kStage = 4096, kPiece = 256, kSearch = 64;
    constexpr size_t kBlock = 2 * kPiece + kSearch + 8;  // what two pieces may read at most
    uint8_t stage[kStage + MostBytesFrom(kBlock)];
    uint8_t second[MostBytesFrom(kPiece + 7)];
    size_t k = 0;
    while (static_cast<size_t>(end - in) > kBlock) {
      const uint8_t* cut = in + kPiece;
      const uint8_t* const lastCut = cut + kSearch;
      while (cut < lastCut && cut[-1] > kRunFlag) ++cut;
      Piece a{in, stage + k};
      if (cut == lastCut) {
        // Every byte where a cut could go is above 192: one piece, on its own.
        while (a.in < in + kPiece) a.Step();
        in = a.in;
      } else {
        Piece b{cut, second};
        const uint8_t* const stop = cut + kPiece;
        // Four tokens of each between the tests of where they are: four take at most eight
        // bytes, so all of the first piece's start before the cut.
        while (a.in + 8 <= cut && b.in < stop) {
          a.Step(), b.Step(), a.Step(), b.Step();
          a.Step(), b.Step(), a.Step(), b.Step();
        }
        while (a.in < cut) a.Step();
        while (b.in < stop) b.Step();
        const auto made = static_cast<size_t>(b.out - second);
        std::memcpy(a.out, second, made);
        a.out += made;
        in = b.in;
      }
      k = static_cast<size_t>(a.out - stage);
      if (k >= kStage) Flush(stage, k), k = 0;
    }
    for (Piece a{in, stage + k}; end - a.in >= 2; in = a.in) {
      a.Step();
      k = static_cast<size_t>(a.out - stage);
      if (k >= kStage) Flush(stage, k), k = 0, a.out = stage;
    }
    Flush(stage, k);
    return in;
  }

  void Flush(const uint8_t* stage, size_t n) {
    uint8_t* const out = picture.data();
    while (n > 0) {
      const size_t room = std::min<size_t>(n, kPlaneBytes - at);
      std::memcpy(out + at, stage, room);
      at = static_cast<uint16_t>(at + room);
      stage += room;
      n -= room;
    }
  }

  // The last byte of a piece: a literal, or a count whose byte comes with the next piece.
  void Tail(const uint8_t* in, const uint8_t* end) {
    for (; in < end; ++in) {
      const uint8_t b = *in;
      if (pending > 0) Put(b, pending), pending = 0;
      else if (b >= kRunFlag) pending = b - kRunFlag;
      else Put(b, 1);
    }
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
