// Sample pictures: PNG reading through libpng, the fit to 320 x 200 and the 8-bit PCX writer.
#include "grey_picture.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace relivox {
namespace {

// The source span [lo, hi) that output cell k covers, for a scale of step source pixels
// per output pixel starting at origin.
struct Span {
  double lo, hi;
};

// Span k ends at the same expression that span k + 1 starts from, so neighbouring output cells
// meet without a gap or an overlap.
Span Cover(double origin, double step, int k) { return {origin + k * step, origin + (k + 1) * step}; }

// Resamples one axis: out[k] is the area-weighted mean of in[] over Cover(origin, step, k).
void ResampleLine(const double* in, int inCount, int inStride, double* out, int outCount,
                  int outStride, double origin, double step) {
  for (int k = 0; k < outCount; ++k) {
    Span s = Cover(origin, step, k);
    double sum = 0, weight = 0;
    // Source pixel i occupies [i, i + 1) and is weighted by its overlap with the span. With origin
    // 0 and step 1.6, cell 1 covers [1.6, 3.2): pixels 1, 2 and 3 weigh 0.4, 1 and 0.2.
    for (int i = std::max(0, static_cast<int>(std::floor(s.lo)));
         i < inCount && i < static_cast<int>(std::ceil(s.hi)); ++i) {
      double w = std::min(s.hi, i + 1.0) - std::max(s.lo, static_cast<double>(i));
      if (w <= 0) continue;
      sum += w * in[i * inStride];
      weight += w;
    }
    // Dividing by the weight actually gathered, not by step, keeps the mean right where a span
    // sticks out past the input; a span wholly outside gives 0.
    out[k * outStride] = weight > 0 ? sum / weight : 0;
  }
}

// Stores the low byte first, over bytes that must already exist in out.
void PutLe16(std::vector<uint8_t>& out, size_t at, int value) {
  out[at] = static_cast<uint8_t>(value & 0xFF);
  out[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

}  // namespace

std::optional<GreyImage> ReadPngAsGrey(const std::string& path) {
  png_image png;
  // libpng requires the structure to be zeroed, with the version set, before reading begins.
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return std::nullopt;
  // Choosing the format between the begin and finish calls makes libpng convert any PNG type to
  // three bytes per pixel.
  png.format = PNG_FORMAT_RGB;
  // The limit also bounds the buffer below: 16384 x 16384 x 3 is about 805 million bytes.
  if (png.width == 0 || png.height == 0 || png.width > 16384 || png.height > 16384) {
    png_image_free(&png);
    return std::nullopt;
  }
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png));
  // The RGB format has no alpha, so transparent pixels are blended onto this white.
  png_color white{255, 255, 255};
  if (!png_image_finish_read(&png, &white, rgb.data(), 0, nullptr)) {
    png_image_free(&png);
    return std::nullopt;
  }
  GreyImage g;
  g.width = static_cast<int>(png.width);
  g.height = static_cast<int>(png.height);
  g.pixels.resize(static_cast<size_t>(g.width) * g.height);
  for (size_t k = 0; k < g.pixels.size(); ++k) {
    int r = rgb[3 * k], gr = rgb[3 * k + 1], b = rgb[3 * k + 2];
    // The weights add up to 1000 and the 500 rounds to nearest, so white gives 255500 / 1000 =
    // 255.
    g.pixels[k] = static_cast<uint8_t>((299 * r + 587 * gr + 114 * b + 500) / 1000);
  }
  return g;
}

GreyImage FitToSample(const GreyImage& in) {
  GreyImage out;
  out.width = kSampleWidth;
  out.height = kSampleHeight;
  // Unusable input returns this all-black picture, already at full sample size.
  out.pixels.assign(static_cast<size_t>(kSampleWidth) * kSampleHeight, 0);
  if (in.width <= 0 || in.height <= 0 ||
      in.pixels.size() < static_cast<size_t>(in.width) * in.height)
    return out;
  // Source pixels per output pixel, the same on both axes; the longer side is cropped evenly.
  double step = std::min(static_cast<double>(in.width) / kSampleWidth,
                         static_cast<double>(in.height) / kSampleHeight);
  // A 640 x 480 source has step min(2, 2.4) = 2, so x0 is 0 and y0 is 40: 40 rows are lost at the
  // top and at the bottom.
  double x0 = (in.width - step * kSampleWidth) / 2;
  double y0 = (in.height - step * kSampleHeight) / 2;

  std::vector<double> src(in.pixels.begin(), in.pixels.end());
  // The first pass narrows each row, the second shrinks the columns of that result. Values stay
  // double in between, so rounding happens once, at the end.
  std::vector<double> rows(static_cast<size_t>(kSampleWidth) * in.height);
  for (int y = 0; y < in.height; ++y)
    ResampleLine(src.data() + static_cast<size_t>(y) * in.width, in.width, 1,
                 rows.data() + static_cast<size_t>(y) * kSampleWidth, kSampleWidth, 1, x0, step);
  std::vector<double> done(static_cast<size_t>(kSampleWidth) * kSampleHeight);
  for (int x = 0; x < kSampleWidth; ++x)
    ResampleLine(rows.data() + x, in.height, kSampleWidth, done.data() + x, kSampleHeight,
                 kSampleWidth, y0, step);
  for (size_t k = 0; k < done.size(); ++k)
    out.pixels[k] = static_cast<uint8_t>(std::clamp(std::lround(done[k]), 0L, 255L));
  return out;
}

std::vector<uint8_t> EncodeGreyPcx(const GreyImage& image) {
  if (image.width <= 0 || image.height <= 0 || image.width > 0xFFFF || image.height > 0xFFFF ||
      image.pixels.size() < static_cast<size_t>(image.width) * image.height)
    return {};
  int bytesPerLine = image.width + (image.width & 1);  // lines hold an even number of bytes
  std::vector<uint8_t> out(128, 0);
  out[0] = 10;  // manufacturer
  out[1] = 5;   // version
  out[2] = 1;   // run-length encoding
  out[3] = 8;   // bits per pixel
  PutLe16(out, 8, image.width - 1);
  PutLe16(out, 10, image.height - 1);
  PutLe16(out, 12, 72);
  PutLe16(out, 14, 72);
  out[65] = 1;  // planes
  PutLe16(out, 66, bytesPerLine);
  PutLe16(out, 68, 2);  // a grey palette
  PutLe16(out, 70, image.width);
  PutLe16(out, 72, image.height);

  // With an odd width the copy below never reaches the last byte, so the padding stays 0.
  std::vector<uint8_t> line(bytesPerLine, 0);
  for (int y = 0; y < image.height; ++y) {
    std::copy_n(image.pixels.begin() + static_cast<size_t>(y) * image.width, image.width,
                line.begin());
    for (int i = 0; i < bytesPerLine;) {
      uint8_t v = line[i];
      int run = 1;
      while (i + run < bytesPerLine && run < 63 && line[i + run] == v) ++run;
      // The low six bits hold the count, hence the limit of 63: 100 equal bytes become runs of 63
      // and 37, and a lone 200 is written as 0xC1, 200.
      if (run > 1 || v >= 0xC0) out.push_back(static_cast<uint8_t>(0xC0 | run));
      out.push_back(v);
      i += run;
    }
  }
  // The byte 12 marks the 256-colour palette, which must be the last 768 bytes of the file.
  out.push_back(12);
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) out.push_back(static_cast<uint8_t>(i));
  return out;
}

}  // namespace relivox
