// Hover hints: a small box naming the control under a pointer that has rested on one spot.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/platform.h"
#include "ui/mouse.h"

namespace relivox {

struct HintState {
  uint8_t HintShown = 0;     // 10 while a hint box is on the screen
  uint32_t StillCount = 0;   // consecutive calls with the pointer standing still
  int16_t HintPosX = 0, HintPosY = 0;
  bool boxDrawn = false;     // whether the shown hint actually drew a box
  ScreenRect saved;          // the screen under the hint box (151 x 11)
};

inline constexpr uint32_t kHintDelayPasses = 50000;
inline constexpr int kHintLabelLength = 18;
inline constexpr int kHintBoxWidth = 151, kHintBoxHeight = 11;

// Top-left corner of the hint box for a pointer at (x, y); nothing at x = 155 with y <= 20,
// the one spot the placement rules leave without a box.
struct HintBoxOrigin {
  int left = 0, top = 0;
  bool operator==(const HintBoxOrigin&) const = default;
};
std::optional<HintBoxOrigin> HintBoxAt(int x, int y);

// The 18-character label of hint n ("" for numbers without a label).
std::string_view HintLabel(int n);
// Called by every control, in every pass while the pointer is over it, before its button test.
void ShowHint(Platform& p, HintState& h, const MouseState& m, int n);

}  // namespace relivox
