#include "studio/controls.h"

#include <array>
#include <charconv>
#include <cmath>

namespace relivox {

namespace {

using K = ControlKind;

// The mode comes first: the defaults of the rows after it depend on it.
constexpr std::array kControls = {
    StudioControl{"mode", "", "Mode", K::Choice, 0, 1, 1, 0, 1, "relief:|lithophane:--lithophane",
                  "a relief: white is high; a lithophane: darker is thicker, for holding against the light",
                  [](StudioSettings& s, double v) { s.relief.mapping.lithophane = v == 1; }},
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
                  [](StudioSettings& s, double v) { s.relief.mapping.gamma = v; }},
    StudioControl{"transmission", "--transmission", "Transmission (%)", K::Number, 1, 99, 1, 50, 50, "",
                  "lithophane: % of light that 1 mm lets through",
                  [](StudioSettings& s, double v) { s.relief.mapping.transmission = v; }},
    StudioControl{"invert", "--invert", "Invert", K::Toggle, 0, 1, 1, 0, 0, "", "darker is higher",
                  [](StudioSettings& s, double v) { s.relief.mapping.invert = v == 1; }},
    StudioControl{"level", "--level", "Level", K::Toggle, 0, 1, 1, 0, 0, "",
                  "stretch the picture's darkest..brightest to black..white",
                  [](StudioSettings& s, double v) { s.relief.mapping.level = v == 1; }},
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
};

// The shortest text that reads back as the same double, so that the command line shown makes
// the same file.
std::string NumberText(double v) {
  char text[32];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, v);
  return ec == std::errc() ? std::string(text, end) : "0";
}

std::string JsonText(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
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
  std::string_view list = c.choices;
  for (int i = 0; !list.empty(); ++i) {
    const size_t bar = list.find('|');
    const std::string_view entry = list.substr(0, bar);
    if (i == index) return std::string(entry.substr(entry.find(':') + 1));
    list = bar == std::string_view::npos ? std::string_view() : list.substr(bar + 1);
  }
  return "";
}

}  // namespace

std::span<const StudioControl> StudioControls() { return kControls; }

std::string StudioControlsJson() {
  std::string out = "[";
  for (const StudioControl& c : kControls) {
    if (out.size() > 1) out += ",";
    constexpr const char* kKinds[] = {"number", "toggle", "choice", "text"};
    const char* kind = kKinds[static_cast<int>(c.kind)];
    out += "{\"key\":" + JsonText(c.key) + ",\"option\":" + JsonText(c.option) + ",\"label\":" + JsonText(c.label) +
           ",\"kind\":\"" + kind + "\",\"min\":" + NumberText(c.lo) + ",\"max\":" + NumberText(c.hi) +
           ",\"step\":" + NumberText(c.step) + ",\"defaults\":[" + NumberText(c.reliefDefault) + "," +
           NumberText(c.lithophaneDefault) + "],\"choices\":[";
    std::string_view list = c.choices;
    bool first = true;
    while (!list.empty()) {
      const size_t bar = list.find('|');
      const std::string_view entry = list.substr(0, bar);
      out += (first ? "" : ",") + JsonText(std::string(entry.substr(0, entry.find(':'))));
      first = false;
      list = bar == std::string_view::npos ? std::string_view() : list.substr(bar + 1);
    }
    out += "],\"help\":" + JsonText(c.help) + "}";
  }
  return out + "]";
}

StudioSettings SettingsFromValues(const std::function<std::string(const std::string&)>& value) {
  StudioSettings r;
  int mode = 0;
  for (const StudioControl& c : kControls) {
    const std::string text = value(c.key);
    if (c.kind == K::Text) {
      if (text.empty()) continue;
      if (std::string problem = c.applyText(r, text); !problem.empty()) {
        r.error = std::string(c.label) + ": " + problem;
        return r;
      }
      r.options += std::string(" ") + c.option + " " + ShellWord(text);
      continue;
    }
    const double fallback = mode == 1 ? c.lithophaneDefault : c.reliefDefault;
    double v = fallback;
    if (!text.empty()) {
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
      if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) {
        r.error = std::string(c.label) + ": \"" + text + "\" is not a number";
        return r;
      }
    }
    const bool whole = c.kind != K::Number;
    if (v < c.lo || v > c.hi || (whole && v != std::floor(v))) {
      r.error = std::string(c.label) + " must be from " + NumberText(c.lo) + " to " + NumberText(c.hi);
      return r;
    }
    c.apply(r, v);
    if (c.kind == K::Choice) {
      mode = c.key == std::string_view("mode") ? static_cast<int>(v) : mode;
      if (const std::string option = ChoiceOption(c, static_cast<int>(v)); !option.empty()) r.options += " " + option;
    } else if (v != fallback) {
      r.options += std::string(" ") + c.option;
      if (c.kind == K::Number) r.options += " " + NumberText(v);
    }
  }
  if (std::string problem = ReliefSettingsProblem(r.relief); !problem.empty()) r.error = problem;
  return r;
}

ReliefSettings CoarseSettings(const ReliefSettings& settings, int longest) {
  ReliefSettings coarse = settings;
  const double pitch = settings.grid.width / (longest - 1);
  if (coarse.grid.pitch == 0 || coarse.grid.pitch < pitch) coarse.grid.pitch = pitch;
  return coarse;
}

std::string ShellWord(const std::string& word) {
  if (!word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-+/") ==
                           std::string::npos)
    return word;
  std::string out = "'";
  for (const char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace relivox
