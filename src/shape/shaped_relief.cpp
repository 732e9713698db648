/*
 * Carries a picture through to a closed solid, flat, arched or cylindrical. MakeShapedRelief works
 * out the size to read at and reads the grid; ShapeFromGrid crops, mirrors and maps it to heights,
 * fills in the shape's map, refuses impossible curves and then meshes along one of three routes:
 * outlined, plain flat or curved. Brightness and opacity have to go through the same crop and
 * mirroring to stay aligned. A failure travels back as text in relief.error, which callers test
 * before using the rest.
 */
#include "shape/shaped_relief.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "import/decode_cost.h"
#include "relief/mesher.h"
#include "platform/files.h"
#include "relief/solid.h"
#include "shape/outline.h"

#include <png.h>
#include <cstring>

namespace relivox {

namespace {

constexpr double kPi = std::numbers::pi;

// Starts from an empty result, so nothing half built leaves with the error.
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
  // The picture lands after the upper band: with 2 rim rows and 100 columns it starts at index
  // 200, and the rows around it keep the rim's height.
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
    // With 100 columns the copy has 101, and column 100 equals column 0 in every row.
    out.At(f.columns, r) = f.At(0, r);
  }
  return out;
}

// The field n times finer, bilinear between its vertices.
Heightfield Finer(const Heightfield& f, int n) {
  // Steps are multiplied, not vertices: 5 columns made 3 times finer give 4 * 3 + 1 = 13, and with
  // the pitch divided by 3 the width is unchanged. Needs at least two columns and two rows.
  Heightfield out;
  out.columns = (f.columns - 1) * n + 1;
  out.rows = (f.rows - 1) * n + 1;
  out.pitch = f.pitch / n;
  out.heights.resize(size_t(out.columns) * out.rows);
  for (int r = 0; r < out.rows; ++r) {
    // The last row has no cell after it, so it is read as the far end of the cell before: with 5
    // rows and n = 3, row 12 gets r0 = 3 and t = 1.
    const int r0 = std::min(r / n, f.rows - 2);
    const double t = double(r - r0 * n) / n;
    for (int c = 0; c < out.columns; ++c) {
      const int c0 = std::min(c / n, f.columns - 2);
      const double s = double(c - c0 * n) / n;
      out.At(c, r) = float((1 - t) * ((1 - s) * f.At(c0, r0) + s * f.At(c0 + 1, r0)) +
                           t * ((1 - s) * f.At(c0, r0 + 1) + s * f.At(c0 + 1, r0 + 1)));
    }
  }
  return out;
}

}  // namespace

// Finds the horizontal size first and turns it into the longer side at the end. The order of the
// cases is their precedence: a fit wins over a height, and a height over a cylinder's diameter.
double LongSideFor(double across, double down, const ReliefSettings& settings, const ShapeSettings& shape) {
  double horizontal = settings.grid.width;
  if (shape.fit) {
    const double w = (*shape.fit)[0], h = (*shape.fit)[1];
    // The picture is read larger than the fit by what the crop takes off: 4000 x 3000 pixels for
    // 100 x 100 mm are read 133.3 mm wide, so that the 3000 columns kept measure 100 mm.
    horizontal = w * across / std::min(across, down * w / h);
  } else if (shape.height) {
    horizontal = *shape.height * across / down;
  } else if (shape.kind == ShapeKind::Cylinder && shape.diameter) {
    // The picture goes once round, so its width is the circumference: 157.1 mm for a diameter of
    // 50.
    horizontal = kPi * *shape.diameter;
  } else if (shape.kind == ShapeKind::Flat) {
    return settings.grid.width;  // --width stays the longer side of a flat plate
  }
  // An arc, or a cylinder without a diameter, arrives here with grid.width as its horizontal size.
  // For an upright picture the vertical side is the longer one: 60 mm across 3000 x 4000 pixels
  // gives 80.
  return std::max(horizontal, horizontal * down / across);
}

// Compares sides in steps between vertices, which is what the millimetres span. A grid of 201 x
// 101 vertices for 100 x 100 mm is too wide, so it keeps 101 columns from column 50 on, at a pitch
// of 1 mm.
BrightnessGrid CropToFit(BrightnessGrid g, double width, double height) {
  if (g.columns < 2 || g.rows < 2) return g;
  const double aspect = width / height;
  int columns = g.columns, rows = g.rows;
  if (double(g.columns - 1) / (g.rows - 1) > aspect)
    columns = std::clamp(int(std::lround((g.rows - 1) * aspect)) + 1, 2, g.columns);
  else
    rows = std::clamp(int(std::lround((g.columns - 1) / aspect)) + 1, 2, g.rows);
  // An odd remainder leaves its extra column on the right and its extra row at the bottom.
  const int left = (g.columns - columns) / 2, top = (g.rows - rows) / 2;
  BrightnessGrid out;
  out.columns = columns;
  out.rows = rows;
  // The pitch is set from the width, so the width comes out exact and the height to within the
  // rounding of the row count.
  out.pitch = width / (columns - 1);
  out.values.resize(size_t(columns) * rows);
  for (int r = 0; r < rows; ++r)
    std::copy_n(&g.values[size_t(r + top) * g.columns + left], columns, &out.values[size_t(r) * columns]);
  return out;
}

// Reverses each row in place; sides and pitch stay, so a grid mirrored before mapping needs no
// other change.
void MirrorGrid(BrightnessGrid& g) {
  for (int r = 0; r < g.rows; ++r) {
    auto row = g.values.begin() + ptrdiff_t(r) * g.columns;
    std::reverse(row, row + g.columns);
  }
}

// Expects the grid at the size LongSideFor asks for. Everything that changes the field's columns
// or rows up to the map's set-up must come first, because radius, width and the limits are
// computed from the field.
ShapedRelief ShapeFromGrid(BrightnessGrid grid, const ReliefSettings& settings, const ShapeSettings& shape,
                           bool keepField, BrightnessGrid alpha) {
  const bool byAlpha = shape.outline == OutlineShape::Alpha;
  // Tested before the crop: equal sides here make both crops below choose the same window.
  if (byAlpha && (alpha.columns != grid.columns || alpha.rows != grid.rows)) return Failed("the picture has no transparency");
  if (shape.fit) grid = CropToFit(std::move(grid), (*shape.fit)[0], (*shape.fit)[1]);
  if (shape.mirror) MirrorGrid(grid);
  if (byAlpha && shape.fit) alpha = CropToFit(std::move(alpha), (*shape.fit)[0], (*shape.fit)[1]);
  if (byAlpha && shape.mirror) MirrorGrid(alpha);
  ReliefMapping mapping = settings.mapping;
  const bool cylinder = shape.kind == ShapeKind::Cylinder;
  // The rim falls back to the border, so it has to be read before the border is cleared for the
  // mapping.
  const double rim = cylinder ? shape.rim.value_or(mapping.border) : 0;
  if (cylinder) mapping.border = 0;  // a cylinder has no left and right edges to frame
  Heightfield field = MapHeights(std::move(grid), mapping);
  const float full = float(mapping.borderHeight.value_or(mapping.base + mapping.depth));
  // The rims go on before the wrap, so that the repeated column includes them and the seam closes
  // over the full height.
  if (cylinder) field = Wrapped(WithRims(field, FrameVertices(rim, field.pitch), full));

  ShapedRelief out;
  ShapeMap& map = out.map;
  map.kind = shape.kind;
  map.inside = shape.side == ReliefSide::Inside;
  map.upright = shape.upright;
  map.width = field.pitch * (field.columns - 1);
  // Without a diameter the radius follows from arc length over angle: 100 mm over 120 degrees
  // (2.094 rad) gives 47.7 mm. A given diameter overrides the angle.
  if (shape.kind == ShapeKind::Arc)
    map.radius = shape.diameter ? *shape.diameter / 2 : map.width / (shape.angle.value_or(kDefaultArcDegrees) * kPi / 180);
  if (cylinder) {
    // The field already holds the repeated column, so columns - 2 is the picture's own count of
    // steps. From 100 picture columns the field has 101, and 99 pitches make the circumference
    // that 100 cells share.
    map.radius = field.pitch * (field.columns - 2) / (2 * kPi);
    map.lift = shape.floor.value_or(0);
  }
  // Taken before the field may be split finer below, so it stays the pitch of the grid as mapped.
  out.pitch = field.pitch;
  // The slack of 1e-9 lets an angle of exactly 350 through in spite of rounding. A width of 130 mm
  // at a diameter of 40 turns 6.5 rad, or 372 degrees, and is refused.
  if (shape.kind == ShapeKind::Arc && map.width / map.radius > 350 * kPi / 180 * (1 + 1e-9))
    return Failed("the arc would turn " + std::to_string(int(std::lround(map.width / map.radius * 180 / kPi))) +
                  " degrees, more than 350; choose a larger --diameter");
  const float highest = field.heights.empty() ? 0.f : *std::max_element(field.heights.begin(), field.heights.end());
  // Inside, heights grow towards the axis and must stop half a millimetre short of it: a radius of
  // 10 refuses a height of 9.5.
  if (map.inside && shape.kind != ShapeKind::Flat && highest >= map.radius - 0.5)
    return Failed("the relief is too thick for a back face of that diameter");
  // With the relief inside, its highest point narrows the opening: radius 30 and height 4 leave 52
  // mm, so the hole may be 50 at most.
  if (cylinder && shape.floorHole && *shape.floorHole > 2 * (map.radius - (map.inside ? highest : 0)) - 2)
    return Failed("--floor-hole must be at least 2 mm narrower than the inside of the cylinder");

  ReliefResult& r = out.relief;
  MesherReport report;
  // A hole needs the outlined route even for a plain rectangle.
  if (shape.outline != OutlineShape::Rect || shape.hole) {
    const int frame = FrameVertices(mapping.border, field.pitch);
    // The outline's chords within half the bound (a tenth of a step at most) of the curve;
    // the points' rounding takes at most a third.
    const double tolerance = std::min(0.1, (settings.maxError > 0 ? settings.maxError : 0.01) / 2 / field.pitch);
    Outline outline;
    switch (shape.outline) {
      case OutlineShape::Rect: outline = RectOutline(field.columns, field.rows); break;
      case OutlineShape::Oval: outline = OvalOutline(field.columns, field.rows, tolerance); break;
      case OutlineShape::Heart: outline = HeartOutline(field.columns, field.rows, tolerance); break;
      case OutlineShape::Alpha: {
        // The frame's vertices keep level 0, so the picture's opaque part is bounded even where it
        // touches the picture's edge. The copy relies on the field exceeding the opacity by the
        // frame on each side.
        std::vector<float> level(size_t(field.columns) * field.rows, 0.0f);
        for (int row = 0; row < alpha.rows; ++row)
          std::copy_n(&alpha.values[size_t(row) * alpha.columns], alpha.columns,
                      &level[size_t(row + frame) * field.columns + frame]);
        outline = LevelOutline(level, field.columns, field.rows);
        break;
      }
    }
    if (shape.outline != OutlineShape::Rect) FrameAlongOutline(field, outline, frame, full);
    if (shape.hole) {
      // Centred across, and in the middle of the frame's top band.
      const double radius = *shape.hole / 2 / field.pitch, band = mapping.border / field.pitch;
      const double x = (field.columns - 1) / 2.0, y = field.rows - 1 - band / 2;
      // With half a millimetre of solid round it, inside the outline (a heart's top middle is
      // its notch).
      const InsideTest inside(outline);
      // Checks 64 points on a circle half a millimetre wider than the hole, before AddHole changes
      // the outline they are tested against.
      for (int k = 0; k < 64; ++k) {
        const double a = 2 * kPi * k / 64, reach = radius + 0.5 / field.pitch;
        if (!inside(x + reach * std::cos(a), y + reach * std::sin(a)))
          return Failed("the --hole would not lie inside this outline's frame");
      }
      AddHole(outline, x, y, radius, tolerance);
    }
    const bool all = !(settings.maxError > 0);
    // The sag of a chord grows with the radius, so the outermost surface counts: the relief's top
    // outside, or the smooth back when the relief is inside.
    const double outer = map.inside ? map.radius : map.radius + highest;
    const double bound = all ? 0 : (shape.kind == ShapeKind::Flat ? settings.maxError : settings.maxError / 2);
    // The widest triangle in columns. A flat plate has no sag to limit it; with every vertex kept,
    // each column is its own step.
    const int cut = shape.kind == ShapeKind::Flat ? 64 : all ? 1 : ColumnsWithinSag(map, field.pitch, outer, bound);
    MesherSettings mesher{settings.meshThreads, cut, true, settings.pool, 64, shape.kind == ShapeKind::Flat};
    SurfaceMesh kept = AdaptiveSurface(field, bound, &report, mesher);
    std::string error;
    r.solid = BuildOutlinedSolid(field, kept, outline, map, cut, bound, &error);
    if (!error.empty()) return Failed(error);
    if (shape.kind == ShapeKind::Arc && !shape.upright) RestOnBed(r.solid);  // the map stood it up already
    if (keepField) {
      // Made anew after AddHole, so the mask follows the finished outline.
      const InsideTest inside(outline);
      out.cutAway.resize(size_t(field.columns) * field.rows);
      for (int row = 0; row < field.rows; ++row)
        for (int c = 0; c < field.columns; ++c)
          out.cutAway[size_t(row) * field.columns + c] = !inside(c, field.rows - 1 - row);
    }
    // A chord over an angle t at radius R sags by about R * t * t / 8: 50 mm and 0.02 rad give
    // 0.0025 mm. On a flat plate the span is 0 and the mesher's own error remains.
    const double span = cut * field.pitch * (shape.kind == ShapeKind::Flat ? 0 : RadiansPerMm(map));
    r.maxError = all ? 0 : report.maxError + outer * span * span / 8;
  } else if (shape.kind == ShapeKind::Flat) {
    MesherSettings mesher;
    mesher.threads = settings.meshThreads;
    mesher.pool = settings.pool;
    r.solid = BuildReliefSolid(field, AdaptiveSurface(field, settings.maxError, &report, mesher));
    if (shape.upright) StandUpright(r.solid);
    r.maxError = report.maxError;
  } else {
    // Half the bound for the heights across each triangle, half for its chord's sag across
    // the curve; no triangle is wider than the columns that keep the sag within that half.
    const bool all = !(settings.maxError > 0);
    const double outer = map.inside ? map.radius : map.radius + highest;
    // A grid step too wide for the curve on its own is split: the field resampled n times
    // finer on its own bilinear surface (its vertices stay where they were), as far as the
    // vertex bound allows.
    const double allowed = std::sqrt(4 * settings.maxError / outer), perColumn = field.pitch * RadiansPerMm(map);
    if (!all && perColumn > allowed) {
      const int n = std::min(16, int(std::ceil(perColumn / allowed)));
      const uint64_t vertices = (uint64_t(field.columns - 1) * n + 1) * (uint64_t(field.rows - 1) * n + 1);
      // Counted in 64 bits, as the product can exceed an int. A field that would grow too large
      // stays as it is, and the larger sag shows up in the reported maxError.
      if (vertices <= kMaxReliefVertices) field = Finer(field, n);
    }
    // Must follow the split, which changes the pitch that the sag is worked out from.
    const int cut = all ? 1 : ColumnsWithinSag(map, field.pitch, outer, settings.maxError / 2);
    MesherSettings mesher{settings.meshThreads, cut, true, settings.pool, 64, false};
    SurfaceMesh surface = AdaptiveSurface(field, all ? 0 : settings.maxError / 2, &report, mesher);
    FloorSettings floor{shape.floor.value_or(0), shape.floorHole.value_or(0), all ? 0.01 : settings.maxError};
    r.solid = BuildCurvedSolid(field, std::move(surface), map, cut, floor);
    const double span = cut * field.pitch * RadiansPerMm(map);
    r.maxError = all ? 0 : report.maxError + outer * span * span / 8;
    if (shape.kind == ShapeKind::Arc && !shape.upright) RestOnBed(r.solid);
  }
  // Moved out last, because the meshing and the error above still read the field.
  if (keepField) r.field = std::move(field);
  // Measured after the solid has been stood up or laid on the bed, so the size is that of the
  // print.
  r.size = SolidExtent(r.solid);
  r.triangles = r.solid.triangles.size();
  return out;
}

// Sizes the picture before reading it where its extent is known, and otherwise reads once to learn
// its proportions. Progress stops at 0.5 on success; it is not reported as complete here.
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
      // A second read happens only if the size really differs; the relative tolerance keeps
      // rounding from causing one.
      if (std::abs(wanted - request.width) > 1e-9 * wanted) {
        request.width = wanted;
        read = ReadReliefSource(path, request);
      }
    }
  }
  if (!read.error.empty()) return Failed(read.error);
  BrightnessGrid alpha;
  if (shape.outline == OutlineShape::Alpha) {
    std::string error;
    // Asked for on the grid just read, which is what makes the size check in ShapeFromGrid pass.
    // It has to come before that grid is moved away.
    alpha = ReadOpacity(path, read.grid.columns, read.grid.rows, &error);
    if (!error.empty()) return Failed(error);
  }
  tell(0.3);
  ShapedRelief out = ShapeFromGrid(std::move(read.grid), settings, shape, keepField, std::move(alpha));
  tell(0.5);
  return out;
}

// Takes one mask entry per pixel, so the image must have a pixel for each vertex. An empty mask or
// another size leaves the image untouched.
void MaskCutAway(RgbImage& image, const std::vector<uint8_t>& cutAway) {
  constexpr uint8_t kBackground[3] = {32, 34, 40};
  if (cutAway.size() != size_t(image.width) * image.height) return;
  for (size_t k = 0; k < cutAway.size(); ++k)
    if (cutAway[k])
      for (int c = 0; c < 3; ++c) image.pixels[3 * k + c] = kBackground[c];
}

BrightnessGrid ReadOpacity(const std::string& path, int columns, int rows, std::string* error) {
  const std::string noAlpha = "--outline alpha needs a PNG with transparency; this picture has none";
  FileRead read = ReadFileWithin(path, 512u << 20);
  // The length is tested before the signature, which reads 8 bytes. An unreadable file, a short
  // one and another format all get the same message.
  if (read.status != FileReadStatus::Read || read.bytes.size() < 8 || png_sig_cmp(read.bytes.data(), 0, 8) != 0) {
    *error = noAlpha;
    return {};
  }
  png_image png;
  std::memset(&png, 0, sizeof png);
  // libpng's simplified API requires a zeroed structure with its version set before the first
  // call.
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, read.bytes.data(), read.bytes.size())) {
    *error = "cannot read the picture's transparency";
    return {};
  }
  // Tested while the format still describes the file; the next assignment replaces it with the
  // format wanted. Leaving before the read is finished means freeing libpng's state here.
  if (!(png.format & PNG_FORMAT_FLAG_ALPHA)) {  // an alpha channel, or a tRNS chunk
    png_image_free(&png);
    *error = noAlpha;
    return {};
  }
  png.format = PNG_FORMAT_GA;
  const size_t width = png.width, height = png.height;
  // Two bytes a pixel, grey then opacity, with rows packed without padding, which is what the row
  // stride of 0 below stands for.
  std::vector<uint8_t> pixels(2 * width * height);
  if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&png);
    *error = "cannot read the picture's transparency";
    return {};
  }
  // Each vertex the mean opacity of its bin of pixels, as the brightness is averaged.
  BrightnessGrid g;
  g.columns = columns;
  g.rows = rows;
  g.values.assign(size_t(columns) * rows, 0.0f);
  for (int r = 0; r < rows; ++r) {
    // Bins share the pixels without gaps: 1000 rows on 300 vertices give 0..3, 3..6, 6..10. A
    // picture with fewer pixels than vertices would give empty bins, so each has at least one: 2
    // rows on 5 vertices repeat rows.
    const size_t y0 = r * height / rows, y1 = std::max(y0 + 1, (r + 1) * height / rows);
    for (int c = 0; c < columns; ++c) {
      const size_t x0 = c * width / columns, x1 = std::max(x0 + 1, (c + 1) * width / columns);
      double sum = 0;
      for (size_t y = y0; y < y1; ++y)
        for (size_t x = x0; x < x1; ++x) sum += pixels[2 * (y * width + x) + 1];
      // Divided by the bin's pixel count and 255, so the result runs from 0 to 1.
      g.values[size_t(r) * columns + c] = float(sum / (255.0 * double((y1 - y0) * (x1 - x0))));
    }
  }
  return g;
}

}  // namespace relivox
