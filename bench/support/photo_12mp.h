// A 12-megapixel photograph for the benchmarks: the sample coffee.jpg scaled up to
// 4000 x 3000 with a little sensor noise, written once into the temporary folder as a JPEG of
// quality 90. The same picture as the print path's own benchmark makes.
#pragma once

// jpeglib.h needs size_t and FILE declared first.
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"

namespace relivox::bench {

inline std::vector<uint8_t> DecodeRgb(const std::vector<uint8_t>& file, int& w, int& h) {
  jpeg_decompress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_decompress(&c);
  jpeg_mem_src(&c, file.data(), file.size());
  jpeg_read_header(&c, TRUE);
  c.out_color_space = JCS_RGB;
  jpeg_start_decompress(&c);
  w = int(c.output_width);
  h = int(c.output_height);
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  while (c.output_scanline < c.output_height) {
    JSAMPROW row[1] = {rgb.data() + size_t(c.output_scanline) * w * 3};
    jpeg_read_scanlines(&c, row, 1);
  }
  jpeg_finish_decompress(&c);
  jpeg_destroy_decompress(&c);
  return rgb;
}

// Writes the photograph once per run and returns its path.
inline const std::string& Photo12Mp() {
  static const std::string path = [] {
    // Kept in the temporary folder between runs, never in the working tree.
    const std::string out = (std::filesystem::temp_directory_path() / "relivox-bench-12mp.jpg").string();
    if (std::filesystem::exists(out)) return out;
    int sw = 0, sh = 0;
    const std::vector<uint8_t> small = DecodeRgb(*ReadWholeFile(RELIVOX_TEST_DATA "/import/coffee.jpg"), sw, sh);
    constexpr int kW = 4000, kH = 3000;
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    std::FILE* f = std::fopen(out.c_str(), "wb");
    jpeg_stdio_dest(&c, f);
    c.image_width = kW;
    c.image_height = kH;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(size_t(kW) * 3);
    uint32_t noise = 12345;
    while (c.next_scanline < c.image_height) {
      const double fy = (c.next_scanline + 0.5) * sh / kH - 0.5;
      const int y0 = std::clamp(int(fy), 0, sh - 2);
      const double ty = std::clamp(fy - y0, 0.0, 1.0);
      for (int x = 0; x < kW; ++x) {
        const double fx = (x + 0.5) * sw / kW - 0.5;
        const int x0 = std::clamp(int(fx), 0, sw - 2);
        const double tx = std::clamp(fx - x0, 0.0, 1.0);
        for (int k = 0; k < 3; ++k) {
          auto at = [&](int xx, int yy) { return double(small[(size_t(yy) * sw + xx) * 3 + k]); };
          const double v = (1 - ty) * ((1 - tx) * at(x0, y0) + tx * at(x0 + 1, y0)) +
                           ty * ((1 - tx) * at(x0, y0 + 1) + tx * at(x0 + 1, y0 + 1));
          noise = noise * 1664525u + 1013904223u;
          row[size_t(x) * 3 + k] = uint8_t(std::clamp(v + double(noise >> 29) - 3.5, 0.0, 255.0));
        }
      }
      JSAMPROW rows[1] = {row.data()};
      jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
    return out;
  }();
  return path;
}

}  // namespace relivox::bench
