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

// The PNG file of an image described by `png`, its pixels as that format lays them out.
inline std::vector<uint8_t> WritePng(png_image& png, const void* pixels) {
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&png, nullptr, &size, 0, pixels, 0, nullptr);
  std::vector<uint8_t> out(size);
  png_image_write_to_memory(&png, out.data(), &size, 0, pixels, 0, nullptr);
  out.resize(size);
  return out;
}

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
  return WritePng(png, pixels.data());
}

// A baseline JPEG at quality 95; channels 1 (grey) or 3 (colour); app1, if not empty, is
// written as the payload of an APP1 marker (an EXIF block).
inline std::vector<uint8_t> MakeJpeg(int w, int h, int channels, const PixelAt& at, bool progressive = false,
                                     const std::vector<uint8_t>& app1 = {}) {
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
  if (!app1.empty()) jpeg_write_marker(&c, JPEG_APP0 + 1, app1.data(), static_cast<unsigned>(app1.size()));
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

// An EXIF block with one directory entry, tag 0x0112 (orientation) of the given type, count
// and value, in either byte order.
inline std::vector<uint8_t> ExifBlock(int orientation, bool littleEndian = true, int type = 3, int count = 1) {
  std::vector<uint8_t> b = {'E', 'x', 'i', 'f', 0, 0};
  auto put16 = [&](int v) {
    uint8_t lo = static_cast<uint8_t>(v & 0xFF), hi = static_cast<uint8_t>((v >> 8) & 0xFF);
    b.push_back(littleEndian ? lo : hi);
    b.push_back(littleEndian ? hi : lo);
  };
  auto put32 = [&](int v) {
    if (littleEndian) {
      put16(v & 0xFFFF);
      put16(v >> 16);
    } else {
      put16(v >> 16);
      put16(v & 0xFFFF);
    }
  };
  b.push_back(littleEndian ? 'I' : 'M');
  b.push_back(littleEndian ? 'I' : 'M');
  put16(42);
  put32(8);  // the directory follows the header
  put16(2);  // two entries: an unrelated one (ImageWidth), then the orientation
  put16(0x0100);
  put16(3);
  put32(1);
  put32(0);
  put16(0x0112);
  put16(type);
  put32(count);
  put16(orientation);
  put16(0);
  put32(0);  // no next directory
  return b;
}

}  // namespace relivox::test
