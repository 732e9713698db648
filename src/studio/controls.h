// The studio's controls: one table row for each option of `relivox relief` that the page
// shows, read by the server to build the settings and the command line, and sent to the page
// to build its sliders and boxes. A new option is one more row.
#pragma once

#include <functional>
#include <span>
#include <string>

#include "colour/paint.h"
#include "relief/relief.h"
#include "shape/shape.h"

namespace relivox {

enum class ControlKind { Number, Toggle, Choice, Text };

// The modes of the first row, and the set of them a row belongs to: a row of another mode is
// neither shown nor applied.
enum StudioMode { kReliefMode, kLithophaneMode, kColourMode, kModeCount };
inline constexpr unsigned kEveryMode = 0b111;
constexpr unsigned ModeSet(StudioMode mode) { return 1u << mode; }
// The same for the shapes of the shape row (in ShapeKind's order).
inline constexpr unsigned kEveryShape = 0b111;
constexpr unsigned ShapeSet(ShapeKind shape) { return 1u << static_cast<int>(shape); }

struct StudioSettings;

struct StudioControl {
  const char* key;     // the request's parameter and the page's element
  const char* option;  // the option of `relivox relief` it stands for ("" for a choice)
  const char* label;
  ControlKind kind;
  double lo, hi, step;  // Number: the range a value must be in; a choice's index runs 0..hi
  double reliefDefault, lithophaneDefault;  // a colour print takes a relief's
  // Choice: "name:option|name:option", each choice's name and the option it adds ("" for none).
  // Text: the text the page starts with.
  const char* choices;
  const char* help;
  void (*apply)(StudioSettings&, double);  // Number, Toggle, Choice
  // Text: takes the text (never empty), or says why it cannot.
  std::string (*applyText)(StudioSettings&, const std::string&) = nullptr;
  unsigned modes = kEveryMode;
  unsigned shapes = kEveryShape;
};

std::span<const StudioControl> StudioControls();

// The controls as the JSON array the page builds itself from.
std::string StudioControlsJson();

// What the controls set: the relief's settings (and whatever a later option needs beside
// them), the options of the same command line, or the reason they cannot make a relief.
struct StudioSettings {
  ReliefSettings relief;
  PaintSettings paint;  // a colour print's; no filaments for a relief or a lithophane
  ShapeSettings shape;  // a relief's or a lithophane's; a colour print is a flat plate
  std::string options;  // " --width 80 --lithophane", only what differs from the defaults
  std::string error;
};

// The settings that the named values make (a value not given takes its default for the mode
// chosen): `value` answers the value of a key, or "" when it is not given.
StudioSettings SettingsFromValues(const std::function<std::string(const std::string&)>& value);

// A coarser grid of the same settings for the preview while a control moves: at most
// `longest` vertices along the longer side.
ReliefSettings CoarseSettings(const ReliefSettings& settings, int longest);

// A file name as one word of a shell command line (quoted when it has to be).
std::string ShellWord(const std::string& word);

}  // namespace relivox
