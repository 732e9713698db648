/*
 * Turns a paint plan into text for the user and the slicer. The swap list, the slicer entries and
 * the summary pair swaps with filaments alike: order[0] lies at the bottom and swap i brings in
 * order[i + 1], so the order must hold at least one entry more than the swaps.
 */
#include "colour/slicer.h"

#include <cstdio>
#include <filesystem>

namespace relivox {

namespace {

std::string Millimetres(double mm) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", mm);
  std::string s = text;  // without trailing zeros, as the slicer prints heights
  while (s.back() == '0') s.pop_back();
  // The zeros stop at the point, which three decimals guarantee, so 10.000 ends as 10 and not as
  // 1.
  if (s.back() == '.') s.pop_back();
  return s;
}

}  // namespace

std::string SwapListText(const PaintPlan& plan, const std::vector<Filament>& filaments, const LayerPlan& layers) {
  const Filament& first = filaments[plan.order[0]];
  std::string text = "start with " + first.name + " " + HexColour(first.srgb) + "\n";
  for (size_t i = 0; i < plan.swaps.size(); ++i) {
    const Filament& f = filaments[plan.order[i + 1]];
    text += "layer " + std::to_string(plan.swaps[i]) + " at " + Millimetres(layers.Top(plan.swaps[i] - 1)) +
            " mm: load " + f.name + " " + HexColour(f.srgb) + "\n";
  }
  return text;
}

std::vector<PackageEntry> PrusaSlicerEntries(const PaintPlan& plan, const std::vector<Filament>& filaments,
                                             const LayerPlan& layers) {
  std::string codes = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<custom_gcodes_per_print_z>\n";
  // The height here is the top of the swap's own layer, one layer above the one that the swap list
  // and the summary give for the same swap.
  for (size_t i = 0; i < plan.swaps.size(); ++i)
    codes += "<code print_z=\"" + Millimetres(layers.Top(plan.swaps[i])) + "\" type=\"0\" extruder=\"1\" color=\"" +
             HexColour(filaments[plan.order[i + 1]].srgb) + "\" extra=\"\" gcode=\"M600\"/>\n";
  codes += "<mode value=\"SingleExtruder\"/>\n</custom_gcodes_per_print_z>\n";
  std::string config = "; layer_height = " + Millimetres(layers.layerHeight) + "\n" +
                       "; first_layer_height = " + Millimetres(layers.firstLayer) + "\n" +
                       "; filament_colour = " + HexColour(filaments[plan.order[0]].srgb) + "\n" +
                       "; extruder_colour = " + HexColour(filaments[plan.order[0]].srgb) + "\n";
  return {{"Metadata/Prusa_Slicer_custom_gcode_per_print_z.xml", codes}, {"Metadata/Slic3r_PE.config", config}};
}

std::string PaintSummary(const PaintPlan& plan, const std::vector<Filament>& filaments, const LayerPlan& layers,
                         double meanDifference, double plainDifference) {
  std::string text = "filaments: " + filaments[plan.order[0]].name + " from the bottom";
  for (size_t i = 0; i < plan.swaps.size(); ++i)
    text += ", layer " + std::to_string(plan.swaps[i]) + " (" + Millimetres(layers.Top(plan.swaps[i] - 1)) +
            " mm) " + filaments[plan.order[i + 1]].name;
  // Only the two numbers pass through the fixed buffer; filament names, whatever their length, are
  // joined as strings.
  char difference[96];
  std::snprintf(difference, sizeof difference, "; mean CIEDE2000 %.2f (plain mapping %.2f)", meanDifference,
                plainDifference);
  return text + difference;
}

std::string SwapListNameFor(const std::string& output) {
  std::filesystem::path path(output);
  // Only the last extension is replaced and the folder stays: out/cup.v2.stl gives
  // out/cup.v2.swaps.txt. A name without an extension has this one added.
  return path.replace_extension(".swaps.txt").string();
}

}  // namespace relivox
