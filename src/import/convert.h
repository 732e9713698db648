// Turning the current picture into heights: one pixel per grid vertex, its colour index read
// as a brightness through a half sine and the correction curve, then the whole model shifted
// down by half its height range. Also the two panel actions that start a conversion.
#pragma once

#include <optional>
#include <string>

#include "import/pcx.h"
#include "model/store.h"
#include "platform/platform.h"
#include "ui/ui_state.h"

namespace relivox {

// Height of a colour index before the curve: 0 for black and white, 127 x strength for
// mid-grey.
double BrightnessHeight(int index, double strength);

// The colour index that vertex (i, j) samples through the window (origin, step). Positions
// beyond 320 or 200 give 0; positions exactly there still read the store, in the row after.
int PictureSample(const PictureMemory& picture, int originX, int originY, double stepX, double stepY,
                  int i, int j);

// The height of vertex (i, j) under the named curve at resolution (resX, resY) for the
// brightness b, before it is stored; nothing for a method name that is not a curve.
std::optional<long long> CurveHeight(const std::string& method, double b, int i, int j, int resX, int resY);

// The per-cell part of a conversion: samples every vertex of the area in use into ModelGrid,
// records HeightMax and HeightMin (both from 0), and shifts the model down by half the range.
void SampleHeights(Store& s, const PictureMemory& picture);

// Converts the named picture into ModelGrid with the current sampling window; the picture
// is shown while it is read, and the working screen is back afterwards. Undoable.
void ConvertPicture(Platform& p, Store& s, ScreenState& screen, const std::string& name);

// Lets the user drag a rectangle on the bitmap preview, narrows the sampling window to it
// and converts PictureName again. A rectangle without width or height changes nothing.
void LoadPartial(Platform& p, Store& s, UiState& ui);

// The browse button: browse, then convert the (possibly new) picture over the whole picture
// with strength 1. The caller refreshes the panel afterwards.
void BrowseButtonAction(Platform& p, Store& s, UiState& ui);


}  // namespace relivox
