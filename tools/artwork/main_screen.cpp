// The main screen: a grey control strip on the left, the black model area, the preview and
// command strip on the right and the progress bar under the model. White fields sit exactly
// where the program writes its settings in black; lamps and previews are left in the colours
// the program expects to find (6 for an unlit lamp, black for a preview).
#include "main_screen.h"

#include <string_view>

#include "tool_icons.h"
#include "ui/widgets.h"

namespace relivox {
namespace {

constexpr int kFace = 7;       // panel and button face
constexpr int kShadow = 8;
constexpr int kLight = 15;
constexpr int kInk = 0;        // captions and outlines
constexpr int kTitle = 1;      // the title bar
constexpr int kTitleText = 14;
constexpr int kLampOff = 6;
constexpr int kInfoBox = 4;

struct Box {
  int x1, y1, x2, y2;
};

struct Caption {
  int x, y;
  std::string_view text;
};

struct Button {
  Box face;
  std::string_view label;
};

// White fields, each outlined in black: the program writes into them without clearing
// some, and fills the others white before it writes.
constexpr Box kFields[] = {
    {6, 13, 96, 22},    // correction method
    {30, 33, 70, 42},   // resolution X
    {30, 55, 70, 64},   // resolution Y
    {5, 79, 95, 86},    // export file name
    {6, 100, 95, 108},  // sense slider, red up to the setting
    {6, 120, 95, 128},  // colour slider
    {5, 218, 71, 229},  // selection type
    {5, 241, 71, 251},  // selection mode
    {5, 265, 71, 275},  // copy method
    {5, 288, 71, 298},  // paste method
    {5, 313, 71, 322},  // distortion method
    {5, 381, 70, 390},  // effects seed
};

// Each caption sits just below its field or beside its lamp.
constexpr Caption kCaptions[] = {
    {12, 24, "Z-Correct"}, {30, 45, "Res X"},     {30, 66, "Res Y"},
    {16, 89, "File name"}, {32, 111, "Sense"},    {24, 131, "Colours"},
    {21, 143, "Invert"},   {21, 153, "Expand"},   {21, 163, "Reduce"},
    {21, 173, "Z = 0"},    {21, 183, "Z = -Z"},   {5, 232, "Select by"},
    {5, 254, "Combine"},   {5, 278, "Copy"},      {5, 301, "Paste"},
    {5, 325, "Distort"},   {21, 362, "Save sel"}, {24, 392, "Seed"},
};

// The resolution steps: minus and plus for X, then for Y.
constexpr Button kStepButtons[] = {
    {{4, 34, 21, 51}, "-"},
    {{81, 34, 98, 51}, "+"},
    {{3, 56, 20, 73}, "-"},
    {{80, 57, 97, 72}, "+"},
};

constexpr Button kCommandButtons[] = {
    {{544, 5, 627, 32}, "Undo"},     {{544, 35, 627, 57}, "Colorize"},
    {{543, 387, 627, 410}, "Browse"}, {{543, 417, 634, 438}, "Save"},
    {{544, 446, 634, 467}, "Exit"},
};

constexpr int kToolX = 78;
constexpr int kToolY[] = {141, 164, 187, 210, 233, 256, 279, 302, 325};

constexpr int kMaskLampX = 5;
constexpr int kMaskLampY[] = {142, 152, 162, 172, 182};
constexpr int kSaveLampX = 89, kSaveLampY = 362;

constexpr Box kPreviews[] = {{536, 66, 636, 166}, {536, 173, 636, 273}, {536, 280, 636, 380}};
constexpr Box kModelArea = {104, 0, 530, 454};
constexpr Box kInfo = {4, 400, 100, 478};
constexpr Box kProgress = {104, 460, 344, 470};

void Fill(Platform& p, const Box& b, int colour) {
  SetFillColor(p, colour);
  Bar(p, b.x1, b.y1, b.x2, b.y2);
}

void Stroke(Platform& p, int x1, int y1, int x2, int y2, int colour) {
  SetColor(p, colour);
  Line(p, x1, y1, x2, y2);
}

void Outline(Platform& p, const Box& b, int colour) {
  Stroke(p, b.x1, b.y1, b.x2, b.y1, colour);
  Stroke(p, b.x1, b.y2, b.x2, b.y2, colour);
  Stroke(p, b.x1, b.y1, b.x1, b.y2, colour);
  Stroke(p, b.x2, b.y1, b.x2, b.y2, colour);
}

Box Grow(const Box& b, int by) { return {b.x1 - by, b.y1 - by, b.x2 + by, b.y2 + by}; }

void Text(Platform& p, int x, int y, std::string_view text, int colour) {
  SetColor(p, colour);
  OutTextXY(p, x, y, text);
}

// A bevel just outside the box: dark above and left, light below and right.
void SunkenEdge(Platform& p, const Box& b) {
  Box e = Grow(b, 1);
  Stroke(p, e.x1, e.y1, e.x2, e.y1, kShadow);
  Stroke(p, e.x1, e.y1, e.x1, e.y2, kShadow);
  Stroke(p, e.x1, e.y2, e.x2, e.y2, kLight);
  Stroke(p, e.x2, e.y1, e.x2, e.y2, kLight);
}

// A raised button filling the box: light top and left edges, a dark shadow inside a black
// one at the bottom and right.
void RaisedButton(Platform& p, const Box& b) {
  Fill(p, b, kFace);
  Stroke(p, b.x1, b.y1, b.x2 - 1, b.y1, kLight);
  Stroke(p, b.x1, b.y1, b.x1, b.y2 - 1, kLight);
  Stroke(p, b.x1, b.y2, b.x2, b.y2, kInk);
  Stroke(p, b.x2, b.y1, b.x2, b.y2, kInk);
  Stroke(p, b.x1 + 1, b.y2 - 1, b.x2 - 1, b.y2 - 1, kShadow);
  Stroke(p, b.x2 - 1, b.y1 + 1, b.x2 - 1, b.y2 - 1, kShadow);
}

void LabelledButton(Platform& p, const Button& button) {
  const Box& b = button.face;
  RaisedButton(p, b);
  int width = 8 * static_cast<int>(button.label.size());
  int x = b.x1 + (b.x2 - b.x1 + 1 - width) / 2;
  int y = b.y1 + (b.y2 - b.y1 + 1 - 8) / 2 + 1;  // glyphs leave their last row blank
  Text(p, x, y, button.label, kInk);
}

// The minus and plus of the resolution buttons, drawn as bold bars rather than glyphs.
void StepButton(Platform& p, const Button& button) {
  const Box& b = button.face;
  RaisedButton(p, b);
  int cx = (b.x1 + b.x2) / 2, cy = (b.y1 + b.y2) / 2;
  Fill(p, {cx - 4, cy - 1, cx + 4, cy}, kInk);
  if (button.label == "+") Fill(p, {cx - 1, cy - 4, cx, cy + 4}, kInk);
}

int IconColour(char c) {
  switch (c) {
    case 'k': return 0;
    case 'b': return 1;
    case 'g': return 2;
    case 'c': return 3;
    case 'r': return 4;
    case 'm': return 5;
    case 'o': return 6;
    case 'd': return 8;
    case 'B': return 9;
    case 'G': return 10;
    case 'C': return 11;
    case 'R': return 12;
    case 'M': return 13;
    case 'y': return 14;
    case 'w': return 15;
    default: return -1;  // the face shows through
  }
}

// A tool button in its released look, the same eight frame lines the program draws over
// it, so that the buttons of the tools not in use look right from the start.
void ToolButton(Platform& p, int x, int y, const ToolIcon& icon) {
  Fill(p, {x, y, x + 22, y + 21}, kFace);
  ToolButtonFrame(p, x, y, kInk, kLight);
  for (int r = 0; r < kIconHeight; ++r)
    for (int c = 0; c < kIconWidth; ++c) {
      int colour = IconColour(icon.rows[r][c]);
      if (colour >= 0) PutPixel(p, x + 2 + c, y + 2 + r, colour);
    }
}

// An unlit lamp of 13 x 6 pixels at (x, y) over a small key, the part that lies inside the
// button's hit area, from key.x1 to key.x2 and key rows high.
void LampKey(Platform& p, int x, int y, int keyX1, int keyX2, int keyRows) {
  Fill(p, {x, y, x + 12, y + 5}, kLampOff);
  int top = y + 6, bottom = y + 5 + keyRows;
  Fill(p, {keyX1, top, keyX2, bottom}, kFace);
  Stroke(p, keyX1, top, keyX2, top, kLight);
  Stroke(p, keyX1, bottom, keyX2, bottom, kInk);
  Stroke(p, keyX2, top, keyX2, bottom, kShadow);
}

void DrawLeftStrip(Platform& p) {
  Fill(p, {0, 0, 103, 479}, kFace);
  Stroke(p, 103, 0, 103, 479, kShadow);
  Fill(p, {0, 0, 102, 10}, kTitle);
  Text(p, 24, 2, "relivox", kTitleText);
  for (const Box& f : kFields) {
    Outline(p, Grow(f, 1), kInk);
    Fill(p, f, kLight);
  }
  for (const Button& b : kStepButtons) StepButton(p, b);
  for (const Caption& c : kCaptions) Text(p, c.x, c.y, c.text, kInk);

  // The mask keys stand in one column, framed together.
  Outline(p, {kMaskLampX - 1, kMaskLampY[0] - 1, kMaskLampX + 13, kMaskLampY[4] + 10}, kInk);
  for (int y : kMaskLampY) LampKey(p, kMaskLampX, y, kMaskLampX, kMaskLampX + 11, 4);
  Outline(p, {kSaveLampX - 1, kSaveLampY - 1, kSaveLampX + 13, kSaveLampY + 9}, kInk);
  LampKey(p, kSaveLampX, kSaveLampY, kSaveLampX + 1, kSaveLampX + 11, 3);

  for (size_t i = 0; i < std::size(kToolY); ++i) ToolButton(p, kToolX, kToolY[i], kToolIcons[i]);

  Outline(p, Grow(kInfo, 1), kInk);
  Fill(p, kInfo, kInfoBox);
}

void DrawRightStrip(Platform& p) {
  Fill(p, {531, 0, 639, 479}, kFace);
  Stroke(p, 531, 0, 531, 454, kLight);
  for (const Box& b : kPreviews) {
    SunkenEdge(p, Grow(b, 1));
    Outline(p, Grow(b, 1), kInk);
    Fill(p, b, 0);
  }
  for (const Button& b : kCommandButtons) LabelledButton(p, b);
}

void DrawBottomStrip(Platform& p) {
  Fill(p, {104, 455, 530, 479}, kFace);
  Stroke(p, 104, 455, 530, 455, kLight);
  Outline(p, Grow(kProgress, 1), kInk);
  Fill(p, kProgress, kInfoBox);
  Text(p, 354, 462, "photo relief modeller", kTitle);
}

}  // namespace

void DrawMainScreen(Platform& p) {
  SetDisplayMode(p, kGraphicsMode);
  DrawLeftStrip(p);
  DrawRightStrip(p);
  DrawBottomStrip(p);
  Fill(p, kModelArea, 0);
}

}  // namespace relivox
