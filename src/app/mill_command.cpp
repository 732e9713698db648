/*
 * Binds the options of one subcommand to the fields of a single MillOptions, then turns those
 * fields into the settings MakeMill works from. Numbers and flags land directly in the nested
 * MillSettings, while cutters and named choices stay text until RunMill converts them.
 * AddMillCommand has to run before the command line is parsed and RunMill after it, on the same
 * object. RunMill returns 2 for each refusal it makes itself, before a job is started; otherwise
 * the status is the one RunJobs gives.
 */
#include "app/mill_command.h"

#include <cstdio>
#include <map>

#include "app/batch.h"
#include "app/option_range.h"
#include "relief/relief.h"

namespace relivox {

namespace {

// The keys of these three maps serve twice: the parser accepts only them, and RunMill looks the
// chosen one up. A default in MillOptions must be a key too, since the lookup throws on any other
// text.
const std::map<std::string, Dialect> kDialects = {{"grbl", Dialect::Grbl}, {"linuxcnc", Dialect::LinuxCnc}};
const std::map<std::string, bool> kOrigins = {{"lower-left", false}, {"centre", true}, {"center", true}};
const std::map<std::string, Raster> kRasters = {{"x", Raster::X}, {"y", Raster::Y}, {"xy", Raster::XY}};

void Refuse(const std::string& line) { std::fprintf(stderr, "relivox: %s\n", line.c_str()); }

}  // namespace

// The parser keeps references into `o`, so `o` must stay alive and in place until parsing is over.
// The help texts copy the defaults from `o` now, so those must be set before this call.
CLI::App* AddMillCommand(CLI::App& app, MillOptions& o) {
  MillSettings& s = o.settings;
  ReliefMapping& m = s.mapping;
  CLI::App* c = app.add_subcommand("mill", "G-code that roughs and finishes a picture's relief, never cutting below it");
  c->add_option("INPUT", o.input, "a PNG (8 or 16 bits), JPEG or PCX picture, or a model.dta")->required();
  c->add_option("-o,--output", o.out, "a .nc, .ngc, .gcode or .tap file, or a .png picture of the cut")
      ->type_name("OUT")
      ->required();
  // The relief as `relief` maps it.
  AddNumber(*c, "--width", s.grid.width, "the picture's longer side in mm", 1, 2000, "MM");
  // One closed range cannot say "0, or 0.01 and up", so the check here lets 0.005 through.
  AddNumber(*c, "--pitch", s.grid.pitch, "mm between grid vertices, 0.01 or more; 0 for a vertex on every pixel", 0, 100,
            "MM");
  // The variable is an optional, from which AddNumber takes no default text; the "3" must be kept
  // equal to the fallback in RunMill.
  AddNumber(*c, "--depth", o.depth, "mm of white above black", 0, 100, "MM", "3");
  c->add_flag("--invert", m.invert, "darker is higher");
  AddNumber(*c, "--gamma", m.gamma, "height follows brightness^G", 0.1, 10, "G");
  c->add_flag("--level", m.level, "stretch the picture's darkest..brightest to black..white first");
  AddNumber(*c, "--smooth", m.smooth, "sigma in mm of a Gaussian blur of the heights", 0, 50, "MM");
  // Where the part lies in the stock.
  AddNumber(*c, "--top", s.top, "mm from the stock's top (Z 0) down to the relief's white", 0, 1000, "MM");
  c->add_option("--origin", o.origin,
                HelpText("X 0 Y 0 at the part's lower left corner or its centre", "lower-left, centre", o.origin))
      ->type_name("WHERE")
      ->check(CLI::IsMember(kOrigins));
  // Finishing.
  c->add_option("--tool", o.tool,
                HelpText("the finishing cutter, diameter in mm, angle in degrees", "ball:D, flat:D, vee:D:ANGLE", o.tool))
      ->type_name("TOOL");
  // The default hangs on the cutter, which is unknown while options are declared, so it is given
  // in words: 0.3 mm for ball:3.
  AddNumber(*c, "--stepover", s.stepover, "mm between finishing lines", 0.001, 100, "MM", "a tenth of D");
  c->add_option("--raster", o.raster,
                HelpText("finishing lines along x, y, or both, one pass across the other", "x, y, xy", o.raster))
      ->type_name("AXES")
      ->check(CLI::IsMember(kRasters));
  AddNumber(*c, "--tolerance", s.tolerance, "mm a merged move may pass above the points it drops", 0.0005, 1, "MM");
  // Roughing.
  c->add_option("--rough", o.rough, "rough first with a flat end mill, level by level")->type_name("flat:D");
  AddNumber(*c, "--step-down", s.stepDown, "roughing: mm between levels", 0.01, 100, "MM");
  AddNumber(*c, "--stock-to-leave", s.stockToLeave, "roughing: mm left above the relief", 0, 100, "MM");
  // The machine.
  AddNumber(*c, "--feed", s.feeds.feed, "mm/min along the cut", 1, 100000, "MM/MIN");
  AddNumber(*c, "--plunge", s.feeds.plunge, "mm/min into the stock", 1, 100000, "MM/MIN");
  AddNumber(*c, "--rapid", s.feeds.rapid, "mm/min of rapid moves, for the time estimate", 1, 100000, "MM/MIN");
  AddNumber(*c, "--spindle", s.feeds.spindle, "spindle speed", 0, 200000, "RPM");
  AddNumber(*c, "--safe-z", s.safeZ, "mm above the stock for rapid moves", 0.1, 1000, "MM");
  c->add_option("--dialect", o.dialect,
                HelpText("grbl: a pause between tools and M2; linuxcnc: T M6 between tools and M30", "grbl, linuxcnc",
                         o.dialect))
      ->type_name("NAME")
      ->check(CLI::IsMember(kDialects));
  c->add_flag("-q,--quiet", o.quiet, "print nothing on success");
  return c;
}

int RunMill(MillOptions& o) {
  MillSettings& s = o.settings;
  // Must come before the mapping is copied below, or the check would see a depth other than the
  // one milled.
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
    // A well-formed cutter of another shape, such as ball:6, is refused here as well.
    if (!rough || rough->shape != CutterShape::Flat) {
      Refuse("bad roughing tool " + o.rough + " (flat:D, D 0.01..100 mm)");
      return 2;
    }
    s.rough = *rough;
  }
  // These lookups cannot miss after a parse, which admits only the maps' keys; "centre" and
  // "center" both give true.
  s.dialect = kDialects.at(o.dialect);
  s.centred = kOrigins.at(o.origin);
  s.raster = kRasters.at(o.raster);
  // The output's extension alone chooses between a picture and G-code, and an unknown one is
  // refused before any milling.
  const bool picture = IsMillPictureName(o.out);
  if (!picture && !IsGcodeName(o.out)) {
    Refuse(o.out + ": unknown extension (use .nc, .ngc, .gcode, .tap or .png)");
    return 2;
  }
  // The lambda holds `s` and `picture` by reference, so it must not be kept beyond this call.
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
