// Subcommands parsed with CLI11. Each reads its inputs, builds the model in a fresh store the
// way the modeller would, and writes through RunJobs, so that a failure writes nothing.
#include "app/command_line.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string_view>
#include <thread>

#include <unistd.h>

#include "app/batch.h"
#include "app/option_range.h"
#include "import/decode_cost.h"
#include "app/relief_job.h"
#include "shape/shape.h"
#include "import/picture_file.h"
#include "model/model_file.h"
#include "platform/files.h"

#ifndef RELIVOX_VERSION
#define RELIVOX_VERSION "1.0"
#endif

namespace relivox {

namespace {

namespace fs = std::filesystem;

const std::map<std::string, std::string> kCurves = {
    {"linear", "Linear"}, {"spherical", "Spherical"}, {"quadratic", "Quadratic"}, {"sinus", "Sinus"}};
const std::map<std::string, RenderView> kViews = {{"top", RenderView::Top}, {"perspective", RenderView::Perspective}};
const std::map<std::string, bool> kColours = {{"grey", false}, {"gray", false}, {"height", true}};

struct Options {
  // convert, import, export, render
  std::vector<std::string> pictures;
  std::string model = kModelFileName;
  std::string out;
  std::string format;
  int jobs = 0;
  int resolution = 0, resX = 0, resY = 0;
  std::string curve = "linear";
  double strength = 1.0;
  OutputSettings output;
  std::string view = "perspective", imageSize = "800x600", colours = "grey";
  // relief
  ReliefSettings relief;
  std::optional<double> reliefBase, reliefDepth;
  bool ascii = false, quiet = false;
  // relief: its shape
  ShapeSettings shape;
  std::string shapeName = "flat", reliefSide, fit, outline = "rect";
};

void Fail(const std::string& line) { std::fprintf(stderr, "relivox: %s\n", line.c_str()); }

// "WxH" with both sides 1..4096, in plain digits.
bool ParseImageSize(const std::string& text, int& width, int& height) {
  const size_t x = text.find_first_of("xX");
  auto side = [](const std::string& digits, int& value) {
    if (digits.empty() || digits.size() > 4 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    value = std::stoi(digits);
    return value >= 1 && value <= 4096;
  };
  int w = 0, h = 0;
  if (x == std::string::npos || !side(text.substr(0, x), w) || !side(text.substr(x + 1), h)) return false;
  width = w;
  height = h;
  return true;
}

// Solids between a grain and a wall: the longest side a printer or a scene would take, and
// lengths small enough that float coordinates keep their steps apart.
constexpr double kMinSolidMm = 0.1, kMaxSolidMm = 10000;
// A budget for a job beside its picture: the store, the solid and an output file of the
// finest grid.
constexpr uint64_t kModelJobBytes = 16ull << 20;

// The model-format options shared by convert and export, and the picture ones of render.
void AddSolidOptions(CLI::App& c, Options& o) {
  c.add_option("--size", o.output.solid.size, "STL/OBJ: the longer side in mm")
      ->capture_default_str()
      ->check(FiniteRange(kMinSolidMm, kMaxSolidMm));
  c.add_option("--depth", o.output.solid.depth, "STL/OBJ: the relief's height range in mm")
      ->capture_default_str()
      ->check(FiniteRange(0, kMaxSolidMm));
  c.add_option("--base", o.output.solid.base, "STL/OBJ: the base below the lowest point in mm")
      ->capture_default_str()
      ->check(FiniteRange(kMinSolidMm, kMaxSolidMm));
  c.add_option("--max-error", o.output.maxError,
               "STL/OBJ: mm the surface may stray from the height of any grid vertex, 0..10; 0 keeps every vertex")
      ->capture_default_str()
      ->check(FiniteRange(0, 10));
}
void AddPictureOptions(CLI::App& c, Options& o, const char* sizeName, const char* sizeHelp) {
  c.add_option("--view", o.view, "PNG: top or perspective")->capture_default_str()->check(CLI::IsMember(kViews));
  c.add_option(sizeName, o.imageSize, sizeHelp)->capture_default_str()->type_name("WxH");
  c.add_option("--colours,--colors", o.colours, "PNG: grey, or height for the modeller's height colours")
      ->capture_default_str()
      ->check(CLI::IsMember(kColours));
}

void AddQuiet(CLI::App& c, Options& o) {
  c.add_flag("-q,--quiet", o.quiet, "print nothing on success (otherwise one \"wrote\" line per file)");
}

bool FinishOutputSettings(Options& o) {
  std::string problem = SolidSizeProblem(o.output.solid);
  if (!problem.empty()) {
    Fail(problem);
    return false;
  }
  if (!ParseImageSize(o.imageSize, o.output.render.width, o.output.render.height)) {
    Fail("bad picture size " + o.imageSize + " (WxH, each 1..4096)");
    return false;
  }
  o.output.render.view = kViews.at(o.view);
  o.output.render.heightColours = kColours.at(o.colours);
  return true;
}

// The format of a single output file, or a reason.
std::optional<OutputFormat> ModelFormatOf(const std::string& out) {
  auto format = FormatOfName(out);
  if (!format || *format == OutputFormat::Pcx) {
    std::string extension = fs::path(out).extension().string();
    Fail(out + ": unknown extension " + (extension.empty() ? "(none)" : extension) +
         " (use .asc, .dxf, .stl, .obj, .png or .dta)");
    return std::nullopt;
  }
  return format;
}

int Convert(Options& o) {
  if (!FinishOutputSettings(o)) return 2;
  ConvertSettings settings;
  if (o.resolution) settings.resX = settings.resY = o.resolution;
  if (o.resX) settings.resX = o.resX;
  if (o.resY) settings.resY = o.resY;
  settings.curve = kCurves.at(o.curve);
  settings.strength = o.strength;

  std::error_code ec;
  const bool folder = o.pictures.size() > 1 || fs::is_directory(o.out, ec) ||
                      (!o.out.empty() && (o.out.back() == '/'));
  std::vector<Job> jobs;
  OutputFormat format{};
  BatchOptions batch;
  if (folder) {
    auto named = FormatOfName("x." + (o.format.empty() ? std::string("stl") : o.format));
    if (!named || *named == OutputFormat::Pcx) {
      Fail("unknown format " + o.format + " (use asc, dxf, stl, obj, png or dta)");
      return 2;
    }
    format = *named;
    std::map<std::string, std::string> seen;
    for (const std::string& picture : o.pictures) {
      const std::string output = (fs::path(o.out) / fs::path(picture).stem()).string() + "." + ExtensionOf(format);
      auto [at, fresh] = seen.emplace(output, picture);
      if (!fresh) {
        Fail(picture + ": would write " + output + " as " + at->second + " does");
        return 1;
      }
      jobs.push_back({picture, output});
    }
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
    if (!o.format.empty() && FormatOfName("x." + o.format) != format) {
      Fail(o.out + ": the extension does not match --format " + o.format);
      return 2;
    }
    jobs.push_back({o.pictures[0], o.out});
  }

  const int threads = o.jobs > 0 ? o.jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const uint64_t outputBytes = format == OutputFormat::Png ? RenderMemoryBytes(o.output.render) : 0;
  batch.memory = [&](const Job& job) { return PictureFileMemory(job.input) + kModelJobBytes + outputBytes; };
  return RunJobs(
      jobs, threads, [&](const Job& job) { return ConvertPictureJob(job, format, settings, o.output); }, o.quiet,
      batch);
}

int Import(Options& o) {
  auto format = FormatOfName(o.out);
  if (format != OutputFormat::Pcx) {
    Fail(o.out + ": the picture for the browser must be named *.pcx");
    return 2;
  }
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
int ExportModel(Options& o, bool pictureOnly) {
  if (!FinishOutputSettings(o)) return 2;
  if (pictureOnly && FormatOfName(o.out) != OutputFormat::Png) {
    Fail(o.out + ": render writes a .png picture");
    return 2;
  }
  auto format = ModelFormatOf(o.out);
  if (!format) return 2;
  return RunJobs({{o.model, o.out}}, 1, [&](const Job& job) {
    JobResult r;
    Store s = MakeStore();
    switch (LoadModelFile(s, job.input)) {
      case ModelFileStatus::Missing: r.error = "no such file"; return r;
      case ModelFileStatus::Unusable: r.error = "not a model file the modeller can read"; return r;
      case ModelFileStatus::TooLarge: r.error = "far larger than any model file, not read"; return r;
      case ModelFileStatus::Loaded: break;
    }
    // As the Save dialog does: the exporters read the committed model.
    CommitBase(s);
    r.bytes = ModelBytes(s, *format, fs::path(job.output).stem().string(), o.output, &r.what);
    if (r.bytes.empty()) r.error = "cannot make the picture";
    return r;
  }, o.quiet);
}

// relief's shape options: the shape, its curve and its size.
const std::map<std::string, ShapeKind> kShapes = {
    {"flat", ShapeKind::Flat}, {"arc", ShapeKind::Arc}, {"cylinder", ShapeKind::Cylinder}};
const std::map<std::string, OutlineShape> kOutlines = {{"rect", OutlineShape::Rect},
                                                       {"oval", OutlineShape::Oval},
                                                       {"heart", OutlineShape::Heart},
                                                       {"alpha", OutlineShape::Alpha}};
const std::map<std::string, ReliefSide> kReliefSides = {{"outside", ReliefSide::Outside}, {"inside", ReliefSide::Inside}};

void AddShapeOptions(CLI::App& c, Options& o) {
  ShapeSettings& s = o.shape;
  c.add_option("--shape", o.shapeName, "flat, arc (bent round a vertical axis) or cylinder (wrapped all round)")
      ->capture_default_str()
      ->check(CLI::IsMember(kShapes));
  c.add_option("--relief-side", o.reliefSide, "arc, cylinder: the face that carries the relief, outside or inside; default outside")
      ->check(CLI::IsMember(kReliefSides));
  c.add_option("--angle", s.angle, "arc: degrees it turns, 10..350; default 120");
  c.add_option("--diameter", s.diameter,
               "arc, cylinder: mm across the smooth back face, 5..2000; a cylinder's default: its width / pi");
  c.add_option("--rim", s.rim, "cylinder: mm of solid band at the top and bottom, 0..100; default --border");
  c.add_option("--floor", s.floor, "cylinder: mm thick floor closing its bottom, 0.2..50; default none");
  c.add_option("--floor-hole", s.floorHole, "cylinder: mm across a round hole in the floor, 1..(diameter - 2)");
  c.add_flag("--upright", s.upright, "flat, arc: stand the picture on its bottom edge, facing -y, for printing");
  c.add_option("--height", s.height, "the picture's vertical side in mm, 1..2000, instead of --width");
  c.add_option("--fit", o.fit, "crop the picture's middle to fill W x H mm exactly, each 1..2000")->type_name("WxH");
  c.add_flag("--mirror", s.mirror, "mirror the picture left to right (a relief seen from behind)");
  c.add_option("--outline", o.outline,
               "flat, arc: rect, oval or heart (the largest inside the picture), or alpha (a PNG's opaque part)")
      ->capture_default_str()
      ->check(CLI::IsMember(kOutlines));
  c.add_option("--hole", s.hole, "flat, arc: mm across a hanging hole in the frame's top band, 1..100; needs --border of it + 2");
}

// "WxH" in mm, each side a plain positive number.
bool ParseFit(const std::string& text, std::array<double, 2>& sides) {
  const size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return false;
  for (int k = 0; k < 2; ++k) {
    const std::string part = k == 0 ? text.substr(0, x) : text.substr(x + 1);
    if (part.empty() || part.find_first_not_of("0123456789.") != std::string::npos) return false;
    char* end = nullptr;
    sides[k] = std::strtod(part.c_str(), &end);
    if (end != part.c_str() + part.size()) return false;
  }
  return true;
}

bool FinishShapeOptions(Options& o, const CLI::App& relief) {
  ShapeSettings& s = o.shape;
  s.kind = kShapes.at(o.shapeName);
  s.outline = kOutlines.at(o.outline);
  if (!o.reliefSide.empty()) s.side = kReliefSides.at(o.reliefSide);
  s.widthGiven = relief.get_option("--width")->count() > 0;
  if (!o.fit.empty()) {
    std::array<double, 2> sides{};
    if (!ParseFit(o.fit, sides)) {
      Fail("bad --fit " + o.fit + " (WxH in mm, each 1..2000)");
      return false;
    }
    s.fit = sides;
  }
  if (std::string problem = ShapeProblem(s, o.relief.grid.width, o.relief.mapping.border); !problem.empty()) {
    Fail(problem);
    return false;
  }
  return true;
}

int Relief(Options& o, const CLI::App& app) {
  if (!FinishShapeOptions(o, app)) return 2;
  ReliefMapping& m = o.relief.mapping;
  // A lithophane is 0.8 mm at its thinnest and 3 mm at its thickest unless told otherwise.
  m.base = o.reliefBase.value_or(m.lithophane ? 0.8 : 1.0);
  m.depth = o.reliefDepth.value_or(m.lithophane ? 2.2 : 3.0);
  if (std::string problem = ReliefSettingsProblem(o.relief); !problem.empty()) {
    Fail(problem);
    return 2;
  }
  std::error_code ec;
  const bool folder = o.pictures.size() > 1 || fs::is_directory(o.out, ec) || (!o.out.empty() && o.out.back() == '/');
  std::vector<Job> jobs;
  ReliefFormat format{};
  BatchOptions batch;
  if (folder) {
    const std::string extension = o.format.empty() ? "stl" : o.format;
    auto named = ReliefFormatOfName("x." + extension, o.ascii);
    if (!named) {
      Fail("unknown format " + o.format + " (use stl, obj, 3mf or png)");
      return 2;
    }
    format = *named;
    std::map<std::string, std::string> seen;
    for (const std::string& input : o.pictures) {
      const std::string output = (fs::path(o.out) / fs::path(input).stem()).string() + "." + extension;
      auto [at, fresh] = seen.emplace(output, input);
      if (!fresh) {
        Fail(input + ": would write " + output + " as " + at->second + " does");
        return 1;
      }
      jobs.push_back({input, output});
    }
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
    if (!o.format.empty() && ReliefFormatOfName("x." + o.format, o.ascii) != format) {
      Fail(o.out + ": the extension does not match --format " + o.format);
      return 2;
    }
    jobs.push_back({o.pictures[0], o.out});
  }
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const int threads = o.jobs > 0 ? o.jobs : cores;
  // Files made side by side share the cores between their meshers.
  o.relief.meshThreads = std::max(1, cores / std::max(1, std::min(threads, static_cast<int>(jobs.size()))));
  const bool bar = jobs.size() == 1 && ::isatty(2);
  batch.memory = [&](const Job& job) { return ReliefMemoryBytes(job.input, o.relief); };
  return RunJobs(jobs, threads, [&](const Job& job) { return ReliefJob(job, format, o.relief, o.shape, bar); }, o.quiet,
                 batch);
}

}  // namespace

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
  app.require_subcommand(0, 1);

  Options o;
  CLI::App* convert = app.add_subcommand("convert", "convert pictures into models as the browser's pick does");
  convert->add_option("PICTURE", o.pictures, "PCX, PNG or JPEG pictures")->required();
  convert->add_option("-o,--output", o.out, "OUT: a .asc, .dxf, .stl, .obj, .png or .dta file; a folder for several pictures")
      ->required();
  convert->add_option("--format", o.format, "the format written into a folder OUT (asc, dxf, stl, obj, png, dta); default stl");
  convert->add_option("-j,--jobs", o.jobs, "pictures converted at once; default the number of cores")
      ->check(CLI::Range(1, 1024));
  convert->add_option("--resolution", o.resolution, "grid resolution in both directions, 1..100; default 100")
      ->check(CLI::Range(1, 100));
  convert->add_option("--res-x", o.resX, "resolution across the picture, 1..100")->check(CLI::Range(1, 100));
  convert->add_option("--res-y", o.resY, "resolution down the picture, 1..100")->check(CLI::Range(1, 100));
  convert->add_option("--curve", o.curve, "linear, spherical, quadratic or sinus")
      ->capture_default_str()
      ->check(CLI::IsMember(kCurves));
  convert->add_option("--strength", o.strength, "strength of the conversion")
      ->capture_default_str()
      ->check(FiniteRange(-1000, 1000));
  AddSolidOptions(*convert, o);
  AddPictureOptions(*convert, o, "--image-size", "PNG: the picture's size, WxH, each side 1..4096");
  AddQuiet(*convert, o);

  CLI::App* import = app.add_subcommand("import", "turn a photograph into a 320 x 200 grey PCX that the browser lists");
  import->add_option("PHOTO", o.pictures, "a PNG, JPEG or PCX picture")->required()->expected(1);
  import->add_option("-o,--output", o.out, "NAME.pcx")->required();
  AddQuiet(*import, o);

  CLI::App* exportModel = app.add_subcommand("export", "write a saved model in another format");
  exportModel->add_option("MODEL", o.model, "the model file")->capture_default_str();
  exportModel->add_option("-o,--output", o.out, "a .asc, .dxf, .stl, .obj, .png or .dta file")->required();
  AddSolidOptions(*exportModel, o);
  AddPictureOptions(*exportModel, o, "--image-size", "PNG: the picture's size, WxH, each side 1..4096");
  AddQuiet(*exportModel, o);

  CLI::App* render = app.add_subcommand("render", "a shaded picture of a saved model");
  render->add_option("MODEL", o.model, "the model file")->capture_default_str();
  render->add_option("-o,--output", o.out, "OUT.png")->required();
  AddPictureOptions(*render, o, "--image-size,--size", "the picture's size, WxH (--size is its old name)");
  AddQuiet(*render, o);

  CLI::App* relief = app.add_subcommand("relief", "turn pictures or a model.dta into printable solids (STL, OBJ, 3MF)");
  ReliefMapping& m = o.relief.mapping;
  relief->add_option("INPUT", o.pictures, "PNG (8 or 16 bits), JPEG, PCX pictures, or a model.dta")->required();
  relief->add_option("-o,--output", o.out, "OUT: a .stl, .obj or .3mf solid, or a .png picture of it seen from above; a folder for several inputs")->required();
  relief->add_option("--format", o.format, "the format written into a folder OUT (stl, obj, 3mf, png); default stl");
  relief->add_option("-j,--jobs", o.jobs, "inputs made at once, 1..1024; default the number of cores")
      ->check(CLI::Range(1, 1024));
  relief->add_option("--width", o.relief.grid.width, "the picture's longer side in mm, 1..2000")->capture_default_str();
  relief->add_option("--pitch", o.relief.grid.pitch,
                     "mm between grid vertices, 0.01..100, or 0 for a vertex on every pixel")
      ->capture_default_str();
  relief->add_option("--depth", o.reliefDepth, "mm of white above black, 0..100; default 3 (lithophane 2.2)");
  relief->add_option("--base", o.reliefBase, "mm of solid under black, 0.1..100; default 1 (lithophane: the thinnest, 0.8)");
  relief->add_flag("--invert", m.invert, "darker is higher (a lithophane: lighter is thicker)");
  relief->add_option("--gamma", m.gamma, "height follows brightness^G, 0.1..10")->capture_default_str();
  relief->add_flag("--level", m.level, "stretch the picture's darkest..brightest to black..white first");
  relief->add_option("--smooth", m.smooth, "sigma in mm of a Gaussian blur before meshing, 0..50")->capture_default_str();
  relief->add_flag("--lithophane", m.lithophane, "darker is thicker, following the light that passes");
  relief->add_option("--transmission", m.transmission, "lithophane: % of light that 1 mm lets through, 1..99")
      ->capture_default_str();
  relief->add_option("--border", m.border, "mm of flat frame around the picture, 0..500")->capture_default_str();
  relief->add_option("--border-height", m.borderHeight,
                     "mm from the bottom to the frame's top, 0.1..200; default base + depth");
  relief->add_option("--max-error", o.relief.maxError,
                     "mm the surface may stray from the height of any grid vertex, 0..10; 0 keeps every vertex")
      ->capture_default_str();
  relief->add_flag("--ascii", o.ascii, "ASCII STL instead of binary");
  AddShapeOptions(*relief, o);
  AddQuiet(*relief, o);

  try {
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

  if (convert->parsed()) return Convert(o);
  if (import->parsed()) return Import(o);
  if (exportModel->parsed()) return ExportModel(o, false);
  if (render->parsed()) return ExportModel(o, true);
  if (relief->parsed()) return Relief(o, *relief);
  return std::nullopt;
}

}  // namespace relivox
