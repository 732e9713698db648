// What a filament print tells the user and the slicer: the swap list beside an STL or OBJ,
// PrusaSlicer's entries of a 3MF (a colour change at each swap and the print settings the
// fit assumes), and the lines after the summary.
#pragma once

#include <string>
#include <vector>

#include "colour/fit.h"
#include "relief/writers.h"

namespace relivox {

// The filament to start with, then a line a swap: the layer, the height from which the new
// filament is printed (the bottom of that layer) and the filament to load.
std::string SwapListText(const PaintPlan& plan, const std::vector<Filament>& filaments, const LayerPlan& layers);

// "Metadata/Prusa_Slicer_custom_gcode_per_print_z.xml" with a colour change (M600) at each
// swap, at the top of the first layer in the new filament (the height the slicer names a
// layer by), and "Metadata/Slic3r_PE.config" with the layer heights and the first filament's
// colour.
std::vector<PackageEntry> PrusaSlicerEntries(const PaintPlan& plan, const std::vector<Filament>& filaments,
                                             const LayerPlan& layers);

// "filaments: black from the bottom, layer 15 (1.12 mm) grey, ...; not used: red; mean
// CIEDE2000 4.21 (plain mapping 8.02)".
std::string PaintSummary(const PaintPlan& plan, const std::vector<Filament>& filaments, const LayerPlan& layers,
                         double meanDifference, double plainDifference);

// The name of the swap list beside an output: coffee.stl gives coffee.swaps.txt.
std::string SwapListNameFor(const std::string& output);

}  // namespace relivox
