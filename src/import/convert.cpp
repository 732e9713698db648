// The photo-to-relief conversion, its sampling window and the actions that start it.
#include "import/convert.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "import/browser.h"
#include "import/picture_file.h"
#include "model/curve_terms.h"
#include "model/numbers.h"
#include "ui/mouse.h"
#include "view/preview.h"

namespace relivox {

namespace {

// 180 / 255: the colour index scaled to degrees of a half turn.
constexpr double kIndexToDegrees = 0.70588235294117647;

// Each curve is a function of the brightness and of two terms, one of the row alone and one
// of the column alone, which a conversion computes once per row and once per column.
using CurveTerm = double (*)(int index, int resolution);
using CurveFunction = long long (*)(double b, double row, double column);

long long LinearCurve(double b, double, double) { return Round(b); }

// The brightness relief raised by half again over a bowl that deepens towards the corners;
// the terms are the squared distances of the row and of the column from the middle.
long long SphericalCurve(double b, double row, double column) {
  const long long bowl = Round((row + column) * 0.0075);
  return Round(1.5 * b - static_cast<double>(bowl));
}

// A dome of height 20 in the middle that vanishes at the grid border.
long long SinusCurve(double b, double row, double column) { return Round(b + 20.0 * row * column); }

long long QuadraticCurve(double b, double, double) { return Round(b * b / 256.0); }

double Term(CurveTerm term, int index, int resolution) { return term ? term(index, resolution) : 0.0; }
// The terms of a curve without them.
double NoTerm(int, int) { return 0.0; }

// Every vertex of the area in use sampled into ModelGrid through the curve Height with its
// row and column term, HeightMax and HeightMin widened. What PictureSample and the curve
// compute for every vertex is split into what depends on the row, on the column and on the
// colour index alone, each computed once; the sums and products that join them are
// PictureSample's and the curve's own. Compiled once per curve, with the curve inlined.
template <CurveFunction Height, CurveTerm TermOf>
[[gnu::flatten]] void SampleCurve(Store& s, const PictureMemory& picture) {
  const int resX = s.ResolutionX, resY = s.ResolutionY;
  const double stepX = s.PictureStepX, stepY = s.PictureStepY, strength = s.CorrectionStrength;
  std::array<int, kGridSide> sampleX{}, sampleRow{};
  std::array<double, kGridSide> rowTerm{}, columnTerm{};
  // A position beyond the picture reads index 0: its offset is marked with a bit above the
  // store's 16 address bits.
  constexpr int kPast = kPlaneBytes;
  for (int i = 0; i <= resX && i < kGridSide; ++i) {
    const double xf = s.PictureOriginX + i * stepX;
    sampleX[i] = xf > 320.0 ? kPast : static_cast<int>(Round(xf) & (kPlaneBytes - 1));
    rowTerm[i] = TermOf(i, resX);
  }
  for (int j = 0; j <= resY && j < kGridSide; ++j) {
    const double yf = s.PictureOriginY + j * stepY;
    sampleRow[j] = yf > 200.0 ? kPast : static_cast<int>((Round(yf) * kPictureWidth) & (kPlaneBytes - 1));
    columnTerm[j] = TermOf(j, resY);
  }
  std::array<double, 256> brightness{};
  for (int index = 0; index < 256; ++index) brightness[index] = BrightnessHeight(index, strength);
  int8_t high = 0, low = 0;
  for (int i = 0; i <= resX; ++i) {
    const int x = sampleX[i];
    const double row = rowTerm[i];
    int8_t* cells = s.ModelGrid.data() + CellIndex(i, 0);
    for (int j = 0; j <= resY; ++j) {
      const int offset = x | sampleRow[j];
      // The 16-bit sum of the two offsets, as the store's addressing wraps it.
      const int index = offset >= kPast ? 0 : picture[static_cast<size_t>((x + sampleRow[j]) & (kPlaneBytes - 1))];
      const int8_t cell = StoreByte(Height(brightness[index], row, columnTerm[j]));
      cells[j] = cell;
      high = std::max(high, cell);
      low = std::min(low, cell);
    }
  }
  s.HeightMax = high;
  s.HeightMin = low;
}
using CurveSample = void (*)(Store& s, const PictureMemory& picture);

struct Curve {
  std::string_view name;
  CurveFunction height;
  CurveTerm term;  // the row and column term; nullptr: both are 0
  CurveSample sample;
};
constexpr Curve kCurves[] = {
    {"Linear", LinearCurve, nullptr, SampleCurve<LinearCurve, NoTerm>},
    {"Spherical", SphericalCurve, FromMiddle2, SampleCurve<SphericalCurve, FromMiddle2>},
    {"Sinus", SinusCurve, DomeTerm, SampleCurve<SinusCurve, DomeTerm>},
    {"Quadratic", QuadraticCurve, nullptr, SampleCurve<QuadraticCurve, NoTerm>},
};

const Curve* FindCurve(const std::string& method) {
  for (const Curve& c : kCurves) {
    if (c.name == method) return &c;
  }
  return nullptr;
}

}  // namespace

double BrightnessHeight(int index, double strength) {
  // The half sine of every colour index, from a table that the same call builds once.
  static const std::array<double, 256> kHalfSine = [] {
    std::array<double, 256> t{};
    for (int k = 0; k < 256; ++k) {
      const int index = RunTimeValue(k);  // the library's sine, not the compiler's
      t[k] = std::sin(index * kIndexToDegrees / kDegreesPerRadian);
    }
    return t;
  }();
  const double sine = index >= 0 && index < 256 ? kHalfSine[index] : std::sin(index * kIndexToDegrees / kDegreesPerRadian);
  return 127.0 * strength * sine;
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
  const Curve* curve = FindCurve(method);
  if (!curve) return std::nullopt;
  return curve->height(b, Term(curve->term, i, resX), Term(curve->term, j, resY));
}

void SampleHeights(Store& s, const PictureMemory& picture) {
  const int resX = s.ResolutionX, resY = s.ResolutionY;
  const Curve* curve = FindCurve(s.CorrectionMethod);
  s.HeightMax = 0;
  s.HeightMin = 0;
  if (curve) {
    curve->sample(s, picture);
  } else {
    for (int i = 0; i <= resX; ++i)
      for (int j = 0; j <= resY; ++j) {
        s.HeightMax = std::max(s.HeightMax, At(s.ModelGrid, i, j));
        s.HeightMin = std::min(s.HeightMin, At(s.ModelGrid, i, j));
      }
  }
  // The shifted height wraps into a byte, so only the low byte of the shift counts: the
  // subtraction is done on bytes, modulo 256, as StoreByte(height - shift) would.
  const auto shift = static_cast<uint8_t>(StoreByte(Round((s.HeightMax - s.HeightMin) / 2.0)));
  for (int i = 0; i <= resX; ++i) {
    int8_t* row = s.ModelGrid.data() + CellIndex(i, 0);
    for (int j = 0; j <= resY; ++j) row[j] = static_cast<int8_t>(static_cast<uint8_t>(row[j]) - shift);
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
