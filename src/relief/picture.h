// Pictures and saved models read for the print path: a grid of brightness, 0 for black and 1
// for white, on the vertices of the relief, with the pitch that puts the longer side at the
// width asked for. A photograph is area-averaged onto the grid while it is decoded; a model
// is interpolated onto it with a smooth cubic.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace relivox {

struct BrightnessGrid {
  int columns = 0, rows = 0;  // vertices; row 0 is the picture's top edge
  double pitch = 1.0;         // mm between neighbouring columns
  double pitchY = 0;          // mm between neighbouring rows; 0: the same as pitch
  std::vector<float> values;  // row-major, 0..1
  // Only when asked for (GridRequest::colour): the area-averaged colour of each vertex in
  // linear light, red, green and blue 0..1, three values a vertex in the order of `values`.
  std::vector<float> linearRgb;
};

// An sRGB-encoded channel (0..1) in linear light.
inline double LinearFromSrgb(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

struct GridRequest {
  double width = 100.0;       // mm, the longer side
  double pitch = 0.2;         // mm; 0 puts a vertex on every pixel (or model cell corner)
  uint64_t maxVertices = 0;   // a larger grid (with its frame) is refused before it is made
  double border = 0.0;        // mm of frame that will be added around the grid
  bool colour = false;        // also average the colour (BrightnessGrid::linearRgb)
};

struct GridShape {
  int columns = 0, rows = 0;
  double pitch = 0;   // mm between columns
  double pitchY = 0;  // mm between rows
};

// The vertices for a source `across` x `down` samples wide. `finest` caps each side at the
// samples it has (a picture is never sampled finer than one vertex per pixel); every side
// has at least two vertices. The longer side is `width` mm and the shorter keeps the source's
// proportion exactly, so the two pitches differ a little: the shorter side's vertices are
// spread over its true length.
GridShape ShapeFor(int across, int down, const GridRequest& request, bool finest);

// The thinnest side a printer can make, in mm.
inline constexpr double kThinnestSide = 0.2;

// Vertices of frame along each side for that border width (0 for none, at least 1 otherwise).
int FrameVertices(double border, double pitch);
// The vertices of the grid of that shape with its frame of that border width around it.
uint64_t VerticesWithFrame(const GridShape& shape, double border);

struct BrightnessResult {
  BrightnessGrid grid;
  std::string error;     // why the file could not be used, when not empty
  bool badSize = false;  // the error is the size asked for (a side too thin), not the file
};

// PNG (16-bit grey keeps its 16 bits), JPEG (turned upright, fully decoded), PCX at its own
// size (8-bit: the index is the brightness; 1-bit: black and white; 24-bit: the luma), or a
// model.dta (its cells rows 0..ResolutionX - 1 by columns
// 0..ResolutionY - 1, its lowest height black and its highest white). The kind is told by
// the contents.
BrightnessResult ReadReliefSource(const std::string& path, const GridRequest& request);

// As ReadReliefSource, handing each row of the grid, in order and once, to
// `rowDone(grid, row, values)` on the decoding thread as soon as it is final: `values` holds
// the row's columns during the call only, and `grid` its shape. The rows are not kept: the
// result's grid has its shape, and its values only where the colour was asked for.
BrightnessResult ReadReliefSourceRows(const std::string& path, const GridRequest& request,
                                      const std::function<void(const BrightnessGrid&, int, const float*)>& rowDone);

// The same from a file image already in memory; `model` reads it as a model.dta whatever
// its first line says.
BrightnessResult DecodeReliefSource(const std::vector<uint8_t>& file, const GridRequest& request, bool model);

// Catmull-Rom interpolation of the samples (`columns` x `rows`, row-major) at (x, y) in
// sample units, the edges repeated outwards; exact at the samples.
double CubicAt(const std::vector<float>& samples, int columns, int rows, double x, double y);

}  // namespace relivox
