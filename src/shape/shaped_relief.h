// One relief in its shape, from the file to the closed solid: the picture sized (by its
// width, its height or a crop to fit), mirrored, mapped, meshed within the error bound of the
// curve, and closed as a flat plate, an arc or a cylinder.
#pragma once

#include <functional>
#include <string>

#include "relief/relief.h"
#include "shape/shape.h"
#include "view/render.h"

namespace relivox {

struct ShapedRelief {
  ReliefResult relief;  // its field only when asked for
  ShapeMap map;
  double pitch = 0;     // mm between the grid's vertices along the back face
  std::vector<uint8_t> cutAway;  // with the field and an outline: 1 for each vertex outside it
};

// The picture from above with what the outline cuts away in the background's colour.
void MaskCutAway(RgbImage& image, const std::vector<uint8_t>& cutAway);

// The whole print path for one file in its shape; IsPlainFlat settings give what MakeRelief
// gives, byte for byte.
ShapedRelief MakeShapedRelief(const std::string& path, const ReliefSettings& settings, const ShapeSettings& shape,
                              const std::function<void(double)>& progress = {}, bool keepField = false);

// The same from a brightness grid already read at the size the shape wants.
// `alpha` (the picture's opacity on the same grid, 0..1) is needed for the alpha outline.
ShapedRelief ShapeFromGrid(BrightnessGrid grid, const ReliefSettings& settings, const ShapeSettings& shape,
                           bool keepField = false, BrightnessGrid alpha = {});

// The opacity of a PNG averaged onto a grid of `columns` x `rows` vertices as the brightness
// is; empty with `error` for a picture without transparency.
BrightnessGrid ReadOpacity(const std::string& path, int columns, int rows, std::string* error);

// The longer side in mm to read a picture of `across` x `down` pixels at, so that the shape
// gets the horizontal or vertical size it asks for.
double LongSideFor(double across, double down, const ReliefSettings& settings, const ShapeSettings& shape);

// The grid cropped about its middle to the aspect of --fit, and scaled to fill it.
BrightnessGrid CropToFit(BrightnessGrid grid, double width, double height);

// The grid mirrored left to right.
void MirrorGrid(BrightnessGrid& grid);

}  // namespace relivox
