// Small PNG and JPEG files made in memory for the photograph tests and benchmarks: any size,
// grey or colour, with or without alpha, from a function of the pixel position.
#pragma once

#include <png.h>
// jpeglib.h needs size_t and FILE declared first.
#include <cstdio>
#include <jpeglib.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace relivox::test {

using Rgba = std::array<uint8_t, 4>;
using PixelAt = std::function<Rgba(int x, int y)>;

// channels: 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA; depth 8 or 16.
inline std::vector<uint8_t> MakePng(int w, int h, int channels, const PixelAt& at, int depth = 8) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(w);
  png.height = static_cast<png_uint_32>(h);
  static constexpr png_uint_32 kFormats[] = {0, PNG_FORMAT_GRAY, PNG_FORMAT_GA, PNG_FORMAT_RGB, PNG_FORMAT_RGBA};
  png.format = kFormats[channels] | (depth == 16 ? PNG_FORMAT_FLAG_LINEAR : 0u);
  const int bytes = depth == 16 ? 2 : 1;
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * channels * bytes);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Rgba c = at(x, y);
      uint8_t v[4] = {c[0], c[1], c[2], c[3]};
      if (channels <= 2) v[1] = c[3];
      for (int k = 0; k < channels; ++k) {
        size_t i = (static_cast<size_t>(y) * w + x) * channels + k;
        if (depth == 16) {
          // The linear form wants linear light; our values are only 0 and 255 there.
          reinterpret_cast<uint16_t*>(pixels.data())[i] = static_cast<uint16_t>(v[k] * 257);
        } else {
          pixels[i] = v[k];
        }
      }
    }
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&png, nullptr, &size, 0, pixels.data(), 0, nullptr);
  std::vector<uint8_t> out(size);
  png_image_write_to_memory(&png, out.data(), &size, 0, pixels.data(), 0, nullptr);
  out.resize(size);
  return out;
}

// A baseline JPEG at quality 95; channels 1 (grey) or 3 (colour).
inline std::vector<uint8_t> MakeJpeg(int w, int h, int channels, const PixelAt& at, bool progressive = false) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = channels;
  c.in_color_space = channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(w) * channels);
  while (c.next_scanline < c.image_height) {
    for (int x = 0; x < w; ++x) {
      Rgba px = at(x, static_cast<int>(c.next_scanline));
      for (int k = 0; k < channels; ++k) row[static_cast<size_t>(x) * channels + k] = px[k];
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<uint8_t> out(mem, mem + size);
  jpeg_destroy_compress(&c);
  std::free(mem);
  return out;
}

}  // namespace relivox::test
