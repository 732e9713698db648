/*
 * Takes a photograph through to a filament print: the grid is read with its colours, the fit
 * settles a plan, and the solid is built from the fit's heights when wanted. The plan kept in the
 * print then drives the side files and the vertex colours, so those calls need the same filaments
 * and layers as the fit.
 */
#include "colour/print.h"

#include <algorithm>

#include "colour/slicer.h"

namespace relivox {

BrightnessResult ReadColourGrid(const std::string& path, const ReliefSettings& settings) {
  GridRequest request = settings.grid;
  request.border = settings.mapping.border;
  request.colour = true;
  return ReadReliefSource(path, request);
}

ColourPrint MakeColourPrint(const BrightnessGrid& grid, const ReliefSettings& settings, const PaintSettings& paint,
                            bool solid, const std::function<void()>& fitted) {
  ColourPrint out;
  PaintSettings fitSettings = paint;
  fitSettings.threads = settings.meshThreads;
  fitSettings.pool = settings.pool;
  out.painted = PaintRelief(grid, settings.mapping, fitSettings);
  if (!out.painted.error.empty()) {
    out.error = out.painted.error;
    return out;
  }
  const PaintFit& fit = out.painted.fit;
  out.summary = PaintSummary(fit.plan, paint.filaments, paint.layers, fit.meanDifference, out.painted.plainDifference);
  // Reached only after a fit without an error, and before the solid is begun.
  if (fitted) fitted();
  if (!solid) return out;
  out.relief = MakeReliefFromField(std::move(out.painted.field), settings);
  // A moved-from field has no promised content, so it is reset; without a solid it stays filled.
  out.painted.field = {};
  if (out.relief.triangles == 0) out.error = "no solid could be made";
  return out;
}

ColourPrintFiles FilesOfColourPrint(const ColourPrint& print, const PaintSettings& paint, ReliefFormat format) {
  ColourPrintFiles files;
  const PaintPlan& plan = print.painted.fit.plan;
  if (format == ReliefFormat::ThreeMf)
    files.entries = PrusaSlicerEntries(plan, paint.filaments, paint.layers);
  else if (format != ReliefFormat::Png)
    files.swapList = SwapListText(plan, paint.filaments, paint.layers);
  return files;
}

std::vector<uint8_t> ColourOfVertices(const Solid& solid, const PaintPlan& plan, const PaintSettings& paint) {
  std::vector<std::array<int, 3>> looks;
  for (const LinearRgb& look : StackLooks(plan, paint.filaments, paint.layers)) looks.push_back(SrgbBytesOf(look));
  std::vector<uint8_t> colours(3 * solid.vertices.size());
  if (looks.empty()) return colours;
  for (size_t v = 0; v < solid.vertices.size(); ++v) {
    // Heights outside the plan take its end looks: with lowest 5 and highest 20, layer 3 reads
    // entry 0 and layer 25 entry 15.
    const int layer = std::clamp(paint.layers.LayerAt(solid.vertices[v][2]), plan.lowest, plan.highest);
    const std::array<int, 3>& c = looks[size_t(layer - plan.lowest)];
    for (int k = 0; k < 3; ++k) colours[3 * v + k] = uint8_t(c[k]);
  }
  return colours;
}

}  // namespace relivox
