// The "distort" tool as a region distortion: one drag, for all twenty methods, that
// recomputes the selected cells from BaseGrid whenever the pointer moves, with the second
// phases of "Spheroid" and "Ripple", and the commit that makes the result the new model.
#pragma once

#include "deform/distortions.h"
#include "model/store.h"
#include "platform/platform.h"
#include "ui/mouse.h"
#include "view/view.h"

namespace relivox {

// One recompute of the drag: every selected cell in use gets the step of DistortionMethod
// (a name that matches no method changes nothing), and HeightMax, HeightMin are widened
// over every cell in use, selected or not.
void RecomputeDistortion(Store& s, const DistortionInput& in);
// One recompute of a second phase: the step for every selected cell in use; HeightMax and
// HeightMin stay as they are.
void RecomputeSecondPhase(Store& s, const DistortionStep& step, const DistortionInput& in);

// From the button press over the model area to the commit; returns when committed.
void RegionDistortionDrag(Platform& p, Store& s, const ViewState& v, MouseState& m);
// A main-loop pass of the tool over the model area when it is a region distortion: a left
// press starts the drag.
void RegionDistortionPass(Platform& p, Store& s, const ViewState& v, MouseState& m);

}  // namespace relivox
