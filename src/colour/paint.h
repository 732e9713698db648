// A photograph made into a filament print: the fit on the picture's colours, the heights in
// whole layers (smoothed and framed as a grey relief is), and the look it is predicted to have.
#pragma once

#include <string>
#include <vector>

#include "colour/fit.h"
#include "relief/mapping.h"
#include "view/render.h"

namespace relivox {

struct PaintSettings {
  std::vector<Filament> filaments;
  LayerPlan layers;
  bool keepOrder = false;
  int threads = 0;  // the fit's, 0 for all cores
  WorkPool* pool = nullptr;  // where the fit takes its threads from; none: threads of its own
};

struct PaintedRelief {
  Heightfield field;         // heights in whole layers, the frame included
  PaintFit fit;              // the picture's vertices (without the frame), after smoothing
  double plainDifference = 0;  // the plain mapping's mean CIEDE2000 on the same picture
  std::string error;
};

// The grid must hold its colour (GridRequest::colour). The base runs to the layer nearest
// mapping.base, the top to the one nearest base + depth.
PaintedRelief PaintRelief(const BrightnessGrid& grid, const ReliefMapping& mapping, const PaintSettings& settings);

// The predicted look, a pixel a vertex of the picture.
RgbImage PredictedLook(const PaintFit& fit, int columns, int rows, const std::vector<Filament>& filaments,
                       const LayerPlan& layers);

// The most layers above the base: the fit's work grows with them, and no filament print needs
// more.
inline constexpr int kMostPaintLayers = 1000;

// Why these settings cannot make a print, or empty.
std::string PaintSettingsProblem(const PaintSettings& settings, const ReliefMapping& mapping);

}  // namespace relivox
