#include "relief/preview.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace relivox {

namespace {

// From the upper left, 35 degrees above the horizon.
constexpr double kLight[3] = {-0.5792, 0.5792, 0.5736};
constexpr double kAmbient = 0.12;
constexpr double kMaterial[3] = {236, 230, 218};  // a light filament
constexpr double kBacklight[3] = {255, 236, 200};  // a warm lamp behind the lithophane

// Rounded to the nearest level, halves up (v is never negative here but clamped anyway).
uint8_t Channel(double v) { return static_cast<uint8_t>(std::clamp(v + 0.5, 0.0, 255.0)); }

}  // namespace

RgbImage ReliefPreview(const Heightfield& field, const ReliefMapping& mapping) {
  RgbImage image;
  image.width = field.columns;
  image.height = field.rows;
  image.pixels.resize(3 * size_t(field.columns) * field.rows);
  const double mu = -std::log(mapping.transmission / 100.0);
  const double thickest = std::max(double(mapping.base + mapping.depth),
                                   mapping.borderHeight.value_or(0.0));
  const double darkest = std::exp(-mu * thickest), brightest = std::exp(-mu * mapping.base);
  for (int r = 0; r < field.rows; ++r)
    for (int c = 0; c < field.columns; ++c) {
      uint8_t* px = &image.pixels[3 * (size_t(r) * field.columns + c)];
      if (mapping.lithophane) {
        const double passes = (std::exp(-mu * field.At(c, r)) - darkest) / (brightest - darkest);
        for (int k = 0; k < 3; ++k) px[k] = Channel(kBacklight[k] * std::clamp(passes, 0.0, 1.0));
        continue;
      }
      // The slope from the neighbours; rows run against y.
      const int c0 = std::max(c - 1, 0), c1 = std::min(c + 1, field.columns - 1);
      const int r0 = std::max(r - 1, 0), r1 = std::min(r + 1, field.rows - 1);
      const double dx = (field.At(c1, r) - field.At(c0, r)) / (field.X(c1) - field.X(c0));
      const double dy = (field.At(c, r0) - field.At(c, r1)) / (field.Y(r0) - field.Y(r1));
      const double n[3] = {-dx, -dy, 1.0};
      const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + 1.0);
      const double lit = std::max(0.0, (n[0] * kLight[0] + n[1] * kLight[1] + n[2] * kLight[2]) / length);
      const double shade = kAmbient + (1 - kAmbient) * lit / kLight[2];  // a flat top at full light
      for (int k = 0; k < 3; ++k) px[k] = Channel(kMaterial[k] * std::min(shade, 1.08));
    }
  return image;
}

std::string EncodeReliefPng(const RgbImage& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != 3 * static_cast<size_t>(image.width) * image.height)
    return "";
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGB;
  png.flags = PNG_IMAGE_FLAG_FAST;
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(png);
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&png, out.data(), &size, 0, image.pixels.data(), 0, nullptr)) return "";
  out.resize(size);
  return out;
}

}  // namespace relivox
