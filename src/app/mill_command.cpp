#include "app/mill_command.h"

#include <cstdio>
#include <map>

#include "app/batch.h"
#include "app/option_range.h"
#include "relief/relief.h"

namespace relivox {

namespace {

const std::map<std::string, Dialect> kDialects = {{"grbl", Dialect::Grbl}, {"linuxcnc", Dialect::LinuxCnc}};
const std::map<std::string, bool> kOrigins = {{"lower-left", false}, {"centre", true}, {"center", true}};
const std::map<std::string, Raster> kRasters = {{"x", Raster::X}, {"y", Raster::Y}, {"xy", Raster::XY}};

void Refuse(const std::string& line) { std::fprintf(stderr, "relivox: %s\n", line.c_str()); }

}  // namespace

CLI::App* AddMillCommand(CLI::App& app, MillOptions& o) {
  MillSettings& s = o.settings;
  ReliefMapping& m = s.mapping;
  CLI::App* c = app.add_subcommand("mill", "G-code that roughs and finishes a picture's relief, never cutting below it");
  c->add_option("INPUT", o.input, "a PNG (8 or 16 bits), JPEG or PCX picture, or a model.dta")->required();
  c->add_option("-o,--output", o.out, "OUT: a .nc, .ngc, .gcode or .tap file, or a .png picture of the cut")
      ->required();
  // The relief as `relief` maps it.
  c->add_option("--width", s.grid.width, "the picture's longer side in mm, 1..2000")->capture_default_str();
  c->add_option("--pitch", s.grid.pitch, "mm between grid vertices, 0.01..100, or 0 for a vertex on every pixel")
      ->capture_default_str();
  c->add_option("--depth", o.depth, "mm of white above black, 0..100; default 3");
  c->add_flag("--invert", m.invert, "darker is higher");
  c->add_option("--gamma", m.gamma, "height follows brightness^G, 0.1..10")->capture_default_str();
  c->add_flag("--level", m.level, "stretch the picture's darkest..brightest to black..white first");
  c->add_option("--smooth", m.smooth, "sigma in mm of a Gaussian blur of the heights, 0..50")->capture_default_str();
  // Where the part lies in the stock.
  c->add_option("--top", s.top, "mm from the stock's top (Z 0) down to the relief's white, 0..1000")
      ->capture_default_str()
      ->check(FiniteRange(0, 1000));
  c->add_option("--origin", o.origin, "X 0 Y 0 at the part's lower-left corner or its centre")
      ->capture_default_str()
      ->check(CLI::IsMember(kOrigins));
  // Finishing.
  c->add_option("--tool", o.tool, "the finishing cutter: ball:D, flat:D or vee:D:ANGLE (mm, degrees)")
      ->capture_default_str();
  c->add_option("--stepover", s.stepover, "mm between finishing lines, 0.001..100; default a tenth of D")
      ->check(FiniteRange(0.001, 100));
  c->add_option("--raster", o.raster, "finishing lines along x, y, or xy for a second pass across")
      ->capture_default_str()
      ->check(CLI::IsMember(kRasters));
  c->add_option("--tolerance", s.tolerance, "mm a merged move may pass above the points it drops, 0.0005..1")
      ->capture_default_str()
      ->check(FiniteRange(0.0005, 1));
  // Roughing.
  c->add_option("--rough", o.rough, "rough first with flat:D, level by level");
  c->add_option("--step-down", s.stepDown, "roughing: mm between levels, 0.01..100")
      ->capture_default_str()
      ->check(FiniteRange(0.01, 100));
  c->add_option("--stock-to-leave", s.stockToLeave, "roughing: mm left above the relief, 0..100")
      ->capture_default_str()
      ->check(FiniteRange(0, 100));
  // The machine.
  c->add_option("--feed", s.feeds.feed, "mm/min along the cut, 1..100000")->capture_default_str()->check(FiniteRange(1, 100000));
  c->add_option("--plunge", s.feeds.plunge, "mm/min into the stock, 1..100000")->capture_default_str()->check(FiniteRange(1, 100000));
  c->add_option("--rapid", s.feeds.rapid, "mm/min of rapid moves, for the time estimate, 1..100000")
      ->capture_default_str()
      ->check(FiniteRange(1, 100000));
  c->add_option("--spindle", s.feeds.spindle, "spindle rpm, 0..200000")->capture_default_str()->check(FiniteRange(0, 200000));
  c->add_option("--safe-z", s.safeZ, "mm above the stock for rapid moves, 0.1..1000")
      ->capture_default_str()
      ->check(FiniteRange(0.1, 1000));
  c->add_option("--dialect", o.dialect, "grbl (a pause between tools, M2) or linuxcnc (T M6 between tools, M30)")
      ->capture_default_str()
      ->check(CLI::IsMember(kDialects));
  c->add_flag("-q,--quiet", o.quiet, "print nothing on success");
  return c;
}

int RunMill(MillOptions& o) {
  MillSettings& s = o.settings;
  s.mapping.depth = o.depth.value_or(3.0);
  ReliefSettings relief;
  relief.grid = s.grid;
  relief.mapping = s.mapping;
  if (std::string problem = ReliefSettingsProblem(relief); !problem.empty()) {
    Refuse(problem);
    return 2;
  }
  auto finish = ParseCutter(o.tool);
  if (!finish) {
    Refuse("bad tool " + o.tool + " (ball:D, flat:D or vee:D:ANGLE; D 0.01..100 mm, ANGLE 1..179 degrees)");
    return 2;
  }
  s.finish = *finish;
  if (!o.rough.empty()) {
    auto rough = ParseCutter(o.rough);
    if (!rough || rough->shape != CutterShape::Flat) {
      Refuse("bad roughing tool " + o.rough + " (flat:D, D 0.01..100 mm)");
      return 2;
    }
    s.rough = *rough;
  }
  s.dialect = kDialects.at(o.dialect);
  s.centred = kOrigins.at(o.origin);
  s.raster = kRasters.at(o.raster);
  const bool picture = IsMillPictureName(o.out);
  if (!picture && !IsGcodeName(o.out)) {
    Refuse(o.out + ": unknown extension (use .nc, .ngc, .gcode, .tap or .png)");
    return 2;
  }
  return RunJobs({{o.input, o.out}}, 1, [&](const Job& job) {
    MillResult made = MakeMill(job.input, s, picture);
    JobResult r;
    r.bytes = std::move(made.bytes);
    r.what = std::move(made.what);
    r.error = std::move(made.error);
    return r;
  }, o.quiet);
}

}  // namespace relivox
