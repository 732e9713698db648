// A shaded picture of the relief without the window: the committed model seen from above or
// in perspective, lit from the direction of the light that the ASC scene carries.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/store.h"

namespace relivox {

enum class RenderView { Top, Perspective };

struct RenderOptions {
  RenderView view = RenderView::Perspective;
  int width = 800, height = 600;
  bool heightColours = false;  // the modeller's height colours instead of grey
};

struct RgbImage {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // r, g, b per pixel, row-major
};

// BaseGrid over the area in use, one unit per grid step across and the height range drawn
// as a sixth of the longer side. width and height: 1..4096.
RgbImage RenderRelief(const Store& s, const RenderOptions& options);
// A solid of any source (triangles over vertices, every index in range), lit face by face and
// fitted to the picture from its own extent.
RgbImage RenderMesh(const std::vector<std::array<float, 3>>& vertices,
                    const std::vector<std::array<uint32_t, 3>>& triangles, const RenderOptions& options);
// The memory RenderRelief and the PNG of its picture take at most: the depth and colour
// targets (supersampled when small enough), the picture and its file.
uint64_t RenderMemoryBytes(const RenderOptions& options);

// An 8-bit RGB PNG file image; empty when it cannot be made.
std::string EncodeRgbPng(const RgbImage& image);

}  // namespace relivox
