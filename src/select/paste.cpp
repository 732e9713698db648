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

int8_t Normal(const BlendInput& c) { return c.s != 0 ? StoreByte(Scaled(c)) : static_cast<int8_t>(c.base); }
int8_t Mixture(const BlendInput& c) { return c.s >= 2 ? StoreByte(Scaled(c)) : static_cast<int8_t>(c.base); }
int8_t Additive(const BlendInput& c) { return StoreByte(Round(c.base + c.p * kOne96th)); }
int8_t Subtract(const BlendInput& c) { return StoreByte(Round(c.base - c.p * kOne96th)); }
int8_t Or(const BlendInput& c) { return StoreByte(LowByte(Scaled(c)) | LowByte(c.base)); }
int8_t And(const BlendInput& c) { return StoreByte(LowByte(Scaled(c)) & LowByte(c.base)); }
int8_t Xor(const BlendInput& c) { return StoreByte(LowByte(Scaled(c)) ^ LowByte(c.base)); }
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
int8_t Sinus(const BlendInput& c) {
  const double rows = HalfWave(c.bi), columns = HalfWave(c.bj);
  return StoreByte(Round(c.s * rows * columns * c.k * kOne24th) + c.base);
}

// One phase-2 recompute with Blend inlined into the walk: every selected cell of the area in
// use gets the blend of BaseGrid with the buffer shifted by the release point (px, py), at
// strength k. The buffer row of a model row and the buffer column of a model column are
// found once each.
template <BlendFn Blend>
[[gnu::flatten]] void PasteCells(Store& s, int px, int py, int k) {
  const int rx = LastRowInUse(s), ry = LastColumnInUse(s);
  const double shiftI = (px - 320) * (rx / 320.0), shiftJ = (py - 240) * (ry / 240.0);
  // Model cells beyond the buffer's edges take the buffer's border values.
  std::array<int, kGridSide> bufferColumn{};
  for (int j = 0; j <= ry; ++j) bufferColumn[j] = static_cast<int>(std::clamp<long long>(Round(j - shiftJ), 0, ry));
  for (int i = 0; i <= rx; ++i) {
    const int bi = static_cast<int>(std::clamp<long long>(Round(i - shiftI), 0, rx));
    const int8_t* mask = s.MaskGrid.data() + CellIndex(i, 0);
    const int8_t* base = s.BaseGrid.data() + CellIndex(i, 0);
    const int8_t* buffer = s.BufferGrid.data() + CellIndex(bi, 0);
    int8_t* model = s.ModelGrid.data() + CellIndex(i, 0);
    for (int j = 0; j <= ry; ++j) {
      if (mask[j] != 1) continue;
      BlendInput c;
      c.bi = bi;
      c.bj = bufferColumn[j];
      c.s = buffer[c.bj];
      c.p = static_cast<int16_t>(c.s * k);  // wraps modulo 65536
      c.k = k;
      c.base = base[j];
      model[j] = Blend(c);
    }
  }
}
using PasteWalk = void (*)(Store& s, int px, int py, int k);

struct BlendRow {
  std::string_view method;
  BlendFn blend;
  PasteWalk walk;
};
// In the order of the paste-method menu.
constexpr BlendRow kBlends[] = {
    {"Normal", Normal, PasteCells<Normal>},
    {"OR", Or, PasteCells<Or>},
    {"AND", And, PasteCells<And>},
    {"XOR", Xor, PasteCells<Xor>},
    {"Additive", Additive, PasteCells<Additive>},
    {"Subtract", Subtract, PasteCells<Subtract>},
    {"Sinus", Sinus, PasteCells<Sinus>},
    {"MIXTURE", Mixture, PasteCells<Mixture>},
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
