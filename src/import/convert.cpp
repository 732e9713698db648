// The photo-to-relief conversion, its sampling window and the actions that start it.
#include "import/convert.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "import/browser.h"
#include "import/picture_file.h"
#include "model/numbers.h"
#include "ui/mouse.h"
#include "view/preview.h"

namespace relivox {

namespace {

// 180 / 255: the colour index scaled to degrees of a half turn.
constexpr double kIndexToDegrees = 0.70588235294117647;

long long LinearCurve(double b, int, int, int, int) { return Round(b); }

// The brightness relief raised by half again over a bowl that deepens towards the corners.
long long SphericalCurve(double b, int i, int j, int resX, int resY) {
  const double di = i - resX / 2.0, dj = j - resY / 2.0;
  const long long bowl = Round((di * di + dj * dj) * 0.0075);
  return Round(1.5 * b - static_cast<double>(bowl));
}

// A dome of height 20 in the middle that vanishes at the grid border.
long long SinusCurve(double b, int i, int j, int resX, int resY) {
  const double across = std::cos((180.0 * i / resX - 90.0) / kDegreesPerRadian);
  const double down = std::cos((180.0 * j / resY - 90.0) / kDegreesPerRadian);
  return Round(b + 20.0 * across * down);
}

long long QuadraticCurve(double b, int, int, int, int) { return Round(b * b / 256.0); }

using CurveFunction = long long (*)(double b, int i, int j, int resX, int resY);
struct Curve {
  std::string_view name;
  CurveFunction height;
};
constexpr Curve kCurves[] = {
    {"Linear", LinearCurve},
    {"Spherical", SphericalCurve},
    {"Sinus", SinusCurve},
    {"Quadratic", QuadraticCurve},
};

CurveFunction FindCurve(const std::string& method) {
  for (const Curve& c : kCurves) {
    if (c.name == method) return c.height;
  }
  return nullptr;
}

}  // namespace

double BrightnessHeight(int index, double strength) {
  return 127.0 * strength * std::sin(index * kIndexToDegrees / kDegreesPerRadian);
}

int PictureSample(const PictureMemory& picture, int originX, int originY, double stepX, double stepY,
                  int i, int j) {
  const double xf = originX + i * stepX;
  const double yf = originY + j * stepY;
  if (xf > 320.0 || yf > 200.0) return 0;
  // The store is addressed with 16 bits, so a window that strays left or up wraps around.
  const long long offset = Round(yf) * kPictureWidth + Round(xf);
  return picture[static_cast<size_t>(offset) & (kPlaneBytes - 1)];
}

std::optional<long long> CurveHeight(const std::string& method, double b, int i, int j, int resX, int resY) {
  CurveFunction curve = FindCurve(method);
  if (!curve) return std::nullopt;
  return curve(b, i, j, resX, resY);
}

void SampleHeights(Store& s, const PictureMemory& picture) {
  const int resX = s.ResolutionX, resY = s.ResolutionY;
  const double stepX = s.PictureStepX, stepY = s.PictureStepY, strength = s.CorrectionStrength;
  CurveFunction curve = FindCurve(s.CorrectionMethod);

  s.HeightMax = 0;
  s.HeightMin = 0;
  for (int j = 0; j <= resY; ++j) {
    for (int i = 0; i <= resX; ++i) {
      int8_t& cell = At(s.ModelGrid, i, j);
      if (curve) {
        const int index = PictureSample(picture, s.PictureOriginX, s.PictureOriginY, stepX, stepY, i, j);
        cell = StoreByte(curve(BrightnessHeight(index, strength), i, j, resX, resY));
      }
      s.HeightMax = std::max(s.HeightMax, cell);
      s.HeightMin = std::min(s.HeightMin, cell);
    }
  }

  const long long shift = Round((s.HeightMax - s.HeightMin) / 2.0);
  for (int i = 0; i <= resX; ++i) {
    for (int j = 0; j <= resY; ++j) At(s.ModelGrid, i, j) = StoreByte(At(s.ModelGrid, i, j) - shift);
  }
}

void ConvertPicture(Platform& p, Store& s, ScreenState& screen, const std::string& name) {
  s.ButtonizerScale = 6.0;
  s.ButtonizerPhase = 0;
  s.PixelSize = 0;
  s.SmoothingGroup = 1;
  SnapshotUndo(s);
  // An unreadable picture is not an error here: it converts as an all-black one.
  ShowPictureFile(p, s, screen, name);
  SampleHeights(s, p.display.pictureStore);
  RestoreMainScreen(p, screen);
}

void LoadPartial(Platform& p, Store& s, UiState& ui) {
  const std::optional<PreviewBand> band = DragBitmapPreviewBand(p, s, ui);
  if (!band || band->x1 == band->x2 || band->y1 == band->y2) return;
  const int x1 = band->x1, y1 = band->y1, x2 = band->x2, y2 = band->y2;

  const int ox = s.PictureOriginX, oy = s.PictureOriginY;
  const double sx = s.PictureStepX, sy = s.PictureStepY;
  s.PictureOriginX = static_cast<int16_t>(Round(ox + (x1 - kBitmapPreviewX) * sx));
  s.PictureOriginY = static_cast<int16_t>(Round(oy + (y1 - kBitmapPreviewY) * sy));
  s.PictureStepX = ((ox + x2 * sx) - (ox + x1 * sx)) / s.ResolutionX;
  s.PictureStepY = ((oy + y2 * sy) - (oy + y1 * sy)) / s.ResolutionY;

  HidePointer(p);
  ConvertPicture(p, s, ui.screen, s.PictureName);
  ShowPointer(p);
}

void BrowseButtonAction(Platform& p, Store& s, UiState& ui) {
  BrowsePictures(p, s, ui);
  // Closing the window inside the browser must not replace the model on its way out.
  if (p.closeRequested) return;
  HidePointer(p);
  s.PictureStepX = 320.0 / s.ResolutionX;
  s.PictureStepY = 200.0 / s.ResolutionY;
  s.PictureOriginY = 0;
  s.PictureOriginX = 0;
  s.CorrectionStrength = 1.0;
  ConvertPicture(p, s, ui.screen, s.PictureName);
  ShowPointer(p);
}

}  // namespace relivox
