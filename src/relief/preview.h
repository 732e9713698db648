// A picture of the relief seen from straight above, one pixel a vertex: the surface lit from
// the upper left at a low angle, or a lithophane as it looks held against the light (the
// light it lets through, exp(-mu * t), at each vertex).
#pragma once

#include "relief/heightfield.h"
#include "relief/mapping.h"
#include "view/render.h"

#include <string>

struct png_struct_def;  // libpng's, declared here so that only preview.cpp includes png.h
struct png_info_def;

namespace relivox {

RgbImage ReliefPreview(const Heightfield& field, const ReliefMapping& mapping);
// Row r of that picture into `out` (3 * columns bytes); it needs rows r - 1 .. r + 1.
void ReliefPreviewRow(const Heightfield& field, const ReliefMapping& mapping, int r, uint8_t* out);

// An RGB PNG written row by row into memory, with libpng's fast choice of filter and
// compression; Finish gives the file image, or empty when it could not be made.
class PngRowWriter {
 public:
  PngRowWriter(int width, int height);
  ~PngRowWriter();
  PngRowWriter(const PngRowWriter&) = delete;
  PngRowWriter& operator=(const PngRowWriter&) = delete;
  void Row(const uint8_t* pixels);  // 3 * width bytes, top row first
  std::string Finish();

 private:
  ::png_struct_def* png_ = nullptr;
  ::png_info_def* info_ = nullptr;
  std::string bytes_;
  bool ok_ = false;
};

// The picture as a PNG file image, encoded once through PngRowWriter; empty when it cannot be
// encoded.
std::string EncodeReliefPng(const RgbImage& image);

}  // namespace relivox
