/*
 * Keeps the studio's settings in one table and works from it in both directions:
 * StudioControlsJson describes the rows to the page, and SettingsFromValues checks the page's
 * values, applies them and writes the matching command line options. The table's order is part of
 * the logic, since the mode row decides the defaults and the rows that follow, and the shape row
 * decides which shape rows count. A row outside the current mode or shape is skipped without
 * asking for its value. The first problem ends the walk and is returned in the settings' error.
 */
#include "studio/controls.h"

#include <array>
#include <charconv>
#include <cmath>

#include "colour/filaments.h"

namespace relivox {

namespace {

using K = ControlKind;

// Sets of modes and shapes, one bit each, that the table's last columns use to say where a row
// applies.
constexpr unsigned kColour = ModeSet(kColourMode);
constexpr unsigned kGrey = ModeSet(kReliefMode) | ModeSet(kLithophaneMode);
constexpr unsigned kLithophane = ModeSet(kLithophaneMode);
constexpr unsigned kArc = ShapeSet(ShapeKind::Arc), kCylinder = ShapeSet(ShapeKind::Cylinder);
constexpr unsigned kCurved = kArc | kCylinder, kNotCylinder = ShapeSet(ShapeKind::Flat) | kArc;

// A plain decimal number: digits with at most one point, no leading zero before a digit
// (the command line refuses "010"), so that what the page takes the command line takes too.
bool PlainDecimal(std::string_view text, double& value) {
  // With digits and points alone let through, signs, exponents, spaces and words such as inf are
  // refused before parsing.
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string_view::npos) return false;
  // Refuses "010" but takes "0" and "0.5".
  if (text.size() > 1 && text[0] == '0' && text[1] != '.') return false;
  // The whole text has to be used up: for "1.2.3" the parser stops after "1.2", and for a lone
  // point it does not start.
  return std::from_chars(text.data(), text.data() + text.size(), value).ptr == text.data() + text.size();
}

// "WxH" in mm, as --fit takes it.
std::string TakeFit(StudioSettings& s, const std::string& text) {
  const std::string_view all = text;
  const size_t x = all.find_first_of("xX");
  // Parsed into a local pair, so the settings stay unchanged when either side is bad. "100x80"
  // gives 100 and 80; "100x80x3" fails because the second part still holds an x.
  std::array<double, 2> sides{};
  if (x == std::string_view::npos || !PlainDecimal(all.substr(0, x), sides[0]) ||
      !PlainDecimal(all.substr(x + 1), sides[1]))
    return "\"" + text + "\" is not WxH in mm";
  s.shape.fit = sides;
  return "";
}

// The list comes from the page, never from a file of the server's disk.
std::string TakeFilaments(StudioSettings& s, const std::string& text) {
  // SettingsFromValues skips an empty text before it gets here, so there is a first character to
  // look at.
  if (text[0] == '@') return "give the filaments themselves, not a file";
  FilamentList list = ParseFilaments(text);
  constexpr std::string_view kOption = "--filaments: ";
  // The option's name is cut off the front, because SettingsFromValues puts the row's label there
  // instead.
  if (!list.error.empty())
    return list.error.rfind(kOption, 0) == 0 ? list.error.substr(kOption.size()) : list.error;
  s.paint.filaments = std::move(list.filaments);
  return "";
}

// The mode comes first: the defaults of the rows after it depend on it.
constexpr std::array kControls = {
    StudioControl{"mode", "", "Mode", K::Choice, 0, 2, 1, 0, 1, "relief:|lithophane:--lithophane|colour:",
                  "a relief: white is high; a lithophane: darker is thicker, for holding against the light; "
                  "colour: printed in a few filaments, swapped at the heights the fit chooses",
                  [](StudioSettings& s, double v) { s.relief.mapping.lithophane = int(v) == kLithophaneMode; }},
    StudioControl{"filaments", "--filaments", "Filaments", K::Text, 0, 0, 0, 0, 0,
                  "black=#141414/0.6,orange=#E07020/1.5,cream=#F0E0B8/3,white=#F5F5F5/4.5",
                  "2 to 8 filaments, NAME=#RRGGBB/TD separated by commas (TD: mm that pass a tenth of the light)",
                  nullptr, TakeFilaments, kColour},
    StudioControl{"layerHeight", "--layer-height", "Layer height (mm)", K::Number, 0.01, 1, 0.01, 0.08, 0.08, "",
                  "every height is a whole number of layers",
                  [](StudioSettings& s, double v) { s.paint.layers.layerHeight = v; }, nullptr, kColour},
    StudioControl{"firstLayer", "--first-layer", "First layer (mm)", K::Number, 0.01, 2, 0.01, 0.16, 0.16, "",
                  "the first layer's height", [](StudioSettings& s, double v) { s.paint.layers.firstLayer = v; },
                  nullptr, kColour},
    StudioControl{"keepOrder", "--keep-order", "Keep order", K::Toggle, 0, 1, 1, 0, 0, "",
                  "every filament, in the order given", [](StudioSettings& s, double v) { s.paint.keepOrder = v == 1; },
                  nullptr, kColour},
    StudioControl{"width", "--width", "Width (mm)", K::Number, 1, 2000, 1, 100, 100, "",
                  "the picture's longer side", [](StudioSettings& s, double v) { s.relief.grid.width = v; }},
    StudioControl{"pitch", "--pitch", "Pitch (mm)", K::Number, 0, 5, 0.05, 0.2, 0.2, "",
                  "mm between grid vertices; 0 puts one on every pixel",
                  [](StudioSettings& s, double v) { s.relief.grid.pitch = v; }},
    StudioControl{"depth", "--depth", "Depth (mm)", K::Number, 0, 100, 0.1, 3, 2.2, "", "mm of white above black",
                  [](StudioSettings& s, double v) { s.relief.mapping.depth = v; }},
    StudioControl{"base", "--base", "Base (mm)", K::Number, 0.1, 100, 0.1, 1, 0.8, "", "mm of solid under black",
                  [](StudioSettings& s, double v) { s.relief.mapping.base = v; }},
    StudioControl{"gamma", "--gamma", "Gamma", K::Number, 0.1, 10, 0.05, 1, 1, "", "height follows brightness^gamma",
                  [](StudioSettings& s, double v) { s.relief.mapping.gamma = v; }, nullptr, kGrey},
    StudioControl{"transmission", "--transmission", "Transmission (%)", K::Number, 1, 99, 1, 50, 50, "",
                  "lithophane: % of light that 1 mm lets through",
                  [](StudioSettings& s, double v) { s.relief.mapping.transmission = v; }, nullptr, kLithophane},
    StudioControl{"invert", "--invert", "Invert", K::Toggle, 0, 1, 1, 0, 0, "", "darker is higher",
                  [](StudioSettings& s, double v) { s.relief.mapping.invert = v == 1; }, nullptr, kGrey},
    StudioControl{"level", "--level", "Level", K::Toggle, 0, 1, 1, 0, 0, "",
                  "stretch the picture's darkest..brightest to black..white",
                  [](StudioSettings& s, double v) { s.relief.mapping.level = v == 1; }, nullptr, kGrey},
    StudioControl{"smooth", "--smooth", "Smooth (mm)", K::Number, 0, 50, 0.05, 0, 0, "",
                  "sigma of a Gaussian blur before meshing", [](StudioSettings& s, double v) { s.relief.mapping.smooth = v; }},
    StudioControl{"border", "--border", "Border (mm)", K::Number, 0, 500, 0.5, 0, 0, "",
                  "flat frame around the picture", [](StudioSettings& s, double v) { s.relief.mapping.border = v; }},
    // 0 stands for the option left out: the frame is then as high as the relief's top.
    StudioControl{"borderHeight", "--border-height", "Frame height (mm)", K::Number, 0, 200, 0.1, 0, 0, "",
                  "from the bottom to the frame's top; 0 for base + depth",
                  [](StudioSettings& s, double v) {
                    if (v > 0) s.relief.mapping.borderHeight = v;
                  }},
    StudioControl{"maxError", "--max-error", "Max error (mm)", K::Number, 0, 10, 0.005, 0.01, 0.01, "",
                  "how far the surface may stray from the grid; 0 keeps every vertex",
                  [](StudioSettings& s, double v) { s.relief.maxError = v; }},
    // The shape of a relief or a lithophane. A row whose 0 stands for "not given" leaves its
    // option out of the command line, as the frame height's does.
    StudioControl{"shape", "", "Shape", K::Choice, 0, 2, 1, 0, 0, "flat:|arc:--shape arc|cylinder:--shape cylinder",
                  "a flat plate, an arc bent round a vertical axis, or a cylinder wrapped all round",
                  [](StudioSettings& s, double v) { s.shape.kind = static_cast<ShapeKind>(int(v)); }, nullptr, kGrey},
    StudioControl{"reliefSide", "", "Relief side", K::Choice, 0, 1, 1, 0, 0, "outside:|inside:--relief-side inside",
                  "the face that carries the relief",
                  [](StudioSettings& s, double v) {
                    // Outside is not written: the settings keep their own default for it, just as
                    // the option is left off the command line.
                    if (v == 1) s.shape.side = ReliefSide::Inside;
                  },
                  nullptr, kGrey, kCurved},
    StudioControl{"angle", "--angle", "Angle (°)", K::Number, 10, 350, 1, 120, 120, "", "degrees the arc turns",
                  [](StudioSettings& s, double v) {
                    // At 120 the angle stays unset and ShapeFromGrid falls back to
                    // kDefaultArcDegrees. The two have to agree, or the page would show another
                    // angle than the one made.
                    if (v != 120) s.shape.angle = v;
                  },
                  nullptr, kGrey, kArc},
    StudioControl{"diameter", "--diameter", "Diameter (mm)", K::Number, 0, 2000, 1, 0, 0, "",
                  "across the smooth back face; 0: from the angle, or a cylinder's width / pi",
                  [](StudioSettings& s, double v) {
                    // Left unset, an arc's radius comes from its width and angle and a cylinder's
                    // from its width. Once set, it takes the place of an arc's angle.
                    if (v > 0) s.shape.diameter = v;
                  },
                  nullptr, kGrey, kCurved},
    StudioControl{"rim", "--rim", "Rim (mm)", K::Number, 0, 100, 0.5, 0, 0, "",
                  "solid band at the top and bottom; 0: as wide as the border",
                  [](StudioSettings& s, double v) {
                    // Since 0 leaves the rim unset, and an unset rim takes the border's width, a
                    // cylinder with a border cannot be given a rim of 0 from this row.
                    if (v > 0) s.shape.rim = v;
                  },
                  nullptr, kGrey, kCylinder},
    StudioControl{"floor", "--floor", "Floor (mm)", K::Number, 0, 50, 0.1, 0, 0, "",
                  "thickness of a floor closing the bottom; 0 for none",
                  [](StudioSettings& s, double v) {
                    // Unset, the floor counts as 0 thick and the cylinder's map is not lifted.
                    if (v > 0) s.shape.floor = v;
                  },
                  nullptr, kGrey, kCylinder},
    StudioControl{"floorHole", "--floor-hole", "Floor hole (mm)", K::Number, 0, 2000, 0.5, 0, 0, "",
                  "across a round hole in the floor; 0 for none",
                  [](StudioSettings& s, double v) {
                    // The row's upper limit is a coarse one; whether the hole is narrow enough for
                    // this cylinder is settled in ShapeFromGrid, once the radius is known.
                    if (v > 0) s.shape.floorHole = v;
                  },
                  nullptr, kGrey, kCylinder},
    StudioControl{"upright", "--upright", "Upright", K::Toggle, 0, 1, 1, 0, 0, "",
                  "stand the picture on its bottom edge, for printing",
                  [](StudioSettings& s, double v) { s.shape.upright = v == 1; }, nullptr, kGrey, kNotCylinder},
    StudioControl{"outline", "", "Outline", K::Choice, 0, 3, 1, 0, 0,
                  "rect:|oval:--outline oval|heart:--outline heart|alpha:--outline alpha",
                  "the rectangle, the largest oval or heart inside it, or a PNG's opaque part",
                  [](StudioSettings& s, double v) { s.shape.outline = static_cast<OutlineShape>(int(v)); }, nullptr,
                  kGrey, kNotCylinder},
    StudioControl{"hole", "--hole", "Hole (mm)", K::Number, 0, 100, 0.5, 0, 0, "",
                  "across a hanging hole in the frame's top band (a border 2 mm wider); 0 for none",
                  [](StudioSettings& s, double v) {
                    // A value here sends even a plain rectangle through the outlined meshing, so
                    // it must stay unset and not become 0.
                    if (v > 0) s.shape.hole = v;
                  },
                  nullptr, kGrey, kNotCylinder},
    StudioControl{"height", "--height", "Height (mm)", K::Number, 0, 2000, 1, 0, 0, "",
                  "the picture's vertical side, instead of the width; 0: by the width",
                  [](StudioSettings& s, double v) {
                    // Once set, it takes precedence over the width and over a cylinder's diameter
                    // when the picture is sized; a fit takes precedence over it.
                    if (v > 0) s.shape.height = v;
                  },
                  nullptr, kGrey},
    StudioControl{"fit", "--fit", "Fit (WxH mm)", K::Text, 0, 0, 0, 0, 0, "",
                  "crop the picture's middle to fill W x H mm exactly", nullptr, TakeFit, kGrey},
    StudioControl{"mirror", "--mirror", "Mirror", K::Toggle, 0, 1, 1, 0, 0, "", "mirror the picture left to right",
                  [](StudioSettings& s, double v) { s.shape.mirror = v == 1; }, nullptr, kGrey},
};

// The shortest text that reads back as the same double, so that the command line shown makes
// the same file.
std::string NumberText(double v) {
  // The shortest form of a double needs at most 24 characters. No terminating zero is written, so
  // the string is built from the end pointer.
  char text[32];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, v);
  return ec == std::errc() ? std::string(text, end) : "0";
}

// Escapes what JSON does not allow inside a string: quotes, backslashes and control characters.
// Other bytes pass unchanged, so UTF-8 text stays as it is.
std::string JsonText(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      // Control characters are found by their unsigned value: where char is signed, the bytes of
      // the degree sign in the angle's label are negative and would be taken for them.
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      // The escape is 6 characters and a terminating zero, so 8 bytes hold it.
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The option that choice `index` of a Choice row adds ("" for none).
std::string ChoiceOption(const StudioControl& c, int index) {
  // Walks the list entry by entry, cutting at each bar, and returns what follows the colon. In the
  // mode row's list, index 1 gives "--lithophane" and index 0 an empty text. An index past the end
  // gives an empty text too.
  std::string_view list = c.choices;
  for (int i = 0; !list.empty(); ++i) {
    const size_t bar = list.find('|');
    const std::string_view entry = list.substr(0, bar);
    if (i == index) return std::string(entry.substr(entry.find(':') + 1));
    // The last entry has no bar after it; emptying the list there ends the loop.
    list = bar == std::string_view::npos ? std::string_view() : list.substr(bar + 1);
  }
  return "";
}

}  // namespace

// The table is constant and lives as long as the program, so the span never dangles.
std::span<const StudioControl> StudioControls() { return kControls; }

// Writes the rows in table order as one array, so the page can build its form without a list of
// its own.
std::string StudioControlsJson() {
  std::string out = "[";
  for (const StudioControl& c : kControls) {
    if (out.size() > 1) out += ",";
    // Indexed by the kind's numeric value, so the words must stay in the order of ControlKind's
    // enumerators.
    constexpr const char* kKinds[] = {"number", "toggle", "choice", "text"};
    const char* kind = kKinds[static_cast<int>(c.kind)];
    // One default per mode, with the relief's used again for colour: the depth row gives 3, 2.2,
    // 3. SettingsFromValues picks its fallback by the same rule, and the two must change together.
    out += "{\"key\":" + JsonText(c.key) + ",\"option\":" + JsonText(c.option) + ",\"label\":" + JsonText(c.label) +
           ",\"kind\":\"" + kind + "\",\"min\":" + NumberText(c.lo) + ",\"max\":" + NumberText(c.hi) +
           ",\"step\":" + NumberText(c.step) + ",\"defaults\":[" + NumberText(c.reliefDefault) + "," +
           NumberText(c.lithophaneDefault) + "," + NumberText(c.reliefDefault) + "],\"modes\":[";
    // The bracket just written tells whether a number is the first of its list and needs no comma.
    for (int mode = 0; mode < kModeCount; ++mode)
      if (c.modes & ModeSet(StudioMode(mode))) out += (out.back() == '[' ? "" : ",") + std::to_string(mode);
    out += "],\"shapes\":[";
    for (int shape = 0; shape < 3; ++shape)
      if (c.shapes & ShapeSet(ShapeKind(shape))) out += (out.back() == '[' ? "" : ",") + std::to_string(shape);
    // In a text row the choices column holds the text to start with, not a list. It is only
    // offered to the page; an empty value sent back is not replaced by it.
    out += "],\"text\":" + JsonText(c.kind == K::Text ? c.choices : "") + ",\"choices\":[";
    std::string_view list = c.kind == K::Choice ? c.choices : "";
    bool first = true;
    while (!list.empty()) {
      const size_t bar = list.find('|');
      const std::string_view entry = list.substr(0, bar);
      // The names alone go out. The option after the colon is added here in ChoiceOption when the
      // value comes back.
      out += (first ? "" : ",") + JsonText(std::string(entry.substr(0, entry.find(':'))));
      first = false;
      list = bar == std::string_view::npos ? std::string_view() : list.substr(bar + 1);
    }
    out += "],\"help\":" + JsonText(c.help) + "}";
  }
  return out + "]";
}

// Asks for each row's text by its key and handles it in one pass, so a value can depend on rows
// above it but not below. On an error the settings are returned as far as they got, so the error
// must be read first.
StudioSettings SettingsFromValues(const std::function<std::string(const std::string&)>& value) {
  StudioSettings r;
  int mode = 0;
  for (const StudioControl& c : kControls) {
    // Tested against the mode and shape known so far. A rim sent along with an arc is ignored and
    // not refused.
    if (!(c.modes & ModeSet(StudioMode(mode))) || !(c.shapes & ShapeSet(r.shape.kind))) continue;
    const std::string text = value(c.key);
    if (c.kind == K::Text) {
      if (text.empty()) continue;
      // Text rows carry applyText and leave apply null; the other rows do the reverse. This branch
      // therefore has to end before apply is called below.
      if (std::string problem = c.applyText(r, text); !problem.empty()) {
        r.error = std::string(c.label) + ": " + problem;
        return r;
      }
      // Every option begins with its own space, which the search for the width further down relies
      // on. The text is quoted because filament lists hold characters that a shell would
      // interpret.
      r.options += std::string(" ") + c.option + " " + ShellWord(text);
      continue;
    }
    const double fallback = mode == kLithophaneMode ? c.lithophaneDefault : c.reliefDefault;
    double v = fallback;
    // An empty value means the default. The parser takes "1e2" but no leading plus or space, and
    // since it also reads "inf" and "nan", the result must be tested for being finite.
    if (!text.empty()) {
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
      if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) {
        r.error = std::string(c.label) + ": \"" + text + "\" is not a number";
        return r;
      }
    }
    const bool whole = c.kind != K::Number;
    // Toggles and choices must be whole numbers in range, because apply casts a choice to an
    // enumerator: 1.5 or 3 for the shape would name none.
    if (v < c.lo || v > c.hi || (whole && v != std::floor(v))) {
      r.error = std::string(c.label) + " must be from " + NumberText(c.lo) + " to " + NumberText(c.hi);
      return r;
    }
    // Called for defaults as well, so the settings follow the table and not the structure's own
    // initial values: a lithophane with no depth sent gets 2.2.
    c.apply(r, v);
    if (c.kind == K::Choice) {
      // From here on the new mode chooses both the rows and their defaults.
      mode = c.key == std::string_view("mode") ? static_cast<int>(v) : mode;
      if (const std::string option = ChoiceOption(c, static_cast<int>(v)); !option.empty()) r.options += " " + option;
    } else if (v != fallback) {
      // Compared with the current mode's default: a depth of 3 is left out for a relief but
      // written for a lithophane. The command shown thus makes the same file only while the
      // command line keeps these same defaults.
      r.options += std::string(" ") + c.option;
      // A toggle adds its name alone, which is enough because every toggle in the table is off by
      // default.
      if (c.kind == K::Number) r.options += " " + NumberText(v);
    }
  }
  // Checks that involve several settings wait until each value has passed on its own. The later
  // ones return their problem as text, and an empty text leaves the result without an error.
  if (std::string problem = ReliefSettingsProblem(r.relief); !problem.empty()) {
    r.error = problem;
  } else if (mode != kColourMode) {
    // Read off the options, so a width counts as given only when it differs from the default;
    // typing 100 is the same as leaving it alone. The spaces on both sides match the whole option
    // name.
    r.shape.widthGiven = r.options.find(" --width ") != std::string::npos;
    r.error = ShapeProblem(r.shape, r.relief.grid.width, r.relief.mapping.border);
  } else {
    if (r.paint.filaments.empty())
      r.error = "Filaments: a colour print needs 2 to 8 filaments, NAME=#RRGGBB/TD separated by commas";
    else
      r.error = PaintSettingsProblem(r.paint, r.relief.mapping);
  }
  return r;
}

// Raises the pitch so that the longer side has about `longest` vertices at most: 100 mm and 201
// vertices give 0.5 mm. `longest` must be at least 2, as it is the number of steps, one less, that
// divides the width.
ReliefSettings CoarseSettings(const ReliefSettings& settings, int longest) {
  ReliefSettings coarse = settings;
  const double pitch = settings.grid.width / (longest - 1);
  // A pitch of 0 means a vertex on every pixel, so it is replaced although it is smaller than
  // nothing else asks for. A pitch already coarser than the limit is kept.
  if (coarse.grid.pitch == 0 || coarse.grid.pitch < pitch) coarse.grid.pitch = pitch;
  return coarse;
}

// Leaves a word of plain characters bare, such as 100x80, and puts others in single quotes. An
// empty word becomes a pair of quotes, or it would vanish from the command.
std::string ShellWord(const std::string& word) {
  if (!word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-+/") ==
                           std::string::npos)
    return word;
  std::string out = "'";
  // Inside single quotes a shell takes everything literally except the quote itself, so each one
  // closes the quoting, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
  for (const char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace relivox
