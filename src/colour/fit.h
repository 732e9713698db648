// The fit of a filament print to a photograph: which filaments, in which order, the layer of
// each swap, and for every grid vertex the top layer whose look is nearest the photograph's
// colour (CIEDE2000), so that the mean difference over the picture is small.
#pragma once

#include <vector>

#include "colour/look.h"
#include "platform/work_pool.h"

namespace relivox {

// Layer n (from 1) spans Top(n - 1)..Top(n) mm above the bottom; Top(0) is 0.
struct LayerPlan {
  double layerHeight = 0.08;
  double firstLayer = 0.16;
  double Top(int layer) const { return layer <= 0 ? 0.0 : firstLayer + (layer - 1) * layerHeight; }
  int LayerAt(double mm) const;  // the layer whose top is nearest mm, at least 1
};

// Filaments from the bottom up: order[0] from the first layer, order[i] from layer
// swaps[i - 1] on. Every vertex's top layer lies in lowest..highest (the base and the top).
struct PaintPlan {
  std::vector<int> order;  // indices into the filament list
  std::vector<int> swaps;  // increasing, each in lowest + 1..highest
  int lowest = 1, highest = 1;
};

// The look of the stack whose top is each layer from lowest to highest, in linear light.
std::vector<LinearRgb> StackLooks(const PaintPlan& plan, const std::vector<Filament>& filaments,
                                  const LayerPlan& layers);

struct PaintFit {
  PaintPlan plan;
  std::vector<int> layers;  // the top layer of each vertex
  double meanDifference = 0;  // mean CIEDE2000 of the look against the picture
};

struct FitOptions {
  bool keepOrder = false;  // every filament, in the order given
  int threads = 0;         // 0 for all cores
  WorkPool* pool = nullptr;  // the run's threads to share; none: threads of its own
};

// The colours to match are `linearRgb` (three values a vertex); the top layers may run from
// `lowest` to `highest`.
PaintFit FitPaint(const std::vector<float>& linearRgb, const std::vector<Filament>& filaments,
                  const LayerPlan& layers, int lowest, int highest, const FitOptions& options = {});

// For a given plan: each vertex's nearest top layer and the mean difference.
PaintFit AssignLayers(const std::vector<float>& linearRgb, const PaintPlan& plan,
                      const std::vector<Filament>& filaments, const LayerPlan& layers, int threads = 0,
                      WorkPool* pool = nullptr);

// The mean CIEDE2000 between the look of the stacks whose tops are `tops` and the colours.
double MeanDifference(const std::vector<float>& linearRgb, const std::vector<int>& tops, const PaintPlan& plan,
                      const std::vector<Filament>& filaments, const LayerPlan& layers);

// What a user starts from: every filament in the order given, swaps evenly spaced in height,
// each vertex's top by its brightness (0..1) from lowest to highest.
PaintFit PlainPaint(const std::vector<float>& brightness, const std::vector<float>& linearRgb,
                    const std::vector<Filament>& filaments, const LayerPlan& layers, int lowest, int highest);

}  // namespace relivox
