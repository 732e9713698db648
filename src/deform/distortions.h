// The per-cell steps of the twenty region distortions and of the two second phases. Each
// step is a pure function of the cell, the pointer, the resolution and BaseGrid; the walk
// over the grid that tests the mask is written once, in distortion_walk.h, and compiled with
// each step inlined; the drag that redraws is in distort.cpp.
//
// A term that depends only on the row or only on the column (a sine of the row, say) is
// computed once per row or column by the drag and handed to the step, and so is a term of
// the ring methods for each pair of distinct row and column terms; the step's formula is the
// same whether the terms come from those tables or are computed on the spot.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "model/store.h"

namespace relivox {

// What a recompute depends on besides the cell.
struct DistortionInput {
  int mouseX = 0, mouseY = 0;      // MX, MY: the pointer just polled
  int releaseX = 0, releaseY = 0;  // SX, SY: where the button was released (second phases)
  int rx = 100, ry = 100;          // ResolutionX, ResolutionY
  double strength = 0.0;           // DragStrength, (240 - MY) / 48
};

// The pointer and resolution of a recompute, with DragStrength computed from the pointer.
DistortionInput MakeDistortionInput(const Store& s, int mouseX, int mouseY);

// A term of one row (index = i) or one column (index = j).
using DistortionTerm = double (*)(int index, const DistortionInput& in);
// A term of the ring methods that depends only on the sum of the row and the column term
// (the squared distance from the centre): computed once for each pair of distinct row and
// column terms instead of once per cell.
using DistortionRing = long long (*)(double rowPlusColumn, const DistortionInput& in);
// The new ModelGrid value of a selected cell, from BaseGrid.
using DistortionCell = int8_t (*)(const Store& s, int i, int j, const DistortionInput& in, double rowTerm,
                                  double columnTerm, long long ringTerm);

struct DistortionTerms;
// The grid walk compiled for one cell step (distortion_walk.h).
using DistortionWalk = void (*)(Store& s, const DistortionInput& in, const DistortionTerms& terms, bool widen);

struct DistortionStep {
  DistortionCell cell = nullptr;
  DistortionTerm rowTerm = nullptr;     // nullptr: the step takes 0
  DistortionTerm columnTerm = nullptr;  // nullptr: the step takes 0
  DistortionRing ringTerm = nullptr;    // nullptr: the step takes 0
  DistortionWalk walk = nullptr;        // the walk with `cell` inlined
};

struct DistortionMethodRow {
  std::string_view method;  // the DistortionMethod value
  DistortionStep step;
};

// The twenty region methods in the order of the method menu.
std::span<const DistortionMethodRow> DistortionMethods();
// The step of a method name, or nullptr for a name that matches none (a brush, say).
const DistortionStep* FindDistortionStep(std::string_view method);

// The second phases: "Spheroid" deepens its dip and "Ripple" sets its amplitude by the
// pointer's height, around the release point.
const DistortionStep& SpheroidDepthStep();
const DistortionStep& RippleAmplitudeStep();

// The step computed for one cell with its row and column terms computed on the spot.
int8_t PlainStep(const DistortionStep& step, const Store& s, int i, int j, const DistortionInput& in);

}  // namespace relivox
