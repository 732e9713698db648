// The distortion method menu on the shared pop-up list.
#include "deform/distortion_menu.h"

#include <array>
#include <string>

#include "ui/mouse.h"

namespace relivox {

namespace {

// Stored in DistortionTiming along with the method: the six free brushes carry this value and the
// region methods carry kNoTime.
constexpr const char* kRealTime = "Real_Time";
constexpr const char* kNoTime = "No_Time";

// A row's position is its identity: kListRows is built in this order and the menu's callback
// indexes this table with the row it is given. A region method's second string must match a name
// in DistortionMethods() exactly, since FindDistortionStep returns nullptr otherwise and the drag
// changes nothing; the label is free to differ, as "Rippler XYZ" stores "Ripple".
constexpr DistortionMenuRow kRows[] = {
    {"Linear Free", "Linear_f", kRealTime},
    {"Increase Fr", "Increase", kRealTime},
    {"Liquid Free", "Liquid_f", kRealTime},
    {"Sinus  Free", "Sinus_f", kRealTime},
    {"Brush+ Free", "Brush+_f", kRealTime},
    {"Brush- Free", "Brush-_f", kRealTime},
    {"-----------", "", ""},
    {"LINEAR    Z", "Linear", kNoTime},
    {"SPHERE    Z", "Sphere", kNoTime},
    {"SINUS     Z", "Sinus", kNoTime},
    {"Inverse   Z", "Inverse", kNoTime},
    {"Subtract  Z", "Subtract", kNoTime},
    {"Spheroid  Z", "Spheroid", kNoTime},
    {"Increment Z", "Inc-Z", kNoTime},
    {"Dopler    Z", "Dopler", kNoTime},
    {"ConeFlyer Z", "Flyer", kNoTime},
    {"LIQUID   XY", "Liquid", kNoTime},
    {"ELASTIC  XY", "Elastic", kNoTime},
    {"Push 2D  XY", "Push", kNoTime},
    {"Vortex   XY", "Vortex", kNoTime},
    {"Waves    XY", "Waves", kNoTime},
    {"Tiler    XY", "Tiler", kNoTime},
    {"D-Stort  XY", "D-Stort", kNoTime},
    {"CenterD  XY", "CenterD", kNoTime},
    {"Hyper-D  XY", "Hyper-D", kNoTime},
    {"Mondrian XY", "Mondrian", kNoTime},
    {"Rippler XYZ", "Ripple", kNoTime},
};
constexpr int kRowCount = static_cast<int>(std::size(kRows));

// The rows from 19 on lie below the panel's tool column and answer at any x in their band.
constexpr int kFirstAnyXRow = 19;

// Built at compile time from kRows, so the two cannot drift apart. An empty method marks a row
// that does not answer: row 6, the separator, counting from 0.
constexpr std::array<MethodRow, kRowCount> kListRows = [] {
  std::array<MethodRow, kRowCount> rows{};
  for (int k = 0; k < kRowCount; ++k) rows[k] = {kRows[k].label, !kRows[k].method.empty(), k >= kFirstAnyXRow};
  return rows;
}();

// The card's corner (55, 189) is the list origin (-120, -60).
constexpr int kListX0 = -120, kListY0 = -60;
// The same row at every opening, whatever DistortionMethod holds.
constexpr int kFirstHighlight = 10;
constexpr int kCloseX = 55, kCloseY = 308;

void ShowDistortionMethod(Platform& p, const Store& s) {
  HidePointer(p);
  SetFillColor(p, 15);
  // Wipes the previous name first; otherwise the tail of a longer one, such as "Increase", would
  // show behind "Push".
  Bar(p, 5, 313, 71, 322);
  SetColor(p, 0);
  OutTextXY(p, 7, 313, s.DistortionMethod);
  ShowPointer(p);
}

}  // namespace

std::span<const DistortionMenuRow> DistortionMenuRows() { return kRows; }

MethodListLook DistortionMenuLook() {
  MethodListLook look = MethodListAt(kListX0, kListY0, kListRows);
  look.firstHighlight = kFirstHighlight;
  look.closeX = kCloseX;
  look.closeY = kCloseY;
  return look;
}

void DistortionMenuAction(Platform& p, Store& s, UiState& ui) {
  // Method and timing change together, and only when a row is chosen; without a choice the field
  // below is redrawn with the method already set.
  RunMethodList(p, ui, DistortionMenuLook(), [&s](int k) {
    s.DistortionMethod = std::string(kRows[k].method);
    s.DistortionTiming = std::string(kRows[k].timing);
  });
  ShowDistortionMethod(p, s);
}

}  // namespace relivox
