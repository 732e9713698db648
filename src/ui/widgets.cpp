// Small shared widgets. Except where noted the callers hide the pointer around them.
#include "ui/widgets.h"

#include <array>

#include "model/numbers.h"
#include "ui/mouse.h"

namespace relivox {

// Blocks the caller for the length of the tone; without the closing NoSound it would go on
// sounding.
void Beep(Platform& p) {
  Sound(p, 500);
  Delay(p, 80);
  NoSound(p);
}

// Every state leaves the lamp in colour 14 except "open", which shows that colour for 80 ms and
// then settles on 6.
void ButtonLamp(Platform& p, int x, int y, const std::string& state) {
  HidePointer(p);
  SetFillColor(p, 14);
  Bar(p, x, y, x + 12, y + 5);
  if (state == "open") {
    Delay(p, 80);
    SetFillColor(p, 6);
    Bar(p, x, y, x + 12, y + 5);
  }
  ShowPointer(p);
}

void DrawOutline(Platform& p, int x1, int y1, int x2, int y2) {
  Line(p, x1, y1, x2, y1);
  Line(p, x1, y1, x1, y2);
  Line(p, x1, y2, x2, y2);
  Line(p, x2, y2, x2, y1);
}

namespace {

// The second colour is drawn last, so it owns the two corners both pairs of lines share, (x, y +
// 20) and (x + 57, y).
void Frame(Platform& p, int x, int y, int topLeft, int bottomRight) {
  SetColor(p, topLeft);
  Line(p, x, y, x + 57, y);
  Line(p, x, y, x, y + 20);
  SetColor(p, bottomRight);
  Line(p, x, y + 20, x + 57, y + 20);
  Line(p, x + 57, y + 20, x + 57, y);
}

}  // namespace

void RaisedFrame(Platform& p, int x, int y) { Frame(p, x, y, 15, 5); }

void ToolButtonFrame(Platform& p, int x, int y, int bottomRight, int topLeft) {
  SetColor(p, bottomRight);
  Line(p, x + 21, y, x + 21, y + 20);
  Line(p, x, y + 20, x + 21, y + 20);
  Line(p, x + 22, y, x + 22, y + 20);
  Line(p, x, y + 21, x + 21, y + 21);
  // Here the top and left colour comes last and takes the shared corners, the reverse of Frame.
  SetColor(p, topLeft);
  Line(p, x, y, x + 21, y);
  Line(p, x, y, x, y + 20);
  Line(p, x, y + 1, x + 20, y + 1);
  Line(p, x + 1, y, x + 1, y + 20);
}
void PressedFrame(Platform& p, int x, int y) { Frame(p, x, y, 5, 15); }

void ProgressBar(Platform& p, int16_t total, int16_t done) {
  if (total == 0) return;  // nothing sensible to show, and no division by zero
  // Dividing in floating point keeps the fraction: 25 of 50 gives 4.6 * 25 = 115, so the bar ends
  // at x = 219.
  long long w = Round(230.0 / total * done);
  SetFillColor(p, 10);
  Bar(p, 104, 460, static_cast<int>(104 + w), 470);
}

void ClearProgressBar(Platform& p) {
  SetFillColor(p, 4);
  Bar(p, 104, 460, 344, 470);
}

std::string TextEntry(Platform& p, int x, int y, int maxlen) {
  HidePointer(p);
  SetColor(p, 0);
  SetFillColor(p, 15);
  Bar(p, x + 6, y, x + 94, y + 7);
  // Slots 1..24 hold the keys; slot 25 is a guard for the Enter test after the last slot.
  std::array<int, 27> slot{};
  slot.fill(' ');
  int n = 0;
  // Keys pressed before the field appeared must not land in it.
  DiscardKeys(p);
  for (;;) {
    if (p.closeRequested) break;
    if (KeyWaiting(p)) {
      ++n;
      slot[n] = ReadKey(p);
      if (slot[n] == 8) {
        // Backspace was itself counted, so two steps back drop it and the character before: after
        // "ab", n goes 3, then 1.
        n -= 2;
        if (n < 0) {
          n = 0;
          Beep(p);
        }
        SetFillColor(p, 15);
        Bar(p, x + 9 + 10 * n, y, x + 19 + 10 * n, y + 7);
      }
      // Enter is uncounted but stays in slot n + 1, where the exit test finds it; reaching maxlen
      // ends the entry without Enter.
      if (slot[n] == 13) --n;
      if (n > 0 && slot[n] != 8 && slot[n] != 13) {
        SetColor(p, 0);
        char c = static_cast<char>(slot[n]);
        OutTextXY(p, x + 2 + 10 * n, y, std::string_view(&c, 1));
      }
      if (slot[n + 1] == 13 || n == 24 || n == maxlen) break;
    }
  }
  std::string result;
  for (int k = 1; k <= n && k <= 20; ++k) result.push_back(static_cast<char>(slot[k]));
  ShowPointer(p);
  return result;
}

}  // namespace relivox
