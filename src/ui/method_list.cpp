// The pop-up method list, shared by every menu of the panel and the effect selector.
#include "ui/method_list.h"

#include "ui/mouse.h"

namespace relivox {

namespace {

void Fill(Platform& p, int x1, int y1, int x2, int y2, int colour) {
  SetFillColor(p, colour);
  Bar(p, x1, y1, x2, y2);
}

// Inverts row k's highlight rectangle in place: read it and put it back inverted.
void InvertRow(Platform& p, UiState& ui, const MethodListLook& look, int k) {
  // Row k covers y0 + 252 + 10k to y0 + 262 + 10k inclusive, so neighbours share one pixel line.
  // Inverting the same row twice restores it, which is how a highlight is removed.
  int x = look.x0 + 178, y = look.y0 + 252 + 10 * k;
  GetImage(p, x, y, look.x0 + 268, look.y0 + 262 + 10 * k, ui.buffers.row);
  PutImage(p, x, y, ui.buffers.row, true);
}

}  // namespace

// The look keeps only a span, so the caller's row array must outlive it.
MethodListLook MethodListAt(int x0, int y0, std::span<const MethodRow> rows) {
  MethodListLook look;
  look.x0 = x0;
  look.y0 = y0;
  look.rows = rows;
  return look;
}

std::optional<int> MethodRowAt(const MethodListLook& look, int x, int y) {
  for (int k = 0; k < static_cast<int>(look.rows.size()); ++k) {
    const MethodRow& row = look.rows[k];
    if (!row.answers) continue;
    // Both bounds are strict: row 0 answers at y0 + 254 to 261 and row 1 at 264 to 271, leaving
    // two lines between them where no row answers.
    if (!(look.y0 + 253 + 10 * k < y && y < look.y0 + 262 + 10 * k)) continue;
    if (row.anyX || (look.x0 + 178 < x && x < look.x0 + 270)) return k;
  }
  return std::nullopt;
}

std::optional<int> RunMethodList(Platform& p, UiState& ui, const MethodListLook& look,
                                 const std::function<void(int)>& act) {
  const int n = static_cast<int>(look.rows.size());
  const int x0 = look.x0, y0 = look.y0;
  auto bottomOr = [&](int usual) { return look.bottom ? *look.bottom : usual; };

  HidePointer(p);
  // Taken while the pointer is hidden, or its image would be saved and later put back with the
  // screen.
  GetImage(p, x0 + 175, y0 + 249, x0 + 270, bottomOr(y0 + 255 + 10 * n), ui.buffers.list);
  Fill(p, x0 + 175, y0 + 249, x0 + 268, bottomOr(y0 + 253 + 10 * n), 15);
  // The three overlapping bars leave a one-pixel edge in colour 15 at the left and top and in
  // colour 0 at the right, plus one at the bottom unless look.bottom makes them all end on the
  // same line.
  Fill(p, x0 + 176, y0 + 250, x0 + 270, bottomOr(y0 + 255 + 10 * n), 0);
  Fill(p, x0 + 176, y0 + 250, x0 + 269, bottomOr(y0 + 254 + 10 * n), 14);
  if (look.decorate) look.decorate(p);
  SetColor(p, 0);
  for (int k = 0; k < n; ++k) OutTextXY(p, x0 + 178, y0 + 253 + 10 * k, look.rows[k].label);

  int highlighted = look.firstHighlight;
  InvertRow(p, ui, look, highlighted);
  ShowPointer(p);
  // This x is left of the rows' range, so only an anyX row can answer before the pointer is moved.
  SetPointerPosition(p, x0 + 176, y0 + 250 + 10 * look.firstHighlight);
  SetCursorShape(p, "punta");

  std::optional<int> chosen;
  while (!p.closeRequested) {
    PollMouse(p, ui.mouse);
    std::optional<int> row = MethodRowAt(look, ui.mouse.MouseX, ui.mouse.MouseY);
    // Off the rows the highlight stays and presses are ignored.
    if (!row) continue;
    if (*row != highlighted) {
      HidePointer(p);
      InvertRow(p, ui, look, highlighted);
      InvertRow(p, ui, look, *row);
      highlighted = *row;
      ShowPointer(p);
    }
    if (ui.mouse.MouseButtons == 1) {
      chosen = *row;
      break;
    }
  }
  // The saved screen is still in ui.buffers.list, so act must not open another list, which would
  // overwrite it. Anything act draws under the card is lost when the screen is put back.
  if (chosen && act) act(*chosen);

  HidePointer(p);
  PutImage(p, x0 + 175, y0 + 249, ui.buffers.list);
  ShowPointer(p);
  SetPointerPosition(p, look.closeX ? *look.closeX : x0 + 175, look.closeY ? *look.closeY : y0 + 249);
  if (look.pollAfterClose) PollMouse(p, ui.mouse);
  return chosen;
}

}  // namespace relivox
