// The vertex under the pointer and the red highlight square around it.
#include "view/area.h"
#include "view/view.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace relivox {

std::optional<GridVertex> FindVertexNear(const Store& s, const ViewState& v, int mouseX, int mouseY) {
  // Column 0 and the last row and column are not candidates; ties go to the first in scan order.
  for (int i = 0; i <= LastRowInUse(s) - 1; ++i) {
    for (int j = 1; j <= LastColumnInUse(s) - 1; ++j) {
      const auto pt = ScreenPosition(v, VertexPoint(s, i, j), s.ScreenOffsetX, s.ScreenOffsetY);
      if (pt && mouseX - 4 < pt->x && pt->x < mouseX + 4 && mouseY - 4 < pt->y && pt->y < mouseY + 4)
        return GridVertex{i, j};
    }
  }
  return std::nullopt;
}

namespace {

// Buckets of 8 x 8 pixels over the screen and a margin of one bucket around it. A pointer
// window that lies inside this range can only meet vertices inside it.
constexpr int kBucketShift = 3;
constexpr int kBucketLow = -8, kBucketHighX = kScreenWidth + 8, kBucketHighY = kScreenHeight + 8;
constexpr int kBucketsX = (kBucketHighX - kBucketLow) >> kBucketShift;
constexpr int kBucketsY = (kBucketHighY - kBucketLow) >> kBucketShift;

int BucketOf(int x, int y) {
  if (x < kBucketLow || x >= kBucketHighX || y < kBucketLow || y >= kBucketHighY) return -1;
  return ((y - kBucketLow) >> kBucketShift) * kBucketsX + ((x - kBucketLow) >> kBucketShift);
}

PickCache::Key KeyOf(const Store& s, const ViewState& v) {
  PickCache::Key key;
  key.matrix = v.ViewMatrix;
  key.distance = v.ViewDistance;
  key.ox = s.ScreenOffsetX;
  key.oy = s.ScreenOffsetY;
  key.lastRow = LastRowInUse(s);
  key.lastColumn = LastColumnInUse(s);
  key.heights = s.ModelGrid;
  return key;
}

// Compared bit for bit, so that a NaN in the view still matches itself.
bool KeyMatches(const PickCache::Key& k, const Store& s, const ViewState& v) {
  return std::memcmp(k.matrix.data(), v.ViewMatrix.data(), sizeof k.matrix) == 0 &&
         std::memcmp(&k.distance, &v.ViewDistance, sizeof k.distance) == 0 && k.ox == s.ScreenOffsetX &&
         k.oy == s.ScreenOffsetY && k.lastRow == LastRowInUse(s) && k.lastColumn == LastColumnInUse(s) &&
         std::memcmp(k.heights.data(), s.ModelGrid.data(), sizeof k.heights) == 0;
}

bool Near(int px, int py, int mouseX, int mouseY) {
  return mouseX - 4 < px && px < mouseX + 4 && mouseY - 4 < py && py < mouseY + 4;
}

void Rebuild(const Store& s, const ViewState& v, PickCache& c) {
  c.x.assign(kGridCells, 0);
  c.y.assign(kGridCells, 0);
  c.drawable.assign(kGridCells, 0);
  std::vector<int32_t> bucket(kGridCells, -1);
  c.bucketStart.assign(kBucketsX * kBucketsY + 1, 0);
  for (int i = 0; i <= LastRowInUse(s) - 1; ++i) {
    for (int j = 1; j <= LastColumnInUse(s) - 1; ++j) {
      const auto pt = ScreenPosition(v, VertexPoint(s, i, j), s.ScreenOffsetX, s.ScreenOffsetY);
      if (!pt) continue;
      const int cell = CellIndex(i, j);
      c.x[cell] = pt->x;
      c.y[cell] = pt->y;
      c.drawable[cell] = 1;
      bucket[cell] = BucketOf(pt->x, pt->y);
      if (bucket[cell] >= 0) ++c.bucketStart[bucket[cell] + 1];
    }
  }
  for (size_t b = 1; b < c.bucketStart.size(); ++b) c.bucketStart[b] += c.bucketStart[b - 1];
  c.bucketCells.assign(static_cast<size_t>(c.bucketStart.back()), 0);
  std::vector<int32_t> fill(c.bucketStart.begin(), c.bucketStart.end() - 1);
  for (int cell = 0; cell < kGridCells; ++cell)  // cells in scan order, so each bucket is sorted
    if (bucket[cell] >= 0) c.bucketCells[static_cast<size_t>(fill[bucket[cell]]++)] = cell;
  c.valid = true;
}

}  // namespace

std::optional<GridVertex> FindVertexNearCached(const Store& s, const ViewState& v, PickCache& cache, int mouseX,
                                               int mouseY) {
  if (!cache.valid || !KeyMatches(cache.key, s, v)) {
    cache.key = KeyOf(s, v);
    Rebuild(s, v, cache);
  }
  // The first candidate in scan order is the one with the smallest cell index.
  int best = -1;
  auto consider = [&](int cell) {
    if (cache.drawable[cell] && Near(cache.x[cell], cache.y[cell], mouseX, mouseY) && (best < 0 || cell < best))
      best = cell;
  };
  const int b0 = BucketOf(mouseX - 3, mouseY - 3), b1 = BucketOf(mouseX + 3, mouseY + 3);
  if (b0 >= 0 && b1 >= 0) {
    const int bx0 = b0 % kBucketsX, by0 = b0 / kBucketsX, bx1 = b1 % kBucketsX, by1 = b1 / kBucketsX;
    for (int by = by0; by <= by1; ++by)
      for (int bx = bx0; bx <= bx1; ++bx) {
        const int b = by * kBucketsX + bx;
        for (int32_t k = cache.bucketStart[b]; k < cache.bucketStart[b + 1]; ++k) consider(cache.bucketCells[k]);
      }
  } else {
    // A pointer window reaching past the buckets: look at every candidate.
    for (int i = 0; i <= LastRowInUse(s) - 1; ++i)
      for (int j = 1; j <= LastColumnInUse(s) - 1; ++j) consider(CellIndex(i, j));
  }
  if (best < 0) return std::nullopt;
  return GridVertex{best / kGridSide, best % kGridSide};
}

bool PickVertex(const Store& s, ViewState& v, int mouseX, int mouseY) {
  const auto found = FindVertexNearCached(s, v, v.pick, mouseX, mouseY);
  if (!found) return false;
  v.PickI = static_cast<int16_t>(found->i);
  v.PickJ = static_cast<int16_t>(found->j);
  return true;
}

namespace {

// Draws the cells of the square centre +- radius, each row and column clamped into the cells
// that have both edges inside the area in use. Clamping only repeats edge rows and columns
// back to back, and redrawing a row at once changes no pixel, so the clamped range is walked
// once. With a resolution below 2 there is no such cell.
template <typename SetCellColor>
void DrawSquare(Platform& p, const Store& s, const ViewState& v, int ci, int cj, int radius, SetCellColor setColor) {
  const int lastRow = LastRowInUse(s) - 2, lastColumn = LastColumnInUse(s) - 2;
  if (lastRow < 0 || lastColumn < 0 || radius < 0) return;
  const int i0 = std::clamp(ci - radius, 0, lastRow), i1 = std::clamp(ci + radius, 0, lastRow);
  const int j0 = std::clamp(cj - radius, 0, lastColumn), j1 = std::clamp(cj + radius, 0, lastColumn);
  for (int i = i0; i <= i1; ++i) {
    for (int j = j0; j <= j1; ++j) {
      setColor(i, j);
      DrawCell(p, s, v, i, j);
    }
  }
}

}  // namespace

void HighlightPick(Platform& p, const Store& s, ViewState& v, const MouseState& m) {
  v.BrushRadius = static_cast<int16_t>(Round(s.SelectionSense * s.ResolutionX / 2 / 180));
  if (!PickVertex(s, v, m.MouseX, m.MouseY)) return;
  if (m.MouseX == v.PickMouseX && m.MouseY == v.PickMouseY) return;
  HidePointer(p);
  // The old square gets back the colours the full picture gives its cells.
  DrawSquare(p, s, v, v.HighlightI, v.HighlightJ, v.HighlightRadius, [&](int i, int j) {
    const int cell = CellIndex(i, j);
    if (s.ColorizeModel == kOn)
      SetColor(p, ClampedHeightColor(s, s.ModelGrid[cell]));
    else
      SetColor(p, s.MaskGrid[cell] == 1 ? 8 : 15);
  });
  SetColor(p, 12);
  DrawSquare(p, s, v, v.PickI, v.PickJ, v.BrushRadius, [](int, int) {});
  v.HighlightI = v.PickI;
  v.HighlightJ = v.PickJ;
  v.HighlightRadius = v.BrushRadius;
  v.PickMouseX = m.MouseX;
  v.PickMouseY = m.MouseY;
  ShowPointer(p);
}

}  // namespace relivox
