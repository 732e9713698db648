// The perspective view of the model: camera, projection, wireframe drawing, the vertex pick
// with its highlight square, the paste preview wireframe, and the view tools.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/numbers.h"
#include "model/store.h"
#include "platform/line.h"
#include "platform/platform.h"
#include "ui/mouse.h"

namespace relivox {

// The screen positions of the vertices as the pick last computed them, kept until something
// the projection reads changes. The key is a copy of exactly those inputs, compared in every
// pass, so that no tool can forget to invalidate it.
struct PickCache {
  struct Key {
    std::array<double, 8> matrix{};
    double distance = 0;
    int ox = 0, oy = 0;
    int lastRow = -1, lastColumn = -1;
    HeightGrid heights{};
  };
  Key key;
  bool valid = false;
  std::vector<int32_t> x, y;     // per cell; only the candidates are filled in
  std::vector<uint8_t> drawable;  // whether the cell's vertex projects at all
  // The candidates by 8 x 8 pixel bucket, each bucket in scan order (row-major offsets).
  std::vector<int32_t> bucketStart, bucketCells;
};

struct ViewState {
  double ViewAzimuth = 0.0;
  double ViewElevation = 45.0;  // radians, about 58.3 degrees
  double ViewDistance = 30.0;
  double ViewScale = 0.22;
  double ViewAngle = 1.0;
  std::array<double, 8> ViewMatrix{};  // d1 d2 d3 h1 h2 w1 w2 w3
  int16_t PickI = 0, PickJ = 0;
  int16_t BrushRadius = 0;
  int16_t PickMouseX = 0, PickMouseY = 0;
  // The last drawn highlight square.
  int16_t HighlightI = 0, HighlightJ = 0, HighlightRadius = 0;
  PickCache pick;
};

struct ModelPoint {
  double x = 0, y = 0, z = 0;
};
struct ScreenPoint {
  int x = 0, y = 0;
};
struct GridVertex {
  int i = 0, j = 0;
};

// Model area of the screen: the rectangle cleared before a redraw and the window that
// every drawn edge lies in.
inline constexpr int kModelAreaLeft = 104, kModelAreaTop = 0, kModelAreaRight = 530, kModelAreaBottom = 454;

void SetView(ViewState& v, double azimuth, double elevation, double distance);
void ComputeViewMatrix(ViewState& v);
// (u, v) of a model point; nothing for a point at or behind the eye.
std::optional<std::array<double, 2>> ProjectPoint(const ViewState& v, const ModelPoint& point);
// Screen position with offset; nothing when the point does not project or does not fit 16 bits.
std::optional<ScreenPoint> ScreenPosition(const ViewState& v, const ModelPoint& point, int ox, int oy);
ModelPoint VertexPoint(const Store& s, int i, int j);

// Where a wireframe edge may end: inside the model area's drawing window, x 105..529 and
// y 1..454 (the area without its border). Written without a branch, for the vertex loops.
inline constexpr int kWindowLeft = 105, kWindowRight = 529, kWindowTop = 1, kWindowBottom = 454;
inline bool InDrawingWindow(int x, int y) {
  return (x >= kWindowLeft) & (x <= kWindowRight) & (y >= kWindowTop) & (y <= kWindowBottom);
}

// A vertex as the wireframe loops need it: its screen position with the offsets, and whether
// an edge may end there.
struct WindowPoint {
  int16_t x = 0, y = 0;
  bool drawable = false;
};

// ScreenPosition followed by the window test, for the loops over many vertices: the same
// arithmetic in the same order, but every test is a flag instead of a branch, and the rounding
// is Round's (ties to even, as nearbyint's default mode) on the value held to 16 bits. x and
// y mean nothing when the point is not drawable.
inline WindowPoint ProjectIntoWindow(const ViewState& v, const ModelPoint& pt, int ox, int oy) {
  const auto& m = v.ViewMatrix;
  const double depth = v.ViewDistance - (pt.x * m[0] + pt.y * m[1] + pt.z * m[2]);
  const double f = 1.0 / depth;
  const double sx = ((pt.x * m[3] + pt.y * m[4]) * f + 1.5) * 200;
  const double sy = ((pt.x * m[5] + pt.y * m[6] + pt.z * m[7]) * f - 1.0) * (-200);
  // At or behind the eye (NaN included) or beyond 16 bits there is no position.
  const bool projects = (depth > 0.0) & (sx > -32768.5) & (sx < 32767.5) & (sy > -32768.5) & (sy < 32767.5);
  // Held to 16 bits first (NaN goes to the lower end), so that every conversion is defined.
  const int x = static_cast<int>(RoundSmall(std::min(std::max(-32768.0, sx), 32767.0))) + ox;
  const int y = static_cast<int>(RoundSmall(std::min(std::max(-32768.0, sy), 32767.0))) + oy;
  return {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<bool>(projects & InDrawingWindow(x, y))};
}

// ProjectIntoWindow for the points (xs[k], y, heights[k]), k < count, into out[k]: four or two at a
// time with the same operations on every lane of a vector where the machine has them.
void ProjectRowIntoWindow(const ViewState& v, const double* xs, double y, const int8_t* heights, int count, int ox,
                          int oy, WindowPoint* out);

// A vertex as the wireframe loops keep it: its screen point packed as LineBetween takes it
// (PackPoint) when an edge may end there, and kOffWindow (every bit set) when none may, so
// that one OR of an edge's two ends tells whether it is drawn.
inline constexpr int32_t kOffWindow = -1;

// The products of the view matrix with the x coordinates of a row's points, which every row
// of a drawing shares: x m[0], x m[3] and x m[5], for up to a grid side of points.
struct ColumnTerms {
  std::array<double, kGridSide> depth, across, down;  // the first count of each
  int count = 0;
};
ColumnTerms MakeColumnTerms(const ViewState& v, const double* xs, int count);
// ProjectRowIntoWindow for the row at y from its column terms, each point packed: the same
// arithmetic, the column products taken from the terms instead of multiplied again.
void ProjectRowPacked(const ViewState& v, const ColumnTerms& columns, double y, const int8_t* heights, int ox, int oy,
                      int32_t* out);

int HeightColor(const Store& s, int z);         // unclamped
int ClampedHeightColor(const Store& s, int z);  // below 0 -> 0, above 14 -> 15

void DrawEdge(Platform& p, const ViewState& v, const ModelPoint& a, const ModelPoint& b, int ox, int oy);
void DrawCell(Platform& p, const Store& s, const ViewState& v, int i, int j);
enum class DrawMode { Full, Partial };
void DrawModel(Platform& p, const Store& s, const ViewState& v, DrawMode mode);
void ClearModelArea(Platform& p);
// The first candidate vertex whose screen position is at most 3 pixels off the pointer in
// each direction; PickVertex stores it as PickI, PickJ and keeps them when there is none.
// FindVertexNear projects every candidate; the cached form reuses the positions of the last
// call while the view, the offsets, the resolution and the model stay the same.
std::optional<GridVertex> FindVertexNear(const Store& s, const ViewState& v, int mouseX, int mouseY);
std::optional<GridVertex> FindVertexNearCached(const Store& s, const ViewState& v, PickCache& cache, int mouseX,
                                               int mouseY);
bool PickVertex(const Store& s, ViewState& v, int mouseX, int mouseY);
void HighlightPick(Platform& p, const Store& s, ViewState& v, const MouseState& m);
void DrawPastePreview(Platform& p, const Store& s, const ViewState& v, int a, int b);

// The view tools, run by the main loop while the pointer is over the model area.
void RotateTool(Platform& p, Store& s, ViewState& v, MouseState& m);
void ZoomTool(Platform& p, Store& s, ViewState& v, MouseState& m);
void AxisTool(Platform& p, Store& s, ViewState& v, MouseState& m);

}  // namespace relivox
