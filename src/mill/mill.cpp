/*
 * Turns a brightness grid into a milling job and returns it as G-code text or as a picture of the
 * simulated cut. MakeMill only reads the source and hands its grid to MillFromGrid, which maps it
 * to heights and a surface, refuses jobs that cannot fit or would take too long, and then plans
 * the optional roughing ahead of the finishing. The finishing moves are simulated for both kinds
 * of output, since the area out of reach is reported with either. Refusals come back as text in
 * the result's error.
 */
#include "mill/mill.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>

#include "mill/simulate.h"
#include "platform/files.h"
#include "relief/preview.h"

namespace relivox {

namespace {

// The arguments must match the pattern as for printf, so strings go in through c_str(). Text
// beyond 255 characters is cut off.
std::string Format(const char* pattern, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, pattern, values...);
  return text;
}

// Rounding to whole minutes comes before the split into hours, so 59.6 becomes "1 h 00 min" and
// never "60 min".
std::string Duration(double minutes) {
  const long total = std::lround(minutes);
  if (total < 60) return Format("%ld min", total);
  return Format("%ld h %02ld min", total / 60, total % 60);
}

const char* RasterName(Raster r) { return r == Raster::X ? "x" : r == Raster::Y ? "y" : "xy"; }

}  // namespace

bool IsGcodeName(const std::string& name) {
  const std::string e = LowerExtension(name);
  return e == ".nc" || e == ".ngc" || e == ".gcode" || e == ".tap";
}

bool IsMillPictureName(const std::string& name) { return LowerExtension(name) == ".png"; }

MillResult MakeMill(const std::string& input, const MillSettings& settings, bool picture) {
  BrightnessResult read = ReadReliefSource(input, settings.grid);
  if (!read.error.empty()) {
    MillResult r;
    r.error = read.error;
    return r;
  }
  return MillFromGrid(std::move(read.grid), settings, picture);
}

MillResult MillFromGrid(BrightnessGrid grid, const MillSettings& settings, bool picture) {
  MillResult r;
  // hardware_concurrency may return 0 when the count is unknown, so at least one thread is used.
  const int threads = settings.threads > 0 ? settings.threads : int(std::max(1u, std::thread::hardware_concurrency()));
  const Heightfield field = MapHeights(std::move(grid), settings.mapping);
  const double white = settings.mapping.base + settings.mapping.depth;
  const MillSurface surface = MakeMillSurface(field, white, settings.top);
  const double width = surface.Width(), height = surface.Height();
  const double largest = std::max(settings.finish.diameter, settings.rough ? settings.rough->diameter : 0.0);
  // The larger of the two cutters is held against the shorter side of the part, before any path is
  // computed.
  if (largest > std::min(width, height)) {
    r.error = Format("the %g mm tool is larger than the %.1f x %.1f mm part", largest, width, height);
    return r;
  }
  const double stepover = settings.stepover > 0 ? settings.stepover : settings.finish.diameter / 10;
  // A job whose cutter is tiny against its part, or whose grid is far finer than its cutter,
  // would run for hours: refused, with what makes it so.
  const double sweeps = settings.raster == Raster::XY ? 2 : 1;
  // A 100 x 100 mm part at pitch 0.2 with a 3 mm cutter and stepover 0.3 has about 334 lines of
  // 501 points, some 167,500 stations, each against (3 / 0.2 + 1)^2 = 256 cells: 4.3e7 in all, far
  // below the limit.
  const double stations = sweeps * (std::max(width, height) / stepover + 1) *
                          (std::max(width, height) / std::min({surface.pitch, stepover, settings.finish.diameter / 8}) + 1);
  const double cells = std::pow(settings.finish.diameter / surface.pitch + 1, 2);
  if (stations > 1e9 || stations * cells > 4e10) {
    r.error = Format("%.3g points on the paths, each against %.3g cells of the relief, is too much work; "
                     "use a larger --stepover or --pitch, or a smaller part",
                     stations, cells);
    return r;
  }

  GcodeJob job;
  job.dialect = settings.dialect;
  job.feeds = settings.feeds;
  job.safeZ = settings.safeZ;
  if (settings.centred) {
    // The origin is rounded to 0.001 mm as the path's coordinates are, so their differences stay
    // on that grid too.
    job.originX = OnGrid(width / 2);
    job.originY = OnGrid(height / 2);
  }
  int levels = 0;
  if (settings.rough) {
    RoughSettings rough{*settings.rough, settings.stepDown, settings.stockToLeave, settings.safeZ, threads};
    MillOperation op{"roughing", *settings.rough, RoughingPath(surface, rough)};
    double lowest = 0;
    for (const MillMove& m : op.moves) {
      // A level plunges once for each stretch and contour, so only a plunge deeper than all before
      // it counts: plunges at -1, -1, -2, -2, -3 make 3 levels.
      if (m.kind == MillMove::Kind::Plunge && m.z < lowest) {
        lowest = m.z;
        ++levels;
      }
    }
    job.operations.push_back(std::move(op));
  }
  FinishSettings finish{settings.finish, stepover, settings.raster, settings.tolerance, settings.safeZ, threads};
  job.operations.push_back({"finishing", settings.finish, FinishingPath(surface, finish)});

  // Only the finishing moves are replayed, from uncut stock at Z 0. back() relies on the finishing
  // operation having been added last.
  const std::vector<float> cut = SimulateCut(surface, settings.finish, job.operations.back().moves, 0, threads);
  // The ridges expected between raster lines, plus 0.05 mm, do not count as out of reach.
  const double unreachable = AreaLeft(surface, cut, 0.05 + NominalScallop(settings.finish, stepover));

  double minutes = 0, deepest = 0;
  size_t moves = 0;
  for (const MillOperation& op : job.operations) {
    minutes += MachiningMinutes(op.moves, settings.feeds, settings.safeZ);
    moves += op.moves.size();
    for (const MillMove& m : op.moves) deepest = std::min(deepest, m.z);
  }
  const double lowestRelief = *std::min_element(surface.z.begin(), surface.z.end());
  // Z is negative below the stock's top, so this is the deeper of the tool's lowest point and the
  // relief's, as a positive number: -4.2 and -5 give 5.
  const double depth = -std::min(deepest, lowestRelief);

  std::string passes;
  if (settings.rough)
    passes = Format("roughing %s in %d levels, ", CutterName(*settings.rough).c_str(), levels);
  passes += Format("finishing %s along %s", CutterName(settings.finish).c_str(), RasterName(settings.raster));
  r.what = Format("%.1f x %.1f x %.1f mm part, ", width, height, depth) + passes +
           Format(", %zu moves, %s", moves, Duration(minutes).c_str());
  if (unreachable > 0) r.what += Format(", %.1f mm^2 out of the tool's reach", unreachable);

  if (picture) {
    // The cut shaded as the print path's pictures are, back in the heightfield's row order.
    Heightfield shown = field;
    // Rows run the opposite way in the two grids: of 500 rows, the surface's row 0 goes to row
    // 499.
    for (int j = 0; j < surface.rows; ++j)
      for (int i = 0; i < surface.columns; ++i)
        shown.At(i, surface.rows - 1 - j) = cut[size_t(j) * surface.columns + i];
    ReliefMapping plain;
    r.bytes = EncodeRgbPng(ReliefPreview(shown, plain));
    if (r.bytes.empty()) r.error = "cannot make the picture";
    r.what = Format("%d x %d picture of the cut, ", surface.columns, surface.rows) + r.what;
    // A picture ends here, with no G-code written.
    return r;
  }

  job.header.push_back("relivox mill");
  job.header.push_back(Format("part: %.3f x %.3f mm, Z 0 at the stock's top down to %.3f, origin %s", width, height,
                              -depth, settings.centred ? "at its centre" : "at its lower left corner"));
  // The cutter's centre runs to the part's edges, so half its diameter hangs over each side: a 100
  // mm width with a 6 mm tool needs 106 mm.
  job.header.push_back(Format("stock: at least %.1f x %.1f x %.1f mm, the tools reach %g mm beyond each edge",
                              width + largest, height + largest, depth, largest / 2));
  int tool = 1;
  // Finishing is tool 2 after a roughing pass and tool 1 without one.
  if (settings.rough)
    job.header.push_back(Format("tool %d: %s roughing, step-down %g mm, stock to leave %g mm", tool++,
                                CutterName(*settings.rough).c_str(), settings.stepDown, settings.stockToLeave));
  // The stepover printed is the one used, so a setting of 0 shows as a tenth of the diameter.
  job.header.push_back(Format("tool %d: %s finishing, stepover %g mm, raster %s, tolerance %g mm", tool,
                              CutterName(settings.finish).c_str(), stepover, RasterName(settings.raster),
                              settings.tolerance));
  job.header.push_back(Format("estimated time: %s at feed %g, plunge %g, rapids %g mm/min", Duration(minutes).c_str(),
                              settings.feeds.feed, settings.feeds.plunge, settings.feeds.rapid));
  if (unreachable > 0) job.header.push_back(Format("out of the finishing tool's reach: %.1f mm^2", unreachable));
  r.bytes = WriteGcode(job);
  return r;
}

}  // namespace relivox
