// Pasting the buffer. Phase 1 places it: the paste preview follows the pointer while a
// button is held. Phase 2 sets the strength: the pointer's height k = 480 - y scales the
// buffer, and every move recomputes the selected cells from BaseGrid, so nothing builds up
// until the click that commits the paste.
#include "select/paste.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "ui/mouse.h"
#include "view/area.h"
#include "view/preview.h"

namespace relivox {

namespace {

constexpr double kOne96th = 0.010416666666666666;
constexpr double kOne24th = 0.041666666666666664;

// The buffer at strength k / 96, rounded.
long long Scaled(const BlendInput& c) { return Round(c.p * kOne96th); }
int LowByte(long long v) { return static_cast<int>(static_cast<unsigned long long>(v) & 0xFFu); }

// The blends that read the buffer value s only as itself and as the low byte of its scaled
// value, given that byte: the walk looks it up by s, the plain blends below work it out.
int8_t NormalOf(int s, int low, int base) { return static_cast<int8_t>(s != 0 ? StoreByte(low) : base); }
int8_t MixtureOf(int s, int low, int base) { return static_cast<int8_t>(s >= 2 ? StoreByte(low) : base); }
int8_t OrOf(int, int low, int base) { return StoreByte(low | LowByte(base)); }
int8_t AndOf(int, int low, int base) { return StoreByte(low & LowByte(base)); }
int8_t XorOf(int, int low, int base) { return StoreByte(low ^ LowByte(base)); }
using ScaledBlendFn = int8_t (*)(int s, int low, int base);
template <ScaledBlendFn Of>
int8_t FromScaled(const BlendInput& c) {
  return Of(c.s, LowByte(Scaled(c)), c.base);
}

int8_t Additive(const BlendInput& c) { return StoreByte(Round(c.base + c.p * kOne96th)); }
int8_t Subtract(const BlendInput& c) { return StoreByte(Round(c.base - c.p * kOne96th)); }
// sin(k x 1.8 degrees) for a buffer row or column k, from a table that the same call builds
// once for the rows and columns of the grid.
double HalfWave(int k) {
  static const std::array<double, kGridSide> table = [] {
    std::array<double, kGridSide> t{};
    for (int n = 0; n < kGridSide; ++n) {
      const int index = RunTimeValue(n);  // the library's sine, not the compiler's
      t[n] = std::sin(index * 1.8 / kDegreesPerRadian);
    }
    return t;
  }();
  return k >= 0 && k < kGridSide ? table[k] : std::sin(k * 1.8 / kDegreesPerRadian);
}

// A half sine across the buffer's rows and columns, in real arithmetic without the 16-bit
// product.
int8_t SinusOf(int s, double rows, double columns, int k, int base) {
  return StoreByte(Round(s * rows * columns * k * kOne24th) + base);
}
int8_t Sinus(const BlendInput& c) { return SinusOf(c.s, HalfWave(c.bi), HalfWave(c.bj), c.k, c.base); }

// Where the buffer lies for a release point (px, py): the shift of its rows and the buffer
// column of every model column, found once. The walk of one phase-2 recompute then gives
// every selected cell of the area in use cell(model column, buffer value, base height), from
// the rule that row(buffer row) makes for its row.
struct PastePlace {
  int rx = 0, ry = 0;  // the last row and column in use
  double shiftI = 0;
  std::array<int, kGridSide> bufferColumn{};
};
PastePlace PlaceOf(const Store& s, int px, int py) {
  PastePlace place;
  const int rx = place.rx = LastRowInUse(s), ry = place.ry = LastColumnInUse(s);
  place.shiftI = (px - 320) * (rx / 320.0);
  const double shiftJ = (py - 240) * (ry / 240.0);
  // Model cells beyond the buffer's edges take the buffer's border values.
  for (int j = 0; j <= ry; ++j)
    place.bufferColumn[j] = static_cast<int>(std::clamp<long long>(Round(j - shiftJ), 0, ry));
  return place;
}

template <typename RowRule>
[[gnu::always_inline]] inline void WalkPaste(Store& s, const PastePlace& place, RowRule row) {
  const int rx = place.rx, ry = place.ry;
  const std::array<int, kGridSide>& bufferColumn = place.bufferColumn;
  for (int i = 0; i <= rx; ++i) {
    const int bi = static_cast<int>(std::clamp<long long>(Round(i - place.shiftI), 0, rx));
    const int8_t* mask = s.MaskGrid.data() + CellIndex(i, 0);
    const int8_t* base = s.BaseGrid.data() + CellIndex(i, 0);
    const int8_t* buffer = s.BufferGrid.data() + CellIndex(bi, 0);
    int8_t* model = s.ModelGrid.data() + CellIndex(i, 0);
    const auto cell = row(bi);
    for (int j = 0; j <= ry; ++j)
      if (mask[j] == 1) model[j] = cell(j, buffer[bufferColumn[j]], base[j]);
  }
}

// Each walk below gives every cell what the blend of its row in kBlends gives it.
template <BlendFn Blend>
[[gnu::flatten]] void PasteCells(Store& s, int px, int py, int k) {
  const PastePlace place = PlaceOf(s, px, py);
  WalkPaste(s, place, [&](int bi) {
    return [&, bi](int j, int value, int base) {
      BlendInput c;
      c.bi = bi;
      c.bj = place.bufferColumn[j];
      c.s = value;
      c.p = static_cast<int16_t>(value * k);  // wraps modulo 65536
      c.k = k;
      c.base = base;
      return Blend(c);
    };
  });
}

// The scaled value's low byte depends on the buffer value alone, so it is worked out once for
// each of the 256 values, as FromScaled works it out.
template <ScaledBlendFn Of>
[[gnu::flatten]] void PasteScaledCells(Store& s, int px, int py, int k) {
  std::array<uint8_t, 256> low{};
  for (int value = -128; value <= 127; ++value) {
    BlendInput c;
    c.p = static_cast<int16_t>(value * k);
    low[static_cast<uint8_t>(value)] = static_cast<uint8_t>(LowByte(Scaled(c)));
  }
  WalkPaste(s, PlaceOf(s, px, py), [&](int) {
    return [&](int, int value, int base) { return Of(value, low[static_cast<uint8_t>(value)], base); };
  });
}

// The half waves of the buffer's columns are looked up once a column, the row's once a row.
[[gnu::flatten]] void PasteSinusCells(Store& s, int px, int py, int k) {
  const PastePlace place = PlaceOf(s, px, py);
  std::array<double, kGridSide> columnWave{};
  for (int j = 0; j <= place.ry; ++j) columnWave[j] = HalfWave(place.bufferColumn[j]);
  WalkPaste(s, place, [&](int bi) {
    return [&, rows = HalfWave(bi)](int j, int value, int base) { return SinusOf(value, rows, columnWave[j], k, base); };
  });
}

using PasteWalk = void (*)(Store& s, int px, int py, int k);

struct BlendRow {
  std::string_view method;
  BlendFn blend;
  PasteWalk walk;
};
// In the order of the paste-method menu.
constexpr BlendRow kBlends[] = {
    {"Normal", FromScaled<NormalOf>, PasteScaledCells<NormalOf>},
    {"OR", FromScaled<OrOf>, PasteScaledCells<OrOf>},
    {"AND", FromScaled<AndOf>, PasteScaledCells<AndOf>},
    {"XOR", FromScaled<XorOf>, PasteScaledCells<XorOf>},
    {"Additive", Additive, PasteCells<Additive>},
    {"Subtract", Subtract, PasteCells<Subtract>},
    {"Sinus", Sinus, PasteSinusCells},
    {"MIXTURE", FromScaled<MixtureOf>, PasteScaledCells<MixtureOf>},
};

const BlendRow* FindBlendRow(std::string_view pasteMethod) {
  for (const BlendRow& row : kBlends)
    if (row.method == pasteMethod) return &row;
  return nullptr;
}

bool MovedSinceLast(const Store& s, const MouseState& m) { return m.MouseX != s.LastMouseX || m.MouseY != s.LastMouseY; }
void RecordLast(Store& s, const MouseState& m) {
  s.LastMouseX = m.MouseX;
  s.LastMouseY = m.MouseY;
}

// The buffer offset of the paste preview for a pointer at (x, y).
void DrawPreviewAt(Platform& p, const Store& s, const ViewState& v, int x, int y) {
  const int a = static_cast<int>(Round((x - 320) * (s.ResolutionX / 320.0)));
  const int b = static_cast<int>(Round((y - 240) * (s.ResolutionY / 240.0)));
  DrawPastePreview(p, s, v, a, b);
}

}  // namespace

BlendFn FindBlend(std::string_view pasteMethod) {
  const BlendRow* row = FindBlendRow(pasteMethod);
  return row ? row->blend : nullptr;
}

void PasteRecompute(Store& s, int px, int py, int k) {
  if (const BlendRow* row = FindBlendRow(s.PasteMethod)) row->walk(s, px, py, k);
}

void PasteFromBuffer(Platform& p, Store& s, ViewState& v, UiState& ui) {
  MouseState& m = ui.mouse;
  // Phase 1: place the buffer while a button is held.
  SnapshotUndo(s);
  DrawPreviewAt(p, s, v, m.MouseX, m.MouseY);
  while (m.MouseButtons != 0 && !p.closeRequested) {
    PollMouse(p, m);
    if (!MovedSinceLast(s, m)) continue;
    ClearModelArea(p);
    DrawPreviewAt(p, s, v, m.MouseX, m.MouseY);
    RecordLast(s, m);
  }
  const int px = m.MouseX, py = m.MouseY;
  CommitBase(s);
  SnapshotUndo(s);
  SetPointerPosition(p, 0, 480);

  // Phase 2: the pointer's height sets the strength until the next left click.
  while (!p.closeRequested) {
    PollMouse(p, m);
    if (m.MouseButtons == 1) break;
    if (!MovedSinceLast(s, m)) continue;
    PasteRecompute(s, px, py, 480 - m.MouseY);
    RecordLast(s, m);
    ClearModelArea(p);
    DrawModel(p, s, v, DrawMode::Partial);
  }
  // A window closed before the click leaves the model as it was before the paste.
  if (p.closeRequested) RestoreUndo(s);
  ClearModelArea(p);
  DrawModel(p, s, v, DrawMode::Full);
  DrawPreview(p, s, kBitmapPreviewX, kBitmapPreviewY, "bitmap");
  // The committing click is waited out, so that it neither starts a new paste nor presses
  // the control it lands on.
  while (m.MouseButtons != 0 && !p.closeRequested) PollMouse(p, m);
}

}  // namespace relivox
