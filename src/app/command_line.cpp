// Subcommands parsed with CLI11. Each reads its inputs, builds the model in a fresh store the
// way the modeller would, and writes through RunJobs, so that a failure writes nothing.
#include "app/command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string_view>

#include <unistd.h>

#include "app/batch.h"
#include "app/option_range.h"
#include "app/picture_options.h"
#include "import/decode_cost.h"
#include "app/mill_command.h"
#include "app/relief_job.h"
#include "colour/filaments.h"
#include "colour/slicer.h"
#include "app/studio_command.h"
#include "shape/shape.h"
#include "import/picture_file.h"
#include "model/model_file.h"
#include "platform/files.h"
#include "platform/work_pool.h"
#include "relief/solid_file.h"

#ifndef RELIVOX_VERSION
// The fallback for a build that defines no version of its own; both the quick --version answer and
// CLI11's version flag print it.
#define RELIVOX_VERSION "1.0"
#endif

namespace relivox {

namespace {

namespace fs = std::filesystem;

// The keys are the words --curve accepts and the values the names ConvertSettings::curve takes.
// The option is checked against these keys and its default, linear, is one of them, so Convert can
// look the word up with at() without a throw.
const std::map<std::string, std::string> kCurves = {
    {"linear", "Linear"}, {"spherical", "Spherical"}, {"quadratic", "Quadratic"}, {"sinus", "Sinus"}};
// One instance serves the subcommands from convert to relief: several of them bind the same field
// (out, pictures, quiet), which works because at most one subcommand is accepted in a run. A
// default set here therefore holds for each command that binds the field.
struct Options {
  // convert, import, export, render
  std::vector<std::string> pictures;
  // MODEL is not a required argument of export and render, so this name is what they read when
  // none is given.
  std::string model = kModelFileName;
  std::string out;
  std::string format;
  // 0 means that -j was not given, as the option's range starts at 1; the number of threads then
  // comes from RunThreads(1).
  int jobs = 0;
  // 0 means not given here too, since each range starts at 1. Convert applies resolution first and
  // then lets resX and resY replace their own direction.
  int resolution = 0, resX = 0, resY = 0;
  std::string curve = "linear";
  double strength = 1.0;
  OutputSettings output;
  PictureOptions picture;
  // relief
  PictureOptions reliefPicture{"top", "", "grey"};
  ReliefSettings relief;
  // Kept as optionals because their defaults depend on another option: only after parsing is it
  // known whether --lithophane was given, and Relief then fills the mapping's base and depth from
  // them.
  std::optional<double> reliefBase, reliefDepth;
  bool ascii = false, quiet = false, keepGoing = false;
  // relief in filaments
  struct {
    // Whether this is set, not what it holds, tells PaintProblem that a filament print was asked
    // for; without it the other filament options are refused.
    std::optional<std::string> list;
    std::optional<double> layerHeight, firstLayer;
    bool keepOrder = false;
  } paint;
  // relief: its shape
  ShapeSettings shape;
  // Words as typed, turned into enum values by FinishShapeOptions. An empty reliefSide leaves the
  // side that ShapeSettings starts with, and an empty fit means no cropping.
  std::string shapeName = "flat", reliefSide, fit, outline = "rect";
};

// Prints one line on stderr and does not end the run: the caller still has to return the status.
// The line passes through EscapeControls as a whole because it may quote file names and option
// text from the command line.
void Fail(const std::string& line) { std::fprintf(stderr, "relivox: %s\n", EscapeControls(line).c_str()); }

// The ranges of the solid's sizes, the same in every command that makes a solid.
constexpr double kMinWidthMm = 1, kMaxWidthMm = 2000, kMaxDepthMm = 100, kMinBaseMm = 0.1, kMaxBaseMm = 100;
// A budget for a job beside its picture: the store, the solid and an output file of the
// finest grid.
constexpr uint64_t kModelJobBytes = 16ull << 20;

// Extensions that name a file, not a folder, for the rule that several inputs need a folder.
constexpr const char* kFileExtensions[] = {".asc", ".dxf", ".stl", ".obj", ".png", ".dta", ".pcx", ".3mf",
                                           ".jpg", ".jpeg", ".gcode", ".nc"};

// The solid options of convert and export; the modeller's own defaults (depth 5, base 2).
void AddSolidOptions(CLI::App& c, Options& o) {
  // Both names belong to one option, so a lookup of --width also finds a --size that was typed;
  // OptionsFitModelFormat relies on this and names only --width.
  AddNumber(c, "--width,--size", o.output.solid.size, "STL/OBJ: the longer side in mm; --size is its old name",
            kMinWidthMm, kMaxWidthMm, "MM");
  AddNumber(c, "--depth", o.output.solid.depth, "STL/OBJ: mm from the lowest to the highest point", 0, kMaxDepthMm,
            "MM", "5, the modeller's; relief's is 3");
  AddNumber(c, "--base", o.output.solid.base, "STL/OBJ: mm of base under the lowest point", kMinBaseMm, kMaxBaseMm,
            "MM", "2, the modeller's; relief's is 1");
  AddNumber(c, "--max-error", o.output.maxError,
            "STL/OBJ: mm the surface may stray from the height of any grid vertex; 0 keeps every vertex", 0, 10, "MM");
}

void AddQuiet(CLI::App& c, Options& o) {
  c.add_flag("-q,--quiet", o.quiet, "print nothing on success (otherwise one \"wrote\" line per file)");
}
void AddKeepGoing(CLI::App& c, Options& o) {
  c.add_flag("--keep-going", o.keepGoing,
             "with several inputs: write every file that succeeds, one line per failure, status 1 if any failed "
             "(otherwise a failure writes nothing)");
}

// The first of `names` given on the command line, or empty.
std::string FirstGiven(const CLI::App& c, std::initializer_list<const char*> names) {
  // A name the command does not have gives a null option and is passed over, so a caller may ask
  // for options that only some commands register: render, for instance, has no --width. The order
  // of the names decides which one is reported when several were given.
  for (const char* name : names)
    if (const CLI::Option* option = c.get_option_no_throw(name); option && option->count() > 0) return name;
  return "";
}

// Refuses an option that does nothing with the others given: status 2, naming both.
bool NoEffect(const std::string& option, const std::string& with) {
  // The result is false in every case, so that a bool check can return the call directly;
  // functions that return a status write "return NoEffect(...), 2" instead.
  Fail(option + " has no effect with " + with);
  return false;
}

// The rules of the output name shared by every command with several inputs: several inputs
// need a folder, and a name with a file's extension is not taken for one unless it is one.
bool FolderNameProblem(const Options& o) {
  // The error code is there to keep is_directory from throwing; its value is not read, and a path
  // that cannot be examined counts as no folder.
  std::error_code ec;
  // An existing folder passes whatever it is called, even models.stl. Only a name that is not yet
  // a folder goes on to the extension test: with two inputs, out.stl is refused while out.v2 is
  // accepted and later made as a folder.
  if (o.pictures.size() < 2 || fs::is_directory(o.out, ec)) return false;
  const std::string extension = LowerExtension(o.out);
  for (const char* e : kFileExtensions)
    if (extension == e) {
      Fail(o.out + ": several inputs are written into a folder, and this is the name of a file (name a folder, "
                   "or make it first)");
      return true;
    }
  return false;
}

// Whether the output is a folder: several inputs, an existing folder or a name ending in '/'.
bool IsFolderOutput(const Options& o) {
  // The slash matters for a single input: "-o out/" writes into a folder out that may not exist
  // yet, whereas "-o out" is then a file name. The empty test must come before back(), which needs
  // at least one character.
  std::error_code ec;
  return o.pictures.size() > 1 || fs::is_directory(o.out, ec) || (!o.out.empty() && o.out.back() == '/');
}

// Has to run after parsing and before the jobs are set up, because output.render holds its
// defaults until here, and both the memory estimate and the rendering read it.
bool FinishOutputSettings(Options& o) {
  std::string problem = SolidSizeProblem(o.output.solid);
  if (!problem.empty()) {
    Fail(problem);
    return false;
  }
  o.output.render = PictureSettings(o.picture);
  return true;
}

// convert and export: the options that only one kind of output takes.
bool OptionsFitModelFormat(const CLI::App& c, OutputFormat format, const std::string& out) {
  // `out` is used only in the messages: it is the output's name for a single file and the words
  // "--format EXT" for a folder. Solid options and picture options are tested separately, so an
  // .asc output refuses both kinds.
  const bool solid = format == OutputFormat::Stl || format == OutputFormat::Obj;
  if (std::string name = FirstGiven(c, {"--width", "--depth", "--base", "--max-error"}); !name.empty() && !solid)
    return NoEffect(name, out + " (only a .stl or .obj is a solid)");
  if (std::string name = PictureOptionGiven(c); !name.empty() && format != OutputFormat::Png)
    return NoEffect(name, out + " (only a .png is a picture)");
  return true;
}

// The format of a single output file, or a reason.
std::optional<OutputFormat> ModelFormatOf(const std::string& out) {
  // FormatOfName does know .pcx, since import needs it, but it is no model format and ModelBytes
  // does not make it, so here it is refused like an unknown extension.
  auto format = FormatOfName(out);
  if (!format || *format == OutputFormat::Pcx) {
    std::string extension = fs::path(out).extension().string();
    Fail(out + ": unknown extension " + (extension.empty() ? "(none)" : extension) +
         " (use .asc, .dxf, .stl, .obj, .png or .dta)");
    return std::nullopt;
  }
  return format;
}

// Goes by the name alone and counts every extension but these two as a photograph, which is enough
// for its one use, the closing note of Convert.
bool IsPhotograph(const std::string& path) {
  const std::string extension = LowerExtension(path);
  return extension != ".pcx" && extension != ".dta";
}

// Every check of the options and names comes before RunJobs, so a refused command has written
// nothing. Status 2 means the options do not make sense together; status 1 means that the files
// named stand in each other's way.
int Convert(CLI::App& c, Options& o) {
  if (!FinishOutputSettings(o)) return 2;
  // Only all three together are refused. With just one of --res-x and --res-y, --resolution still
  // sets the other direction.
  if (c.count("--resolution") > 0 && c.count("--res-x") > 0 && c.count("--res-y") > 0)
    return NoEffect("--resolution", "--res-x and --res-y"), 2;
  if (FolderNameProblem(o)) return 2;
  ConvertSettings settings;
  // The general value goes first so that the specific ones can replace it: --resolution 50 --res-x
  // 80 gives 80 across and 50 down, and --res-x 80 alone gives 80 x 100.
  if (o.resolution) settings.resX = settings.resY = o.resolution;
  if (o.resX) settings.resX = o.resX;
  if (o.resY) settings.resY = o.resY;
  settings.curve = kCurves.at(o.curve);
  settings.strength = o.strength;

  std::error_code ec;
  const bool folder = IsFolderOutput(o);
  std::vector<Job> jobs;
  OutputFormat format{};
  BatchOptions batch;
  batch.keepGoing = o.keepGoing;
  if (folder) {
    // FormatOfName wants a file name, so the format word is made the extension of a dummy one;
    // with no --format the folder gets .stl files.
    auto named = FormatOfName("x." + (o.format.empty() ? std::string("stl") : o.format));
    if (!named || *named == OutputFormat::Pcx) {
      Fail("unknown format " + o.format + " (use asc, dxf, stl, obj, png or dta)");
      return 2;
    }
    format = *named;
    if (!OptionsFitModelFormat(c, format, "--format " + std::string(ExtensionOf(format)))) return 2;
    std::map<std::string, std::string> seen;
    for (const std::string& picture : o.pictures) {
      // The extension is appended to the stem, not put in place of what follows its last dot, so a
      // dot inside the name survives: in/a.b.png written as stl into out becomes out/a.b.stl.
      const std::string output = (fs::path(o.out) / fs::path(picture).stem()).string() + "." + ExtensionOf(format);
      // Inputs from different folders can end in one output: a/cat.png and b/cat.jpg both give
      // out/cat.stl. emplace keeps the first entry, so the message can name the picture that
      // already has that output, and the run stops before any job starts.
      auto [at, fresh] = seen.emplace(output, picture);
      if (!fresh) {
        Fail(picture + ": would write " + output + " as " + at->second + " does");
        return 1;
      }
      jobs.push_back({picture, output});
    }
    // An existing folder leaves batch.folder empty, so that RunJobs does not count it among the
    // folders it made and may remove after a failure.
    if (!fs::is_directory(o.out, ec)) {
      if (fs::exists(o.out, ec)) {
        Fail(o.out + ": is a file; with several pictures the output is a folder");
        return 1;
      }
      batch.folder = o.out;  // made, synced into its parent and removed on failure by RunJobs
    }
  } else {
    auto named = ModelFormatOf(o.out);
    if (!named) return 2;
    format = *named;
    // Refused, not ignored: for a single file the extension has already decided the format, and a
    // --format that disagreed with it would go unnoticed.
    if (!o.format.empty()) return NoEffect("--format", "the single output " + o.out + " (its extension names the format)"), 2;
    if (!OptionsFitModelFormat(c, format, o.out)) return 2;
    // There is exactly one picture on this path: the argument is required, and more than one would
    // have made the output a folder.
    jobs.push_back({o.pictures[0], o.out});
  }

  const int threads = o.jobs > 0 ? o.jobs : RunThreads(1);
  // Only a PNG needs the renderer's buffers, so the other formats add nothing to the estimate.
  const uint64_t outputBytes = format == OutputFormat::Png ? RenderMemoryBytes(o.output.render) : 0;
  // The fixed 16 MiB alone limits a batch: the budget of 1 GiB holds at most 64 such jobs at once,
  // even with -j 1024, and fewer once the pictures are counted. The lambda captures locals by
  // reference, which holds because RunJobs returns the final status before this function ends.
  batch.memory = [&](const Job& job) { return PictureFileMemory(job.input) + kModelJobBytes + outputBytes; };
  const int status = RunJobs(
      jobs, threads, [&](const Job& job) { return ConvertPictureJob(job, format, settings, o.output); }, o.quiet,
      batch);
  // The note comes only after full success, and once for the run however many photographs there
  // were. It goes through Fail to reach stderr, but the status stays 0.
  const bool solid = format == OutputFormat::Stl || format == OutputFormat::Obj;
  if (status == 0 && solid && !o.quiet &&
      std::any_of(o.pictures.begin(), o.pictures.end(), [](const std::string& p) { return IsPhotograph(p); }))
    Fail("note: convert makes the modeller's square 101 x 101 grid of a 320 x 200 picture; relivox relief keeps "
         "the photograph's shape and brightness");
  return status;
}

// Comparing the optional directly with Pcx covers both cases: an unknown extension gives an empty
// optional, which is unequal to any format and is refused as well.
int Import(Options& o) {
  auto format = FormatOfName(o.out);
  if (format != OutputFormat::Pcx) {
    Fail(o.out + ": the picture for the browser must be named *.pcx");
    return 2;
  }
  // The lambda reports an unreadable photo by filling `error` alone; JobResult starts with status
  // 1, so that is what the run returns.
  return RunJobs({{o.pictures[0], o.out}}, 1, [](const Job& job) {
    JobResult r;
    PhotoResult picture = LoadPictureFile(job.input);
    if (!picture.ok) {
      r.error = picture.error;
      return r;
    }
    std::vector<uint8_t> pcx = EncodeGreyPcx(picture.picture);
    r.bytes.assign(pcx.begin(), pcx.end());
    r.what = "320 x 200 grey picture";
    return r;
  }, o.quiet);
}

// export and render: a saved model in one of the model formats.
int ExportModel(CLI::App& c, Options& o, bool pictureOnly) {
  // Render uses this function with pictureOnly set, which narrows the output to .png and lets a
  // solid file stand as the input. From the choice of format on, both commands take the same path.
  if (!FinishOutputSettings(o)) return 2;
  if (pictureOnly && FormatOfName(o.out) != OutputFormat::Png) {
    Fail(o.out + ": render writes a .png picture");
    return 2;
  }
  // A solid file (STL, OBJ, 3MF) is drawn from its triangles; anything else is a model file.
  if (pictureOnly && IsSolidFileName(o.model))
    return RunJobs({{o.model, o.out}}, 1, [&](const Job& job) { return RenderSolidJob(job, o.output.render); }, o.quiet);
  // For render this is sure to be Png by now. The options check still runs for both commands; the
  // solid options that render does not register are passed over by FirstGiven.
  auto format = ModelFormatOf(o.out);
  if (!format) return 2;
  if (!OptionsFitModelFormat(c, *format, o.out)) return 2;
  return RunJobs({{o.model, o.out}}, 1, [&](const Job& job) {
    // The store is made inside the job, so it starts fresh and nothing of the model outlives the
    // job except the bytes in the result.
    JobResult r;
    Store s = MakeStore();
    // Each failing status returns before the commit and the export, so a store that was not loaded
    // is never written out; the error text becomes the cause in the job's line on stderr.
    switch (LoadModelFile(s, job.input)) {
      case ModelFileStatus::Missing: r.error = "no such file"; return r;
      case ModelFileStatus::Unusable: r.error = "not a model file the modeller can read"; return r;
      case ModelFileStatus::TooLarge: r.error = "far larger than any model file, not read"; return r;
      case ModelFileStatus::Loaded: break;
    }
    // As the Save dialog does: the exporters read the committed model.
    CommitBase(s);
    // The output's stem stands in for the name typed in the Save dialog: out/cat.asc names the
    // scene's object cat.
    r.bytes = ModelBytes(s, *format, fs::path(job.output).stem().string(), o.output, &r.what);
    // Empty bytes are taken as failure here. Without this test an empty file would be written and
    // the run would report success.
    if (r.bytes.empty()) r.error = "cannot make the picture";
    return r;
  }, o.quiet);
}

// relief's shape options: the shape, its curve and its size.
const std::map<std::string, ShapeKind> kShapes = {
    {"flat", ShapeKind::Flat}, {"arc", ShapeKind::Arc}, {"cylinder", ShapeKind::Cylinder}};
// The keys of this map and its two neighbours are both the words the options accept and the lookup
// for the enum. A new shape, outline or side needs its entry here and its word in the help text of
// AddShapeOptions, which is written out separately.
const std::map<std::string, OutlineShape> kOutlines = {{"rect", OutlineShape::Rect},
                                                       {"oval", OutlineShape::Oval},
                                                       {"heart", OutlineShape::Heart},
                                                       {"alpha", OutlineShape::Alpha}};
const std::map<std::string, ReliefSide> kReliefSides = {{"outside", ReliefSide::Outside}, {"inside", ReliefSide::Inside}};

// Numbers and flags are bound straight to the ShapeSettings, while the words go to strings in
// Options first and wait for FinishShapeOptions to translate them.
void AddShapeOptions(CLI::App& c, Options& o) {
  ShapeSettings& s = o.shape;
  // HelpText already lists the accepted words, so the description of the validator is blanked here
  // and for the other word options; the check itself still applies.
  c.add_option("--shape", o.shapeName,
               HelpText("a flat plate, an arc bent round a vertical axis, or a cylinder wrapped all round",
                        "flat, arc, cylinder", "flat"))
      ->type_name("SHAPE")
      ->check(CLI::IsMember(kShapes).description(""));
  c.add_option("--relief-side", o.reliefSide,
               HelpText("arc, cylinder: the face that carries the relief", "outside, inside", "outside"))
      ->type_name("SIDE")
      ->check(CLI::IsMember(kReliefSides).description(""));
  AddNumber(c, "--angle", s.angle, "arc: degrees it turns", 10, 350, "DEG", "120");
  AddNumber(c, "--diameter", s.diameter, "arc, cylinder: mm across the smooth back face", 5, 2000, "MM",
            "a cylinder's width / pi");
  AddNumber(c, "--rim", s.rim, "cylinder: mm of solid band at the top and bottom", 0, 100, "MM", "--border");
  AddNumber(c, "--floor", s.floor, "cylinder: mm thick floor closing its bottom", 0.2, 50, "MM", "none");
  AddNumber(c, "--floor-hole", s.floorHole,
            "cylinder: mm across a round hole in the floor, at least 2 mm narrower than the inside", 1, 2000, "MM",
            "none");
  c.add_flag("--upright", s.upright, "flat, arc: stand the picture on its bottom edge, facing -y, for printing");
  AddNumber(c, "--height", s.height, "the picture's vertical side in mm, instead of --width", 1, 2000, "MM", "none");
  c.add_option("--fit", o.fit, HelpText("crop the picture's middle to fill W x H mm exactly", "each 1 to 2000", "none"))
      ->type_name("WxH");
  c.add_flag("--mirror", s.mirror, "mirror the picture left to right (a relief seen from behind)");
  c.add_option("--outline", o.outline,
               HelpText("flat, arc: the rectangle, the largest oval or heart inside it, or a PNG's opaque part",
                        "rect, oval, heart, alpha", "rect"))
      ->type_name("OUTLINE")
      ->check(CLI::IsMember(kOutlines).description(""));
  AddNumber(c, "--hole", s.hole, "flat, arc: mm across a hanging hole in the frame's top band; --border 2 mm wider", 1,
            100, "MM", "none");
}

// "WxH" in mm, each side a plain decimal number.
bool ParseFit(const std::string& text, std::array<double, 2>& sides) {
  // Splits at the first x of either case, so 60x40 gives 60 and 40. Only the form is checked here,
  // not the range. When the second side fails the first may already be stored, so `sides` counts
  // only after a true result.
  const size_t x = text.find_first_of("xX");
  return x != std::string::npos && ReadPlainDecimal(text.substr(0, x), sides[0]) &&
         ReadPlainDecimal(text.substr(x + 1), sides[1]);
}

// Completes the shape settings from the parsed words, then checks them against the width and the
// border. It must run before anything reads o.shape: until then the kind and the outline are not
// the ones asked for.
bool FinishShapeOptions(Options& o, const CLI::App& relief) {
  ShapeSettings& s = o.shape;
  s.kind = kShapes.at(o.shapeName);
  s.outline = kOutlines.at(o.outline);
  if (!o.reliefSide.empty()) s.side = kReliefSides.at(o.reliefSide);
  // The width has a default value, so the number cannot show whether the user chose it; only the
  // option's count can.
  s.widthGiven = relief.get_option("--width")->count() > 0;
  if (!o.fit.empty()) {
    std::array<double, 2> sides{};
    if (!ParseFit(o.fit, sides)) {
      Fail("bad --fit " + o.fit + " (WxH in mm, each 1..2000)");
      return false;
    }
    s.fit = sides;
  }
  // Comes last because it judges the finished settings. The border is final after parsing, unlike
  // base and depth, which Relief sets later, so this check must not come to depend on those two.
  if (std::string problem = ShapeProblem(s, o.relief.grid.width, o.relief.mapping.border); !problem.empty()) {
    Fail(problem);
    return false;
  }
  return true;
}

// relief: the options that only some outputs or other options give an effect.
bool ReliefOptionsFit(const CLI::App& c, const Options& o, ReliefFormat format, const std::string& out) {
  // count() throws for a name the command does not have, so each option named here must stay
  // registered on relief. A --border of 0 counts as no border, because the value is tested and not
  // the option.
  const ReliefMapping& m = o.relief.mapping;
  if (o.ascii && format != ReliefFormat::AsciiStl) return NoEffect("--ascii", out + " (only a .stl is written as text)");
  if (c.count("--transmission") && !m.lithophane) return NoEffect("--transmission", "no --lithophane");
  if (c.count("--border-height") && !(m.border > 0)) return NoEffect("--border-height", "no --border");
  // The two branches mirror each other: a .png comes straight from the grid and has no use for the
  // mesh's tolerance, while a solid has no use for the picture options.
  if (format == ReliefFormat::Png) {
    if (c.count("--max-error")) return NoEffect("--max-error", out + " (a .png is made from the grid, not the mesh)");
  } else if (std::string name = PictureOptionGiven(c); !name.empty()) {
    return NoEffect(name, out + " (only a .png is a picture)");
  }
  return true;
}

// --- relief --filaments: a colour print by filament swaps ---------------------------------

void AddPaintOptions(CLI::App& relief, Options& o) {
  relief.add_option("--filaments", o.paint.list,
                    "print in 2..8 filaments, NAME=#RRGGBB/TD,... (TD: mm that pass a tenth of the light, "
                    "0.05..50) or @FILE with one a line; chooses their order, the swap layers and the heights");
  AddNumber(relief, "--layer-height", o.paint.layerHeight, "with --filaments: mm a layer", 0.01, 1, "MM", "0.08");
  AddNumber(relief, "--first-layer", o.paint.firstLayer, "with --filaments: mm of the first layer", 0.01, 2, "MM",
            "0.16");
  relief.add_flag("--keep-order", o.paint.keepOrder, "with --filaments: every filament, in the order given");
}

// Why the filament options cannot be used (status 2), or empty; fills `paint`.
std::string PaintProblem(const CLI::App& c, const Options& o, PaintSettings& paint) {
  // Without --filaments this only refuses the options that depend on it, and `paint` keeps no
  // filaments; Relief later tells a filament print from a grey one by that list being empty.
  if (!o.paint.list) {
    const std::string given = FirstGiven(c, {"--layer-height", "--first-layer", "--keep-order"});
    return given.empty() ? "" : given + " has no effect with no --filaments";
  }
  // The fit chooses every height: the brightness curve has nothing to shape.
  if (const std::string given = FirstGiven(c, {"--invert", "--gamma", "--level"}); !given.empty())
    return given + " has no effect with --filaments (the fit chooses the heights)";
  if (o.reliefPicture.view == "perspective")
    return "--view perspective: the predicted look of a filament print is drawn from above only (use --view top)";
  FilamentList list = ParseFilaments(*o.paint.list);
  if (!list.error.empty()) return list.error;
  paint.filaments = std::move(list.filaments);
  // A value that was not given keeps what PaintSettings starts with, so the default is not
  // repeated here.
  paint.layers.layerHeight = o.paint.layerHeight.value_or(paint.layers.layerHeight);
  paint.layers.firstLayer = o.paint.firstLayer.value_or(paint.layers.firstLayer);
  paint.keepOrder = o.paint.keepOrder;
  // Reads the mapping's base and depth, so Relief must have filled those in before it calls this
  // function.
  return PaintSettingsProblem(paint, o.relief.mapping);
}

// The jobs of a filament print: an STL or OBJ gets its swap list beside it, made by a job of
// its own that takes the list from the solid's job.
int RunPaint(Options& o, const std::vector<Job>& solids, ReliefFormat format, const PaintSettings& paint,
             BatchOptions& batch, int threads, bool bar, ReliefPictureSize size) {
  // A .3mf or .png gets no swap list beside it; the batch then holds just the solids' jobs.
  const bool lists = format == ReliefFormat::Stl || format == ReliefFormat::AsciiStl || format == ReliefFormat::Obj;
  std::vector<Job> jobs;
  std::map<std::string, std::string> listOf;  // a swap list's output, its solid's
  for (const Job& job : solids) {
    jobs.push_back(job);
    if (!lists) continue;
    // The list's job goes directly after its solid's. Jobs start in order, so even with a single
    // thread the solid comes first; the other way round, the list's job would ask for a list that
    // no job had yet made.
    jobs.push_back({job.input, SwapListNameFor(job.output)});
    listOf[jobs.back().output] = job.output;
  }
  // Shared by all the jobs of the run: PaintJob gets a pointer to it and the list jobs receive
  // from it. It has to outlive RunJobs, hence a local of this function and not of the lambda.
  SwapListHandover handover;
  // The colour grid (12 bytes a vertex) and the fit's layers beside what a grey relief takes.
  batch.memory = [&](const Job& job) {
    // A list's job costs nothing of its own, so memory never holds it back. For a solid the grey
    // estimate grows by an eighth: 800 MiB becomes 900 MiB.
    return listOf.count(job.output) ? 0 : ReliefJobMemory(job.input, o.relief, format, size) * 9 / 8;
  };
  // The map tells the two kinds of job apart by their output name. `bar` was decided from the
  // number of solids alone, so it is turned off when a list makes the batch two jobs.
  return RunJobs(jobs, threads, [&](const Job& job) {
    if (auto it = listOf.find(job.output); it != listOf.end()) return handover.Receive(it->second).get();
    return PaintJob(job, format, o.relief, paint, bar && !lists, &handover, size);
  }, o.quiet, batch);
}

// The order of the checks matters: the shape is completed first because IsPlainFlat reads it, then
// base and depth are set because the relief and filament checks read those, and only then are the
// output names worked out.
int Relief(CLI::App& c, Options& o) {
  if (!FinishShapeOptions(o, c)) return 2;
  if (o.paint.list && !IsPlainFlat(o.shape)) {
    Fail("the shape options have no effect with --filaments (a filament print is a flat plate)");
    return 2;
  }
  ReliefMapping& m = o.relief.mapping;
  // A lithophane is 0.8 mm at its thinnest and 3 mm at its thickest unless told otherwise.
  m.base = o.reliefBase.value_or(m.lithophane ? 0.8 : 1.0);
  // Base and depth fall back separately: a lithophane is 0.8 + 2.2 = 3 mm at its thickest, but
  // with --depth 3 alone it keeps the base of 0.8 and reaches 3.8 mm.
  m.depth = o.reliefDepth.value_or(m.lithophane ? 2.2 : 3.0);
  if (std::string problem = ReliefSettingsProblem(o.relief); !problem.empty()) {
    Fail(problem);
    return 2;
  }
  PaintSettings paint;
  if (std::string problem = PaintProblem(c, o, paint); !problem.empty()) {
    Fail(problem);
    return 2;
  }
  if (FolderNameProblem(o)) return 2;
  std::error_code ec;
  const bool folder = IsFolderOutput(o);
  std::vector<Job> jobs;
  ReliefFormat format{};
  BatchOptions batch;
  batch.keepGoing = o.keepGoing;
  if (folder) {
    const std::string extension = o.format.empty() ? "stl" : o.format;
    auto named = ReliefFormatOfName("x." + extension, o.ascii);
    if (!named) {
      Fail("unknown format " + o.format + " (use stl, obj, 3mf or png)");
      return 2;
    }
    format = *named;
    if (!ReliefOptionsFit(c, o, format, "--format " + extension)) return 2;
    std::map<std::string, std::string> seen;
    for (const std::string& input : o.pictures) {
      // The extension is the format word as it was typed, or stl, so the file's name and the name
      // the format was recognised from end alike.
      const std::string output = (fs::path(o.out) / fs::path(input).stem()).string() + "." + extension;
      // As in Convert, two inputs with the same stem would share one output; the second is refused
      // before any work starts.
      auto [at, fresh] = seen.emplace(output, input);
      if (!fresh) {
        Fail(input + ": would write " + output + " as " + at->second + " does");
        return 1;
      }
      jobs.push_back({input, output});
    }
    // Only a folder that does not exist yet is handed to the batch, which makes it and removes it
    // again on failure; one that was there before is left alone.
    if (!fs::is_directory(o.out, ec)) {
      if (fs::exists(o.out, ec)) {
        Fail(o.out + ": is a file; with several inputs the output is a folder");
        return 1;
      }
      batch.folder = o.out;
    }
  } else {
    auto named = ReliefFormatOfName(o.out, o.ascii);
    if (!named) {
      const std::string extension = fs::path(o.out).extension().string();
      Fail(o.out + ": unknown extension " + (extension.empty() ? "(none)" : extension) +
           " (use .stl, .obj, .3mf or .png)");
      return 2;
    }
    format = *named;
    if (!o.format.empty()) return NoEffect("--format", "the single output " + o.out + " (its extension names the format)"), 2;
    if (!ReliefOptionsFit(c, o, format, o.out)) return 2;
    jobs.push_back({o.pictures[0], o.out});
  }
  // One pool of threads for the run: the jobs at once and the meshers' tiles share it.
  const int atOnce = o.jobs > 0 ? o.jobs : RunThreads(1);
  // The count is capped by the number of jobs, so that a large -j does not make threads with
  // nothing to do: -j 8 with 3 inputs on 4 cores asks for RunThreads(3) and gets 4 threads, not 8.
  WorkPool pool(RunThreads(std::min<int>(atOnce, static_cast<int>(jobs.size()))));
  // The pool is a local of this function, and both o.relief and the batch point to it; those
  // pointers are good only until Relief returns, so no job may outlive RunJobs.
  o.relief.pool = &pool;
  o.relief.meshThreads = pool.Threads();
  batch.pool = &pool;
  // The single job draws its own bar only when stderr (descriptor 2) is a terminal; with several
  // jobs their bars would overwrite one another.
  const bool bar = jobs.size() == 1 && ::isatty(2);
  ReliefPictureSize size;
  // Without --image-size the width and height stay as ReliefPictureSize starts them, which leaves
  // the choice of size to the job.
  if (c.count("--image-size") > 0) ReadImageSize(o.reliefPicture.size, size.width, size.height);
  size.perspective = o.reliefPicture.view == "perspective";
  if (!paint.filaments.empty()) return RunPaint(o, jobs, format, paint, batch, atOnce, bar, size);
  batch.memory = [&](const Job& job) { return ReliefJobMemory(job.input, o.relief, format, size); };
  return RunJobs(jobs, atOnce, [&](const Job& job) { return ReliefJob(job, format, o.relief, o.shape, bar, size); },
                 o.quiet,
                 batch);
}

// The edit distance of two words, a swap of two neighbours counting as one edit.
size_t EditDistance(const std::string& a, const std::string& b) {
  // d[i][j] is the cost of turning the first i letters of a into the first j letters of b. The
  // table has one extra row and column for the empty beginnings, whose cost is simply the number
  // of letters to remove or add.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i)
    for (size_t j = 1; j <= b.size(); ++j) {
      // The three choices are dropping a letter, adding one, and replacing one; the comparison
      // adds 0 when the letters are equal and 1 when they differ.
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
      // Letters i-1 and i of a are the same two in b the other way round, so both are settled for
      // one edit: epxort is 1 away from export, where two replacements would cost 2. The bounds on
      // i and j keep the indices i - 2 and j - 2 valid.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

}  // namespace

// Returns the closest name, or an empty string when none is close enough or the list is empty. On
// a tie the earlier name wins, since only a strictly smaller distance replaces it.
std::string NearestName(const std::string& word, const std::vector<std::string>& names) {
  std::string best;
  size_t bestDistance = 0;
  for (const std::string& name : names) {
    const size_t distance = EditDistance(word, name);
    if (best.empty() || distance < bestDistance) {
      best = name;
      bestDistance = distance;
    }
  }
  // Close enough to be a slip: a third of the word's letters at most.
  const size_t letters = word.size() - std::min(word.find_first_not_of('-'), word.size());
  // At least one edit is allowed, so that words of one to five letters can still get a suggestion.
  return !best.empty() && bestDistance <= std::max<size_t>(1, letters / 3) ? best : "";
}

namespace {

// A subcommand or an option that no command has, found before CLI11 parses (which would
// otherwise report a missing -o first): one line with the nearest name, status 2.
std::optional<int> UnknownName(int argc, char** argv, CLI::App& app) {
  // The empty filter makes CLI11 return every registered subcommand; the call without an argument
  // would return only those parsed, and nothing is parsed yet.
  std::vector<std::string> commands;
  for (const CLI::App* sub : app.get_subcommands({})) commands.push_back(sub->get_name());
  // Null until the subcommand's word is met. Before that, options are compared with those of the
  // program and any other word must be a command; afterwards only long options are compared, with
  // those of that command.
  CLI::App* command = nullptr;
  for (int k = 1; k < argc; ++k) {
    const std::string word = argv[k];
    // After a bare -- the words are arguments even when they start with a dash, so the rest is
    // left to CLI11.
    if (word == "--") return std::nullopt;
    if (!command) {
      if (word.empty() || word[0] == '-') {
        // The modeller's own options take a value after them.
        const std::string name = word.substr(0, word.find('='));
        // Steps over the value, or the script in "--replay script.txt" would be reported as an
        // unknown command. The form --replay=script.txt holds its value in the same word, does not
        // match here and skips nothing.
        if ((word == "--replay" || word == "--replay-log" || word == "--record") && k + 1 < argc) ++k;
        // Short options and a missing long name are left to the parser; only a word with -- and at
        // least one letter goes on to be compared.
        if (name.size() < 3 || name.compare(0, 2, "--") != 0) continue;
        std::vector<std::string> names;
        for (const CLI::Option* option : app.get_options())
          for (const std::string& lname : option->get_lnames()) names.push_back("--" + lname);
        if (std::find(names.begin(), names.end(), name) != names.end()) continue;
        const std::string near = NearestName(name, names);
        Fail("unknown option " + name + (near.empty() ? "" : "; did you mean " + near + "?") + " (see relivox --help)");
        return 2;
      }
      if (std::find(commands.begin(), commands.end(), word) == commands.end()) {
        const std::string near = NearestName(word, commands);
        Fail("unknown command " + word + (near.empty() ? "" : "; did you mean " + near + "?") + " (see relivox --help)");
        return 2;
      }
      command = app.get_subcommand(word);
      continue;
    }
    // Inputs, short options and values with a single dash, such as the -5 in "--strength -5", are
    // passed over; CLI11 judges those.
    if (word.size() < 3 || word.compare(0, 2, "--") != 0) continue;
    // The value is cut off before the comparison: --width=80 is looked up as --width.
    const std::string name = word.substr(0, word.find('='));
    std::vector<std::string> names;
    // get_lnames gives the names without their dashes, so they are put back for the comparison and
    // the suggestion. Each alias is in the list, so --size is known wherever --width is registered
    // with it.
    for (const CLI::Option* option : command->get_options())
      for (const std::string& lname : option->get_lnames()) names.push_back("--" + lname);
    if (std::find(names.begin(), names.end(), name) != names.end()) continue;
    const std::string near = NearestName(name, names);
    Fail("unknown option " + name + " of " + command->get_name() + (near.empty() ? "" : "; did you mean " + near + "?") +
         " (see relivox " + command->get_name() + " --help)");
    return 2;
  }
  return std::nullopt;
}

}  // namespace

// A number is the exit status of a finished command; nothing means that no subcommand was given
// and the modeller is to open with what the parser put into `session`.
std::optional<int> RunCommandLine(int argc, char** argv, SessionOptions& session) {
  // Answered before the parser is built, which costs more than the rest of such a run.
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::printf("relivox %s\n", RELIVOX_VERSION);
    return 0;
  }
  CLI::App app{"relivox turns a photograph into a 3D relief model. Without a subcommand it opens the modeller's window."};
  app.set_version_flag("--version", std::string("relivox ") + RELIVOX_VERSION);
  auto* replay = app.add_option("--replay", session.replay, "run the modeller headless with its input from SCRIPT")
                     ->type_name("SCRIPT");
  app.add_option("--replay-log", session.replayLog, "with --replay: log beeps and pointer changes to FILE")
      ->type_name("FILE")
      ->needs(replay);
  app.add_option("--record", session.record, "write the session's input to FILE as a replay script")
      ->type_name("FILE");
  // No subcommand is allowed, as that opens the modeller, but never two, which the shared Options
  // depend on.
  app.require_subcommand(0, 1);

  // CLI11 keeps references to these fields and fills them during parse, so this object must stay
  // in scope until the chosen command has run.
  Options o;
  const std::string cores = "the number of cores";
  CLI::App* convert = app.add_subcommand("convert", "convert pictures into models as the browser's pick does");
  convert->add_option("PICTURE", o.pictures, "PCX, PNG, JPEG, TIFF, WebP or HEIC pictures")->required();
  convert->add_option("-o,--output", o.out,
                      HelpText("a .asc, .dxf, .stl, .obj, .png or .dta file; a folder for several pictures", "", ""))
      ->type_name("OUT")
      ->required();
  convert->add_option("--format", o.format,
                      HelpText("the format written into a folder OUT", "asc, dxf, stl, obj, png, dta", "stl"))
      ->type_name("FORMAT");
  AddNumber(*convert, "-j,--jobs", o.jobs, "pictures converted at once", 1, 1024, "N", cores);
  AddNumber(*convert, "--resolution", o.resolution, "grid resolution in both directions", 1, 100, "N", "100");
  AddNumber(*convert, "--res-x", o.resX, "resolution across the picture", 1, 100, "N", "--resolution");
  AddNumber(*convert, "--res-y", o.resY, "resolution down the picture", 1, 100, "N", "--resolution");
  convert->add_option("--curve", o.curve,
                      HelpText("the conversion's curve", "linear, spherical, quadratic, sinus", o.curve))
      ->type_name("CURVE")
      ->check(CLI::IsMember(kCurves).description(""));
  AddNumber(*convert, "--strength", o.strength, "strength of the conversion", -1000, 1000);
  AddSolidOptions(*convert, o);
  AddPictureOptions(*convert, o.picture);
  AddKeepGoing(*convert, o);
  AddQuiet(*convert, o);

  CLI::App* import = app.add_subcommand("import", "turn a photograph into a 320 x 200 grey PCX that the browser lists");
  import->add_option("PHOTO", o.pictures, "a PNG, JPEG, TIFF, WebP, HEIC or PCX picture")->required()->expected(1);
  import->add_option("-o,--output", o.out, "NAME.pcx")->type_name("OUT")->required();
  AddQuiet(*import, o);

  CLI::App* exportModel = app.add_subcommand("export", "write a saved model in another format");
  exportModel->add_option("MODEL", o.model, HelpText("the model file, or a solid (.stl, .obj, .3mf)", "", o.model));
  exportModel->add_option("-o,--output", o.out, "a .asc, .dxf, .stl, .obj, .png or .dta file")
      ->type_name("OUT")
      ->required();
  AddSolidOptions(*exportModel, o);
  AddPictureOptions(*exportModel, o.picture);
  AddQuiet(*exportModel, o);

  CLI::App* render = app.add_subcommand("render", "a shaded picture of a saved model");
  render->add_option("MODEL", o.model, HelpText("the model file", "", o.model));
  render->add_option("-o,--output", o.out, "OUT.png")->type_name("OUT")->required();
  // On this command --size is another name for --image-size, whereas on convert and export it is
  // the old name of --width, the solid's size in mm.
  AddPictureOptions(*render, o.picture, "", "--image-size,--size");
  AddQuiet(*render, o);

  CLI::App* relief = app.add_subcommand("relief", "turn pictures or a model.dta into printable solids (STL, OBJ, 3MF)");
  ReliefMapping& m = o.relief.mapping;
  relief->add_option("INPUT", o.pictures, "PNG or TIFF (8 or 16 bits; a float TIFF as heights), JPEG, WebP, HEIC, PCX pictures, or a model.dta")->required();
  relief->add_option("-o,--output", o.out,
                     "a .stl, .obj or .3mf solid, or a .png picture of it seen from above; a folder for several inputs")
      ->type_name("OUT")
      ->required();
  relief->add_option("--format", o.format, HelpText("the format written into a folder OUT", "stl, obj, 3mf, png", "stl"))
      ->type_name("FORMAT");
  AddNumber(*relief, "-j,--jobs", o.jobs, "inputs made at once", 1, 1024, "N", cores);
  AddNumber(*relief, "--width", o.relief.grid.width, "the picture's longer side in mm", kMinWidthMm, kMaxWidthMm, "MM");
  AddNumber(*relief, "--pitch", o.relief.grid.pitch, "mm between grid vertices, 0.01 or more; 0 for a vertex on every pixel",
            0, 100, "MM");
  AddNumber(*relief, "--depth", o.reliefDepth, "mm of white above black", 0, kMaxDepthMm, "MM", "3; lithophane 2.2");
  AddNumber(*relief, "--base", o.reliefBase, "mm of solid under black", kMinBaseMm, kMaxBaseMm, "MM",
            "1; lithophane 0.8, its thinnest");
  relief->add_flag("--invert", m.invert, "darker is higher (a lithophane: lighter is thicker)");
  AddNumber(*relief, "--gamma", m.gamma, "height follows brightness^G", 0.1, 10, "G");
  relief->add_flag("--level", m.level, "stretch the picture's darkest..brightest to black..white first");
  AddNumber(*relief, "--smooth", m.smooth, "sigma in mm of a Gaussian blur before meshing", 0, 50, "MM");
  relief->add_flag("--lithophane", m.lithophane, "darker is thicker, following the light that passes");
  AddNumber(*relief, "--transmission", m.transmission, "lithophane: % of light that 1 mm lets through", 1, 99, "PCT");
  AddNumber(*relief, "--border", m.border, "mm of flat frame around the picture", 0, 500, "MM");
  AddNumber(*relief, "--border-height", m.borderHeight, "mm from the bottom to the frame's top", 0.1, 200, "MM",
            "base + depth");
  AddNumber(*relief, "--max-error", o.relief.maxError,
            "mm the surface may stray from the height of any grid vertex; 0 keeps every vertex", 0, 10, "MM");
  relief->add_flag("--ascii", o.ascii, "ASCII STL instead of binary");
  AddPaintOptions(*relief, o);
  AddPictureOptions(*relief, o.reliefPicture, "PNG: ", "--image-size", false,
                    "a pixel a vertex from above, 800x600 in perspective");
  AddKeepGoing(*relief, o);
  AddShapeOptions(*relief, o);
  AddQuiet(*relief, o);

  // These two commands keep options of their own instead of sharing Options, but are bound by
  // reference in the same way and must likewise live past the parse.
  MillOptions millOptions;
  CLI::App* mill = AddMillCommand(app, millOptions);
  StudioOptions studioOptions;
  CLI::App* studio = AddStudioCommand(app, studioOptions);

  // Has to come after the last command is registered, because it compares with what the parser
  // knows: a command added below this line would be reported as unknown.
  if (auto status = UnknownName(argc, argv, app)) return status;
  try {
    // The help and version requests are exceptions derived from ParseError, so their handlers must
    // stand before the general one; after it, --help would be reported as an error with status 2.
    // For them app.exit prints the text and returns 0.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    Fail(std::string(e.what()) + " (see relivox --help)");
    return 2;
  }

  // At most one of these is parsed, so the order of the tests does not matter.
  if (convert->parsed()) return Convert(*convert, o);
  if (import->parsed()) return Import(o);
  if (exportModel->parsed()) return ExportModel(*exportModel, o, false);
  if (render->parsed()) return ExportModel(*render, o, true);
  if (relief->parsed()) return Relief(*relief, o);
  if (mill->parsed()) return RunMill(millOptions);
  if (studio->parsed()) return RunStudio(studioOptions);
  return std::nullopt;
}

}  // namespace relivox
