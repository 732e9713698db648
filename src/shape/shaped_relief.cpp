#include "shape/shaped_relief.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "import/decode_cost.h"
#include "relief/mesher.h"
#include "relief/solid.h"

namespace relivox {

namespace {

constexpr double kPi = std::numbers::pi;

ShapedRelief Failed(std::string why) {
  ShapedRelief r;
  r.relief.error = std::move(why);
  return r;
}

// Bands of `rows` rows at `height` above and below the picture: a cylinder's rims.
Heightfield WithRims(const Heightfield& f, int rows, float height) {
  if (rows <= 0) return f;
  Heightfield out = f;
  out.rows = f.rows + 2 * rows;
  out.heights.assign(size_t(out.columns) * out.rows, height);
  std::copy(f.heights.begin(), f.heights.end(), out.heights.begin() + size_t(rows) * f.columns);
  return out;
}

// The first column repeated after the last, so that the mesher closes the cell across the
// seam; the picture's width is then squeezed by a cell (columns - 1 of columns) to go round.
Heightfield Wrapped(const Heightfield& f) {
  Heightfield out;
  out.columns = f.columns + 1;
  out.rows = f.rows;
  out.pitch = f.pitch;
  out.heights.resize(size_t(out.columns) * out.rows);
  for (int r = 0; r < f.rows; ++r) {
    std::copy_n(&f.heights[size_t(r) * f.columns], f.columns, &out.heights[size_t(r) * out.columns]);
    out.At(f.columns, r) = f.At(0, r);
  }
  return out;
}

}  // namespace

double LongSideFor(double across, double down, const ReliefSettings& settings, const ShapeSettings& shape) {
  double horizontal = settings.grid.width;
  if (shape.fit) {
    const double w = (*shape.fit)[0], h = (*shape.fit)[1];
    horizontal = w * across / std::min(across, down * w / h);
  } else if (shape.height) {
    horizontal = *shape.height * across / down;
  } else if (shape.kind == ShapeKind::Cylinder && shape.diameter) {
    horizontal = kPi * *shape.diameter;
  } else if (shape.kind == ShapeKind::Flat) {
    return settings.grid.width;  // --width stays the longer side of a flat plate
  }
  return std::max(horizontal, horizontal * down / across);
}

BrightnessGrid CropToFit(BrightnessGrid g, double width, double height) {
  if (g.columns < 2 || g.rows < 2) return g;
  const double aspect = width / height;
  int columns = g.columns, rows = g.rows;
  if (double(g.columns - 1) / (g.rows - 1) > aspect)
    columns = std::clamp(int(std::lround((g.rows - 1) * aspect)) + 1, 2, g.columns);
  else
    rows = std::clamp(int(std::lround((g.columns - 1) / aspect)) + 1, 2, g.rows);
  const int left = (g.columns - columns) / 2, top = (g.rows - rows) / 2;
  BrightnessGrid out;
  out.columns = columns;
  out.rows = rows;
  out.pitch = width / (columns - 1);
  out.values.resize(size_t(columns) * rows);
  for (int r = 0; r < rows; ++r)
    std::copy_n(&g.values[size_t(r + top) * g.columns + left], columns, &out.values[size_t(r) * columns]);
  return out;
}

void MirrorGrid(BrightnessGrid& g) {
  for (int r = 0; r < g.rows; ++r) {
    auto row = g.values.begin() + ptrdiff_t(r) * g.columns;
    std::reverse(row, row + g.columns);
  }
}

ShapedRelief ShapeFromGrid(BrightnessGrid grid, const ReliefSettings& settings, const ShapeSettings& shape,
                           bool keepField) {
  if (shape.fit) grid = CropToFit(std::move(grid), (*shape.fit)[0], (*shape.fit)[1]);
  if (shape.mirror) MirrorGrid(grid);
  ReliefMapping mapping = settings.mapping;
  const bool cylinder = shape.kind == ShapeKind::Cylinder;
  const double rim = cylinder ? shape.rim.value_or(mapping.border) : 0;
  if (cylinder) mapping.border = 0;  // a cylinder has no left and right edges to frame
  Heightfield field = MapHeights(std::move(grid), mapping);
  const float full = float(mapping.borderHeight.value_or(mapping.base + mapping.depth));
  if (cylinder) field = Wrapped(WithRims(field, FrameVertices(rim, field.pitch), full));

  ShapedRelief out;
  ShapeMap& map = out.map;
  map.kind = shape.kind;
  map.inside = shape.side == ReliefSide::Inside;
  map.upright = shape.upright;
  map.width = field.pitch * (field.columns - 1);
  if (shape.kind == ShapeKind::Arc)
    map.radius = shape.diameter ? *shape.diameter / 2 : map.width / (shape.angle.value_or(kDefaultArcDegrees) * kPi / 180);
  if (cylinder) {
    map.radius = field.pitch * (field.columns - 2) / (2 * kPi);
    map.lift = shape.floor.value_or(0);
  }
  out.pitch = field.pitch;
  if (shape.kind == ShapeKind::Arc && map.width / map.radius > 350 * kPi / 180 * (1 + 1e-9))
    return Failed("the arc would turn " + std::to_string(int(std::lround(map.width / map.radius * 180 / kPi))) +
                  " degrees, more than 350; choose a larger --diameter");
  const float highest = field.heights.empty() ? 0.f : *std::max_element(field.heights.begin(), field.heights.end());
  if (map.inside && shape.kind != ShapeKind::Flat && highest >= map.radius - 0.5)
    return Failed("the relief is too thick for a back face of that diameter");
  if (cylinder && shape.floorHole && *shape.floorHole > 2 * (map.radius - (map.inside ? highest : 0)) - 2)
    return Failed("--floor-hole must be at least 2 mm narrower than the inside of the cylinder");

  ReliefResult& r = out.relief;
  MesherReport report;
  if (shape.kind == ShapeKind::Flat) {
    r.solid = BuildReliefSolid(field, AdaptiveSurface(field, settings.maxError, &report, {settings.meshThreads}));
    if (shape.upright) StandUpright(r.solid);
    r.maxError = report.maxError;
  } else {
    // Half the bound for the heights across each triangle, half for its chord's sag across
    // the curve; no triangle is wider than the columns that keep the sag within that half.
    const bool all = !(settings.maxError > 0);
    const double outer = map.inside ? map.radius : map.radius + highest;
    const int cut = all ? 1 : ColumnsWithinSag(map, field.pitch, outer, settings.maxError / 2);
    const MesherSettings mesher{settings.meshThreads, cut, true, 64};
    SurfaceMesh surface = AdaptiveSurface(field, all ? 0 : settings.maxError / 2, &report, mesher);
    FloorSettings floor{shape.floor.value_or(0), shape.floorHole.value_or(0), all ? 0.01 : settings.maxError};
    r.solid = BuildCurvedSolid(field, std::move(surface), map, cut, floor);
    const double span = cut * field.pitch * RadiansPerMm(map);
    r.maxError = all ? 0 : report.maxError + outer * span * span / 8;
    if (shape.kind == ShapeKind::Arc && !shape.upright) RestOnBed(r.solid);
  }
  if (keepField) r.field = std::move(field);
  r.size = SolidExtent(r.solid);
  r.triangles = r.solid.triangles.size();
  return out;
}

ShapedRelief MakeShapedRelief(const std::string& path, const ReliefSettings& settings, const ShapeSettings& shape,
                              const std::function<void(double)>& progress, bool keepField) {
  if (IsPlainFlat(shape)) {
    ShapedRelief out;
    out.relief = MakeRelief(path, settings, progress, keepField);
    out.pitch = out.relief.field.pitch;
    return out;
  }
  auto tell = [&](double share) {
    if (progress) progress(share);
  };
  tell(0);
  GridRequest request = settings.grid;
  request.border = settings.mapping.border;
  uint64_t across = 0, down = 0;
  BrightnessResult read;
  if (PictureFileExtent(path, across, down) && across > 0 && down > 0) {
    request.width = LongSideFor(double(across), double(down), settings, shape);
    read = ReadReliefSource(path, request);
  } else {
    // A PCX or a model: its grid at the width asked for tells its sides, then the size.
    read = ReadReliefSource(path, request);
    if (read.error.empty()) {
      const double wanted = LongSideFor(read.grid.columns - 1, read.grid.rows - 1, settings, shape);
      if (std::abs(wanted - request.width) > 1e-9 * wanted) {
        request.width = wanted;
        read = ReadReliefSource(path, request);
      }
    }
  }
  if (!read.error.empty()) return Failed(read.error);
  tell(0.3);
  ShapedRelief out = ShapeFromGrid(std::move(read.grid), settings, shape, keepField);
  tell(0.5);
  return out;
}

}  // namespace relivox
