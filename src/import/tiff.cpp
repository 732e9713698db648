// TIFF photographs and heightmaps through libtiff: 8- and 16-bit grey or RGB(A) strips row by
// row (16 bits kept), 32-bit float grey as heights (its lowest value black, its highest
// white), and any other layout libtiff knows (tiles, palettes, YCbCr, CMYK) as 8-bit RGBA.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "import/photo_formats.h"
#include "import/photo_libraries.h"

namespace relivox {

namespace {

// libtiff reads the file image from memory through these.
struct TiffMemory {
  const uint8_t* data;
  uint64_t size, at;
};

tmsize_t ReadTiff(thandle_t h, void* out, tmsize_t n) {
  auto* m = static_cast<TiffMemory*>(h);
  const uint64_t take = std::min<uint64_t>(uint64_t(n), m->at < m->size ? m->size - m->at : 0);
  std::memcpy(out, m->data + m->at, take);
  m->at += take;
  return tmsize_t(take);
}
tmsize_t WriteTiff(thandle_t, void*, tmsize_t) { return 0; }
toff_t SeekTiff(thandle_t h, toff_t offset, int whence) {
  auto* m = static_cast<TiffMemory*>(h);
  const uint64_t base = whence == SEEK_CUR ? m->at : whence == SEEK_END ? m->size : 0;
  m->at = base + offset;
  return m->at;
}
int CloseTiff(thandle_t) { return 0; }
toff_t SizeTiff(thandle_t h) { return static_cast<TiffMemory*>(h)->size; }
int MapTiff(thandle_t, void**, toff_t*) { return 0; }
void UnmapTiff(thandle_t, void*, toff_t) {}

// libtiff's messages would go to standard error; the first error is kept for ours instead.
thread_local char tiffError[200];
int OnTiffError(TIFF*, void*, const char*, const char* format, va_list args) {
  if (!tiffError[0]) std::vsnprintf(tiffError, sizeof tiffError, format, args);
  return 1;
}
int OnTiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
  const TiffCalls* lib;
  void operator()(TIFF* t) const { lib->TIFFClose(t); }
};
using Tiff = std::unique_ptr<TIFF, TiffCloser>;

Tiff OpenTiff(const TiffCalls& lib, TiffMemory& m) {
  tiffError[0] = 0;
  TIFFOpenOptions* options = lib.TIFFOpenOptionsAlloc();
  lib.TIFFOpenOptionsSetErrorHandlerExtR(options, OnTiffError, nullptr);
  lib.TIFFOpenOptionsSetWarningHandlerExtR(options, OnTiffWarning, nullptr);
  // No buffer of libtiff's larger than a strip of the largest picture taken could need, at
  // 8 bytes a pixel: a damaged header is refused, not allocated for.
  lib.TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(kMaxPhotoPixels * 8));
  TIFF* t = lib.TIFFClientOpenExt("picture", "rm", &m, ReadTiff, WriteTiff, SeekTiff, CloseTiff, SizeTiff, MapTiff,
                              UnmapTiff, options);
  lib.TIFFOpenOptionsFree(options);
  return Tiff(t, TiffCloser{&lib});
}

struct TiffLayout {
  uint32_t width = 0, height = 0;
  uint16_t bits = 0, samples = 0, format = SAMPLEFORMAT_UINT, photometric = 0, planar = 0, orientation = 1;
  uint16_t extra = 0;  // extra samples (alpha is the first of them)
  bool tiled = false;
  bool Float() const { return format == SAMPLEFORMAT_IEEEFP && bits == 32 && samples == 1; }
  // Strips or tiles that our reader takes; anything else goes through libtiff's RGBA reader.
  bool Rows() const {
    const bool grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    const bool colour = photometric == PHOTOMETRIC_RGB && samples >= 3;
    // Up to eight samples a pixel (a colour and its extras); more is left to libtiff's reader,
    // whose rows are four bytes a pixel whatever the file says.
    return planar == PLANARCONFIG_CONTIG && samples <= 8 &&
           (Float() || (format == SAMPLEFORMAT_UINT && (bits == 8 || bits == 16) && (grey || colour)));
  }
};

TiffLayout LayoutOf(const TiffCalls& lib, TIFF* t) {
  TiffLayout l;
  lib.TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &l.width);
  lib.TIFFGetField(t, TIFFTAG_IMAGELENGTH, &l.height);
  lib.TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &l.bits);
  lib.TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
  lib.TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &l.format);
  lib.TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &l.planar);
  lib.TIFFGetFieldDefaulted(t, TIFFTAG_ORIENTATION, &l.orientation);
  if (!lib.TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &l.photometric)) l.photometric = PHOTOMETRIC_MINISBLACK;
  uint16_t count = 0;
  uint16_t* kinds = nullptr;
  if (lib.TIFFGetFieldDefaulted(t, TIFFTAG_EXTRASAMPLES, &count, &kinds)) l.extra = count;
  l.tiled = lib.TIFFIsTiled(t);
  if (l.orientation < 1 || l.orientation > 8) l.orientation = 1;
  return l;
}

// One row's brightness on 0..65535 from its samples; alpha, when there is one, over white.
void RowOf(const TiffLayout& l, const uint8_t* raw, float lo, float hi, uint16_t* out) {
  const int colours = l.photometric == PHOTOMETRIC_RGB ? 3 : 1;
  const bool alpha = l.extra > 0 && l.samples > colours;
  for (uint32_t x = 0; x < l.width; ++x) {
    if (l.Float()) {
      float v;
      std::memcpy(&v, raw + 4 * size_t(x), 4);
      const double share = hi > lo && std::isfinite(v) ? (double(v) - lo) / (double(hi) - lo) : 0.0;
      out[x] = uint16_t(std::clamp(share, 0.0, 1.0) * 65535.0 + 0.5);
      continue;
    }
    auto sample = [&](int k) -> double {
      const size_t i = size_t(x) * l.samples + k;
      if (l.bits == 8) return raw[i] * 257.0;
      uint16_t v;
      std::memcpy(&v, raw + 2 * i, 2);  // libtiff gives samples in the host's order
      return v;
    };
    double v = colours == 3 ? Luma601(sample(0), sample(1), sample(2)) : sample(0);
    if (l.photometric == PHOTOMETRIC_MINISWHITE) v = 65535.0 - v;
    if (alpha) {
      const double a = sample(colours) / 65535.0;
      v = a * v + (1 - a) * 65535.0;
    }
    out[x] = uint16_t(std::clamp(v, 0.0, 65535.0) + 0.5);
  }
}

bool TooLargeTiff(const TiffLayout& l) { return uint64_t(l.width) * l.height > kMaxPhotoPixels; }

}  // namespace

bool IsTiffFile(std::span<const uint8_t> s) {
  return s.size() >= 4 && ((s[0] == 'I' && s[1] == 'I' && s[2] == 42 && s[3] == 0) ||
                           (s[0] == 'M' && s[1] == 'M' && s[2] == 0 && s[3] == 42));
}

std::string DecodeTiffRows(std::span<const uint8_t> file, bool sixteenBits, BrightnessRows& out) {
  std::string missing;
  const TiffCalls* calls = TiffLibrary(missing);
  if (!calls) return missing;
  const TiffCalls& lib = *calls;
  TiffMemory memory{file.data(), file.size(), 0};
  Tiff t = OpenTiff(lib, memory);
  if (!t) return std::string("bad TIFF: ") + (tiffError[0] ? tiffError : "unreadable");
  const TiffLayout l = LayoutOf(lib, t.get());
  if (l.width == 0 || l.height == 0) return "bad TIFF: no pixels";
  if (TooLargeTiff(l))
    return "the picture is too large (" + std::to_string(l.width) + " x " + std::to_string(l.height) + " pixels)";
  const int w = int(l.width), h = int(l.height);
  std::vector<uint16_t> image;

  if (!l.Rows()) {
    // libtiff's own reader: any layout it knows, as 8-bit RGBA turned upright by it.
    std::vector<uint32_t> raster(size_t(w) * h);
    if (!lib.TIFFReadRGBAImageOriented(t.get(), l.width, l.height, raster.data(), ORIENTATION_TOPLEFT, 0))
      return std::string("bad TIFF: ") + (tiffError[0] ? tiffError : "unreadable");
    image.resize(raster.size());
    for (size_t i = 0; i < raster.size(); ++i) {
      const uint32_t p = raster[i];
      const uint8_t px[4] = {uint8_t(TIFFGetR(p)), uint8_t(TIFFGetG(p)), uint8_t(TIFFGetB(p)), uint8_t(TIFFGetA(p))};
      image[i] = Rgba8Brightness(px);
    }
    raster = {};
    return HandOnUpright(image, w, h, 1, sixteenBits, out);
  }

  const size_t pixelBytes = size_t(l.samples) * (l.bits / 8);
  if (l.tiled) {
    // Tiles: the whole image is gathered first, then handed on upright.
    uint32_t tw = 0, th = 0;
    lib.TIFFGetField(t.get(), TIFFTAG_TILEWIDTH, &tw);
    lib.TIFFGetField(t.get(), TIFFTAG_TILELENGTH, &th);
    const tmsize_t tileBytes = lib.TIFFTileSize(t.get());
    // A tile is at most its picture rounded up to the 16 pixels that tiles come in, or 1024
    // pixels a side for a small picture: a larger one is damaged, not a reason to allocate.
    auto fits = [](uint32_t tile, uint32_t side) { return tile <= std::max<uint64_t>((uint64_t(side) + 15) / 16 * 16, 1024); };
    if (tw == 0 || th == 0 || !fits(tw, l.width) || !fits(th, l.height) ||
        tileBytes < tmsize_t(uint64_t(tw) * th * pixelBytes))
      return "bad TIFF: its tiles are damaged";
    std::vector<uint8_t> tile(static_cast<size_t>(tileBytes));
    std::vector<uint8_t> rowBytes(size_t(l.width) * pixelBytes);
    std::vector<uint8_t> raw(size_t(l.width) * pixelBytes * th);
    float lo = std::numeric_limits<float>::infinity(), hi = -lo;
    std::vector<std::vector<uint8_t>> bands;  // float heights need their range before any row
    image.resize(size_t(w) * h);
    for (uint32_t ty = 0; ty < l.height; ty += th) {
      const uint32_t rows = std::min(th, l.height - ty);
      for (uint32_t tx = 0; tx < l.width; tx += tw) {
        if (lib.TIFFReadTile(t.get(), tile.data(), tx, ty, 0, 0) < 0) return std::string("bad TIFF: ") + tiffError;
        const uint32_t across = std::min(tw, l.width - tx);
        for (uint32_t y = 0; y < rows; ++y)
          std::memcpy(raw.data() + (size_t(y) * l.width + tx) * pixelBytes, tile.data() + size_t(y) * tw * pixelBytes,
                      across * pixelBytes);
      }
      if (l.Float()) {
        bands.emplace_back(raw.begin(), raw.begin() + ptrdiff_t(size_t(rows) * l.width * pixelBytes));
        for (size_t i = 0; i < size_t(rows) * l.width; ++i) {
          float v;
          std::memcpy(&v, raw.data() + 4 * i, 4);
          if (std::isfinite(v)) lo = std::min(lo, v), hi = std::max(hi, v);
        }
        continue;
      }
      for (uint32_t y = 0; y < rows; ++y)
        RowOf(l, raw.data() + size_t(y) * l.width * pixelBytes, 0, 0, image.data() + size_t(ty + y) * w);
    }
    for (size_t b = 0; b < bands.size(); ++b)
      for (uint32_t y = 0; y < bands[b].size() / (l.width * pixelBytes); ++y)
        RowOf(l, bands[b].data() + size_t(y) * l.width * pixelBytes, lo, hi, image.data() + (b * th + y) * w);
    return HandOnUpright(image, w, h, l.orientation, sixteenBits, out);
  }

  const tmsize_t scanline = lib.TIFFScanlineSize(t.get());
  if (scanline < tmsize_t(uint64_t(l.width) * pixelBytes)) return "bad TIFF: its rows are too short";
  std::vector<uint8_t> raw(static_cast<size_t>(scanline));
  float lo = std::numeric_limits<float>::infinity(), hi = -lo;
  if (l.Float()) {
    // Heights: the range is found in a first pass over the rows.
    for (uint32_t y = 0; y < l.height; ++y) {
      if (lib.TIFFReadScanline(t.get(), raw.data(), y, 0) < 0) return std::string("bad TIFF: ") + tiffError;
      for (uint32_t x = 0; x < l.width; ++x) {
        float v;
        std::memcpy(&v, raw.data() + 4 * size_t(x), 4);
        if (std::isfinite(v)) lo = std::min(lo, v), hi = std::max(hi, v);
      }
    }
  }
  std::vector<uint16_t> row(l.width);
  std::vector<double> brightness(l.width);
  const double scale = sixteenBits ? 1.0 : 1.0 / 257.0;
  if (l.orientation == 1) {
    if (std::string refused = out.Start(w, h); !refused.empty()) return refused;
  } else {
    image.resize(size_t(w) * h);  // turned upright once the whole image is read
  }
  for (uint32_t y = 0; y < l.height; ++y) {
    if (lib.TIFFReadScanline(t.get(), raw.data(), y, 0) < 0) return std::string("bad TIFF: ") + tiffError;
    uint16_t* into = l.orientation == 1 ? row.data() : image.data() + size_t(y) * w;
    RowOf(l, raw.data(), lo, hi, into);
    if (l.orientation != 1) continue;
    for (uint32_t x = 0; x < l.width; ++x) brightness[x] = row[x] * scale;
    out.AddRow(brightness.data());
  }
  return l.orientation == 1 ? "" : HandOnUpright(image, w, h, l.orientation, sixteenBits, out);
}

bool TiffHeader(const HeaderRead& read, PhotoHeader& header) {
  // The first directory, read entry by entry: the tags that say how large the image is and
  // how it is laid out. (BigTIFF is not read here; its decode is costed as the worst.)
  uint8_t head[8];
  if (!read(0, head) || !IsTiffFile(head)) return false;
  const bool big = head[0] == 'M';
  auto number = [big](const uint8_t* p, int n) {
    uint32_t v = 0;
    for (int k = 0; k < n; ++k) v = big ? v << 8 | p[k] : v | uint32_t(p[k]) << (8 * k);
    return v;
  };
  const uint32_t directory = number(head + 4, 4);
  uint8_t countBytes[2];
  if (!read(directory, countBytes)) return false;
  const uint32_t entries = number(countBytes, 2);
  uint64_t width = 0, height = 0, bits = 1, samples = 1, orientation = 1, rowsPerStrip = 0, format = 1, photometric = 1,
           planar = 1;
  bool tiled = false;
  for (uint32_t i = 0; i < entries; ++i) {
    uint8_t e[12];
    if (!read(directory + 2 + 12 * uint64_t(i), e)) return false;
    const uint32_t tag = number(e, 2), type = number(e + 2, 2);
    // The first value of the entry when it lies in the entry itself (SHORT or LONG).
    const uint32_t value = type == 3 ? number(e + 8, 2) : number(e + 8, 4);
    const uint32_t count = number(e + 4, 4);
    switch (tag) {
      case 256: width = value; break;
      case 257: height = value; break;
      case 258:
        if (count * 2 <= 4) bits = value;
        else if (uint8_t b[2]; read(number(e + 8, 4), b)) bits = number(b, 2);
        break;
      case 262: photometric = value; break;
      case 274: orientation = value; break;
      case 277: samples = value; break;
      case 278: rowsPerStrip = value; break;
      case 284: planar = value; break;
      case 322: tiled = true; break;
      case 339: format = value; break;
    }
  }
  if (width == 0 || height == 0) return false;
  const bool swapped = orientation >= 5 && orientation <= 8;
  header.across = swapped ? height : width;
  header.down = swapped ? width : height;
  const uint64_t pixels = width * height;
  TiffLayout l;
  l.bits = uint16_t(std::min<uint64_t>(bits, 64));
  l.samples = uint16_t(std::min<uint64_t>(samples, 64));
  l.format = uint16_t(format);
  l.photometric = uint16_t(photometric);
  l.planar = uint16_t(planar);
  l.tiled = tiled;
  if (!l.Rows()) {
    header.decodeBytes = pixels * 6;  // libtiff's RGBA image and our brightness
    return true;
  }
  const uint64_t scanline = width * l.samples * std::max<uint64_t>(1, l.bits / 8);
  if (tiled) {
    // The whole image, a row of tiles of raw samples (tiles are at most a few hundred rows
    // in practice; a float image keeps all its raw rows until its range is known).
    header.decodeBytes = pixels * 2 + (l.Float() ? pixels * 4 : 0) + 1024 * scanline;
    return true;
  }
  const uint64_t strip = std::min(rowsPerStrip == 0 ? height : rowsPerStrip, height) * scanline;
  // libtiff's strip (and its compressed bytes), our rows, and the whole image when it is
  // to be turned upright.
  header.decodeBytes = 2 * strip + width * 10 + scanline + (orientation > 1 && orientation <= 8 ? pixels * 2 : 0);
  return true;
}

}  // namespace relivox
