// The free brushes of the distort tool: while the left button is held, a square footprint
// around the grabbed vertex is reshaped live, the pointer's height setting the strength.
// Four brushes recompute the footprint from BaseGrid; "Brush+_f" and "Brush-_f" drag a small
// bump across ModelGrid and add it up pass after pass. The brushes ignore the selection.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "model/store.h"
#include "platform/platform.h"
#include "ui/mouse.h"
#include "view/view.h"

namespace relivox {

// What one recompute of a stroke reads besides the layers.
struct BrushFrame {
  int pickI = 0, pickJ = 0;    // the footprint's centre, fixed for the stroke
  int radius = 0;              // R: the footprint is (2R + 1) x (2R + 1) positions
  int rx = 100, ry = 100;      // last row and column in use, at most 100
  int mouseX = 320, mouseY = 240;  // the pointer just polled
  bool onGrabPoint = false;    // the pointer is where the highlight was last drawn
  double di = 0, dj = 0;       // how far the moving brushes' square has travelled
};

// The frame of a pass: centre and radius from the view, the pointer, and the displacement
// measured from the anchor where the stroke began.
BrushFrame MakeBrushFrame(const Store& s, const ViewState& v, int mouseX, int mouseY, int anchorX, int anchorY);

// One footprint position's effect: the cell written and its new value.
struct BrushWrite {
  int cell;
  int8_t value;
};
// Half a sine wave across the footprint for each offset 0..100, in the two orders of
// arithmetic the brushes use; worked out once per recompute instead of once per position.
struct BrushWave {
  std::array<double, kGridSide> half{};    // sin(deg(offset x 180 / (2R)))
  std::array<double, kGridSide> liquid{};  // sin(deg((180 / (2R)) x offset))
};
BrushWave MakeBrushWave(int radius);

// A brush at footprint position (i, j); pure, so the recompute applies the write itself
// before it visits the next position.
using BrushStep = std::optional<BrushWrite> (*)(const BrushFrame& f, const BrushWave& wave, const HeightGrid& base,
                                                const HeightGrid& model, int i, int j);

// One recompute of a stroke with the brush compiled in (brushes.cpp).
using BrushWalk = void (*)(Store& s, const BrushFrame& f);

struct Brush {
  std::string_view method;  // the DistortionMethod that names it
  bool moves;               // its square follows the pointer, and so do its markers
  BrushStep step;
  BrushWalk walk;           // ApplyBrush's walk with `step` inlined
};

std::span<const Brush> Brushes();
const Brush* FindBrush(std::string_view method);  // nullptr for a name that is no brush

// One recompute: every footprint position in order (rows outer), each write applied at once
// so that later positions see it, and HeightMax / HeightMin widened without a reset. Without
// a brush (a method name that is none) only the extremes are widened.
void ApplyBrush(Store& s, const Brush* brush, const BrushFrame& f);

// The wireframe edges around the footprint (three cells beyond it on every side) in the
// current colour; for the moving brushes around the displaced square.
void DrawBrushMarkers(Platform& p, const Store& s, const ViewState& v, const Brush* brush, const BrushFrame& f);

// One stroke, from the press to the release; the caller has polled the press.
void FreeBrushStroke(Platform& p, Store& s, ViewState& v, MouseState& m);

// The distort tool's pass over the model area while a brush is chosen: the "tocca" pointer,
// the pick highlight, and a stroke when the left button is down.
void FreeBrushPass(Platform& p, Store& s, ViewState& v, MouseState& m);

}  // namespace relivox
