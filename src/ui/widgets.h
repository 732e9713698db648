// Small shared widgets: the beep, the button lamp, outlines, dialog frames, the progress bar
// under the model area and the keyboard text field.
#pragma once

#include <string>

#include "platform/platform.h"

namespace relivox {

void Beep(Platform& p);  // 500 Hz for 80 ms
void ButtonLamp(Platform& p, int x, int y, const std::string& state);
void DrawOutline(Platform& p, int x1, int y1, int x2, int y2);
void RaisedFrame(Platform& p, int x, int y);
// The eight lines of a 23 x 22 tool-button frame at (x, y): the bottom and right edges in
// one colour, the top and left ones in the other.
void ToolButtonFrame(Platform& p, int x, int y, int bottomRight, int topLeft);
void PressedFrame(Platform& p, int x, int y);
void ProgressBar(Platform& p, int16_t total, int16_t done);  // a total of 0 draws nothing
void ClearProgressBar(Platform& p);
// Keyboard text field at (x, y); returns the text typed (at most 20 characters kept).
// A window-close request ends the entry as Enter would.
std::string TextEntry(Platform& p, int x, int y, int maxlen);

}  // namespace relivox
