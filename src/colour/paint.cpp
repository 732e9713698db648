/*
 * Turns a brightness grid into a relief of whole print layers with a filament plan, and draws how
 * that print should look. PaintSettingsProblem is to be asked first, since PaintRelief checks none
 * of the settings itself; both take their layers from RangeOf, so they agree on the range.
 * PaintRelief fits the plan, turns layers into heights, then smooths and frames the field, while
 * the fit goes on describing the picture without its frame.
 */
#include "colour/paint.h"

#include <algorithm>
#include <cmath>

namespace relivox {

namespace {

struct LayerRange {
  int lowest, highest;
};

// With the default first layer of 0.16 mm and later ones of 0.08 mm, a base of 0.8 mm ends on
// layer 9, and a depth of 1.6 mm more reaches layer 29.
LayerRange RangeOf(const ReliefMapping& m, const LayerPlan& layers) {
  const int lowest = layers.LayerAt(m.base);
  return {lowest, std::max(lowest, layers.LayerAt(m.base + m.depth))};
}

}  // namespace

std::string PaintSettingsProblem(const PaintSettings& s, const ReliefMapping& m) {
  auto outside = [](double v, double lo, double hi) { return !(std::isfinite(v) && v >= lo && v <= hi); };
  // The layer sizes are checked before RangeOf is called, because LayerAt divides by the layer
  // height.
  if (outside(s.layers.layerHeight, 0.01, 1)) return "--layer-height must be a number from 0.01 to 1 mm";
  if (outside(s.layers.firstLayer, 0.01, 2)) return "--first-layer must be a number from 0.01 to 2 mm";
  if (m.lithophane) return "--filaments makes a front-lit print; it does not go with --lithophane";
  const LayerRange range = RangeOf(m, s.layers);
  if (range.highest - range.lowest > kMostPaintLayers)
    return "--depth holds " + std::to_string(range.highest - range.lowest) + " layers above the base; a filament print " +
           "takes at most " + std::to_string(kMostPaintLayers) + " (a larger --layer-height or a smaller --depth)";
  // Each filament after the first needs a swap layer of its own above the base, so four in a kept
  // order need three layers. Otherwise the fit may drop filaments, and room for two is enough.
  const size_t wanted = s.keepOrder ? s.filaments.size() : 2;
  if (size_t(range.highest - range.lowest) + 1 < wanted)
    return "--depth holds " + std::to_string(range.highest - range.lowest) + " layers above the base, too few for " +
           std::to_string(wanted) + " filaments";
  return "";
}

PaintedRelief PaintRelief(const BrightnessGrid& grid, const ReliefMapping& m, const PaintSettings& s) {
  PaintedRelief out;
  const LayerRange range = RangeOf(m, s.layers);
  FitOptions options;
  options.keepOrder = s.keepOrder;
  options.threads = s.threads;
  options.pool = s.pool;
  out.fit = FitPaint(grid.linearRgb, s.filaments, s.layers, range.lowest, range.highest, options);
  out.plainDifference =
      PlainPaint(grid.values, grid.linearRgb, s.filaments, s.layers, range.lowest, range.highest).meanDifference;

  Heightfield& field = out.field;
  field = FieldOfGrid(grid);
  field.heights.resize(out.fit.layers.size());
  for (size_t v = 0; v < field.heights.size(); ++v) field.heights[v] = float(s.layers.Top(out.fit.layers[v]));
  if (m.smooth > 0) {
    // Smoothed heights are put back on whole layers, and the look is that of those layers.
    GaussianSmooth(field, m.smooth / field.pitch);
    for (size_t v = 0; v < field.heights.size(); ++v) {
      // Rounding can land outside the plan's range, and only layers from lowest to highest have a
      // look.
      const int layer = std::clamp(s.layers.LayerAt(field.heights[v]), range.lowest, range.highest);
      out.fit.layers[v] = layer;
      field.heights[v] = float(s.layers.Top(layer));
    }
    // The mean from FitPaint belongs to the layers before smoothing, so it is measured again.
    out.fit.meanDifference = MeanDifference(grid.linearRgb, out.fit.layers, out.fit.plan, s.filaments, s.layers);
  }
  if (m.border > 0) {
    // The border is rounded to a whole layer too, but not clamped to the range, so it may stand
    // above the relief.
    const int top = s.layers.LayerAt(m.borderHeight.value_or(m.base + m.depth));
    field = Framed(field, FrameVertices(m.border, field.pitch), m.border, float(s.layers.Top(top)));
  }
  return out;
}

// columns and rows are those of the grid, without the frame, as fit.layers has one entry for each
// grid vertex.
RgbImage PredictedLook(const PaintFit& fit, int columns, int rows, const std::vector<Filament>& filaments,
                       const LayerPlan& layers) {
  RgbImage image;
  image.width = columns;
  image.height = rows;
  image.pixels.resize(3 * size_t(columns) * rows);
  std::vector<std::array<int, 3>> looks;
  for (const LinearRgb& look : StackLooks(fit.plan, filaments, layers)) looks.push_back(SrgbBytesOf(look));
  for (size_t v = 0; v < fit.layers.size() && v < size_t(columns) * rows; ++v) {
    // looks starts at the lowest layer: with lowest = 9, layer 12 takes looks[3].
    const auto& c = looks[std::clamp(fit.layers[v], fit.plan.lowest, fit.plan.highest) - fit.plan.lowest];
    for (int k = 0; k < 3; ++k) image.pixels[3 * v + k] = uint8_t(c[k]);
  }
  return image;
}

}  // namespace relivox
