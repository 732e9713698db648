// Hover hints: the labels of every control and the box drawn next to a pointer that has
// rested on one spot for a while, taken away again as soon as it moves or clicks.
#include "ui/hint.h"

#include <array>

#include "model/numbers.h"

namespace relivox {

namespace {

struct HintRow {
  int n;
  std::string_view label;
};

// Numbers without a row (1, 2, 8, 9, 25) name no control.
constexpr std::array<HintRow, 40> kHintLabels{{
    {3, "-Browse PCX Files-"},
    {4, "-Move Axis Center-"},
    {5, "Save Current Model"},
    {6, "EXIT to DOS Prompt"},
    {7, "Correction Methods"},
    {10, "-File to be Saved-"},
    {11, "Resolution  X Axis"},
    {12, "Resolution  Y Axis"},
    {13, "-Selection  Sense-"},
    {14, "Change Color  Sets"},
    {15, "Selection   Method"},
    {16, "- Paste   Method -"},
    {17, "-Undo  Distorsion-"},
    {18, "Distorsion  Method"},
    {19, "- Colorize Model -"},
    {20, "Accept and Proceed"},
    {21, "-Cancel and  Back-"},
    {22, "-ASC  File Format-"},
    {23, "-DXF  File Format-"},
    {24, "-  Invert  Mask  -"},
    {26, "- Reduce    Mask -"},
    {27, "- Model Rotation -"},
    {28, "- Model     Zoom -"},
    {29, "- Axis  Movement -"},
    {30, "- Z   Correction -"},
    {31, "- Model Selector -"},
    {32, "- Copy  Selected -"},
    {33, "- Paste Selected -"},
    {34, "- Distort  Model -"},
    {35, "- Effects Select -"},
    {36, "- Reset selected -"},
    {37, "-  Expand  Mask  -"},
    {38, "- Save  Selected -"},
    {39, "- Act  on  Model -"},
    {40, "-Select on  Model-"},
    {41, "-Invert  Selected-"},
    {42, "- Selection Type -"},
    {43, "-  Copy  Method  -"},
    {44, "- Load   Partial -"},
    {45, "Random Seed For FX"},
}};

constexpr bool AllLabelsFit() {
  for (const HintRow& row : kHintLabels)
    if (row.label.size() != kHintLabelLength) return false;
  return true;
}
static_assert(AllLabelsFit(), "every hint label fills the 18 characters of its box");

bool At(const HintState& h, const MouseState& m) { return m.MouseX == h.HintPosX && m.MouseY == h.HintPosY; }

}  // namespace

std::string_view HintLabel(int n) {
  for (const HintRow& row : kHintLabels)
    if (row.n == n) return row.label;
  return "";
}

std::optional<HintBoxOrigin> HintBoxAt(int x, int y) {
  // Left of the middle the box goes right of the pointer, otherwise left of it; near the top
  // edge it goes below the pointer, otherwise above. The rows are tried in this order.
  if (x < 155 && y >= 450) return HintBoxOrigin{x + 1, y - 11};
  if (x < 155 && y <= 20) return HintBoxOrigin{x + 1, y + 16};
  if (x > 155 && y <= 20) return HintBoxOrigin{x - 151, y + 16};
  if (x > 154 && y > 20) return HintBoxOrigin{x - 151, y - 11};
  if (x < 155 && y > 20 && y < 450) return HintBoxOrigin{x + 1, y - 11};
  return std::nullopt;
}

void ShowHint(Platform& p, HintState& h, const MouseState& m, int n) {
  if (h.StillCount >= kHintDelayPasses) {
    HidePointer(p);
    std::optional<HintBoxOrigin> box = HintBoxAt(m.MouseX, m.MouseY);
    h.boxDrawn = box.has_value();
    if (box) {
      int l = box->left, t = box->top;
      GetImage(p, l, t, l + kHintBoxWidth - 1, t + kHintBoxHeight - 1, h.saved);
      SetFillColor(p, 0);
      Bar(p, l, t, l + kHintBoxWidth - 1, t + kHintBoxHeight - 1);
      SetFillColor(p, 15);
      Bar(p, l + 1, t + 1, l + kHintBoxWidth - 2, t + kHintBoxHeight - 2);
      SetColor(p, 0);
      OutTextXY(p, l + 2, t + 2, HintLabel(n));
    }
    h.StillCount = 0;
    h.HintShown = kOn;
    ShowPointer(p);
  }
  if (h.HintShown == kOn && (!At(h, m) || m.MouseButtons == 1)) {
    HidePointer(p);
    // The box was drawn at HintPos, which stays put while a hint is shown.
    std::optional<HintBoxOrigin> box = HintBoxAt(h.HintPosX, h.HintPosY);
    if (h.boxDrawn && box) PutImage(p, box->left, box->top, h.saved);
    h.boxDrawn = false;
    h.HintShown = kOff;
    h.StillCount = 0;
    ShowPointer(p);
  }
  if (At(h, m) && h.HintShown == kOff) {
    ++h.StillCount;
  } else {
    h.StillCount = 0;
  }
  if (h.HintShown != kOn) {
    h.HintPosX = m.MouseX;
    h.HintPosY = m.MouseY;
  }
}

}  // namespace relivox
