/*
 * Shades a heightfield into RGB rows and packs such rows into a PNG held in memory.
 * ReliefPreviewRow works from the heights and the mapping alone, so rows may be drawn one at a
 * time or all together through ReliefPreview. PngRowWriter then takes rows from the top down, and
 * EncodeReliefPng feeds it a finished image. One flag runs through the writer's steps: after a
 * failure no later step writes, and Finish gives an empty string.
 */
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

void ReliefPreviewRow(const Heightfield& field, const ReliefMapping& mapping, int r, uint8_t* out) {
  // Absorption per mm, from the percentage that 1 mm lets through: a transmission of 50 gives mu =
  // 0.693, and exp(-0.693) is one half again.
  const double mu = -std::log(mapping.transmission / 100.0);
  // The frame may stand higher than the picture's own range, so the darkest level is taken from
  // whichever is thicker.
  const double thickest = std::max(double(mapping.base + mapping.depth),
                                   mapping.borderHeight.value_or(0.0));
  const double darkest = std::exp(-mu * thickest), brightest = std::exp(-mu * mapping.base);
  for (int c = 0; c < field.columns; ++c) {
    uint8_t* px = out + 3 * size_t(c);
    if (mapping.lithophane) {
      const double passes = (std::exp(-mu * field.At(c, r)) - darkest) / (brightest - darkest);
      // A frame thinner than the base passes more than `brightest`, so the share can exceed 1
      // before the clamp.
      for (int k = 0; k < 3; ++k) px[k] = Channel(kBacklight[k] * std::clamp(passes, 0.0, 1.0));
      continue;
    }
    // The slope from the neighbours; rows run against y.
    const int c0 = std::max(c - 1, 0), c1 = std::min(c + 1, field.columns - 1);
    const int r0 = std::max(r - 1, 0), r1 = std::min(r + 1, field.rows - 1);
    const double dx = (field.At(c1, r) - field.At(c0, r)) / (field.X(c1) - field.X(c0));
    // Row r0 has the larger y, so this order keeps the divisor positive and dy the slope towards
    // +y.
    const double dy = (field.At(c, r0) - field.At(c, r1)) / (field.Y(r0) - field.Y(r1));
    const double n[3] = {-dx, -dy, 1.0};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + 1.0);
    const double lit = std::max(0.0, (n[0] * kLight[0] + n[1] * kLight[1] + n[2] * kLight[2]) / length);
    // Flat ground has lit = 0.5736, which gives 0.12 + 0.88 = 1; slopes turned to the light go
    // above 1.
    const double shade = kAmbient + (1 - kAmbient) * lit / kLight[2];  // a flat top at full light
    // At the cap of 1.08 the largest channel reaches 236 * 1.08 = 254.9, so none is cut off and
    // the tint holds.
    for (int k = 0; k < 3; ++k) px[k] = Channel(kMaterial[k] * std::min(shade, 1.08));
  }
}

RgbImage ReliefPreview(const Heightfield& field, const ReliefMapping& mapping) {
  RgbImage image;
  image.width = field.columns;
  image.height = field.rows;
  image.pixels.resize(3 * size_t(field.columns) * field.rows);
  for (int r = 0; r < field.rows; ++r) ReliefPreviewRow(field, mapping, r, &image.pixels[3 * size_t(r) * field.columns]);
  return image;
}

namespace {

void AppendPng(png_structp png, png_bytep data, png_size_t size) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), size);
}
// Must be given although it does nothing: without a flush function libpng uses its own, which
// takes the io pointer for a FILE.
void FlushPng(png_structp) {}

// libpng reports an error by longjmp: each step has a frame of its own with plain values only.
bool StartPng(png_structp png, png_infop info, int width, int height) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // libpng's fast choice: no filter, a low compression level.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_NO_FILTERS);
  png_set_compression_level(png, 3);
  png_write_info(png, info);
  return true;
}
// Sets the jump target anew for each row, since a jump buffer is dead once the function that
// called setjmp has returned.
bool PngRow(png_structp png, const uint8_t* row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_row(png, const_cast<png_bytep>(row));
  return true;
}
bool EndPng(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_end(png, info);
  return true;
}

}  // namespace

PngRowWriter::PngRowWriter(int width, int height) {
  if (width <= 0 || height <= 0) return;
  png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png_) return;
  info_ = png_create_info_struct(png_);
  if (!info_) return;
  bytes_.reserve(size_t(width) * height);
  // libpng keeps the address of bytes_ from here on, so the writer must stay in place. StartPng
  // already writes the header, hence this order.
  png_set_write_fn(png_, &bytes_, AppendPng, FlushPng);
  ok_ = StartPng(png_, info_, width, height);
}

PngRowWriter::~PngRowWriter() { png_destroy_write_struct(&png_, &info_); }

// Testing ok_ first keeps a null png_, or one that has already failed, away from libpng.
void PngRowWriter::Row(const uint8_t* pixels) { ok_ = ok_ && PngRow(png_, pixels); }

std::string PngRowWriter::Finish() {
  ok_ = ok_ && EndPng(png_, info_);
  return ok_ ? std::move(bytes_) : std::string();
}

std::string EncodeReliefPng(const RgbImage& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != 3 * static_cast<size_t>(image.width) * image.height)
    return "";
  PngRowWriter writer(image.width, image.height);
  for (int y = 0; y < image.height; ++y) writer.Row(&image.pixels[3 * size_t(y) * image.width]);
  return writer.Finish();
}

}  // namespace relivox
