// The options of every picture output (render, a .png from convert, export and relief, and
// the commands that come later): --image-size WxH, --view top|perspective and --colours, the
// same names, defaults and checks wherever a command writes a picture.
#pragma once

#include <CLI/CLI.hpp>

#include <map>
#include <string>

#include "app/option_range.h"
#include "view/render.h"

namespace relivox {

struct PictureOptions {
  std::string view = "perspective", size = "800x600", colours = "grey";
};

// The first picture option given to the command, or empty: a command whose output is no
// picture refuses it.
inline std::string PictureOptionGiven(const CLI::App& c) {
  for (const char* name : {"--view", "--image-size", "--colours"})
    if (const CLI::Option* o = c.get_option_no_throw(name); o && o->count() > 0) return o->get_name();
  return "";
}

inline const std::map<std::string, RenderView>& PictureViews() {
  static const std::map<std::string, RenderView> views = {{"top", RenderView::Top},
                                                          {"perspective", RenderView::Perspective}};
  return views;
}

// "WxH" with each side a plain whole number 1..4096.
inline bool ReadImageSize(const std::string& text, int& width, int& height) {
  const size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return false;
  double w = 0, h = 0;
  const std::string a = text.substr(0, x), b = text.substr(x + 1);
  auto side = [](const std::string& digits, double& v) {
    return digits.find_first_not_of("0123456789") == std::string::npos && ReadPlainDecimal(digits, v) && v >= 1 &&
           v <= 4096;
  };
  if (!side(a, w) || !side(b, h)) return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

// Adds the picture options to a command. `what` says which output they are for ("PNG: ");
// `sizeNames` may add an old name ("--image-size,--size"); `colours` whether the command
// can colour by height. The size and view are checked while parsing.
inline void AddPictureOptions(CLI::App& c, PictureOptions& o, const std::string& what = "PNG: ",
                              const std::string& sizeNames = "--image-size", bool colours = true,
                              const std::string& defaultSize = "") {
  c.add_option("--view", o.view, HelpText(what + "seen from above or in perspective", "top, perspective",
                                                         o.view))
                     ->type_name("VIEW")
                     ->check(CLI::Validator(
                         [](std::string& v) {
                           return PictureViews().count(v) ? std::string() : v + " is not one of top, perspective";
                         },
                         ""));
  c.add_option(sizeNames, o.size,
                   HelpText(what + "the picture's width and height in pixels", "each 1 to 4096",
                            defaultSize.empty() ? o.size : defaultSize))
          ->type_name("WxH")
          ->check(CLI::Validator(
              [](std::string& v) {
                int w = 0, h = 0;
                return ReadImageSize(v, w, h) ? std::string() : v + " is not WxH with each side a whole number from 1 to 4096";
              },
              ""));
  if (colours)
    c.add_option("--colours,--colors", o.colours,
                     HelpText(what + "grey, or height for the modeller's height colours", "grey, height", o.colours))
            ->type_name("COLOURS")
            ->check(CLI::Validator(
                [](std::string& v) {
                  return v == "grey" || v == "gray" || v == "height" ? std::string() : v + " is not one of grey, height";
                },
                ""));
}

// The render settings the options give (they were checked while parsing).
inline RenderOptions PictureSettings(const PictureOptions& o) {
  RenderOptions r;
  ReadImageSize(o.size, r.width, r.height);
  r.view = PictureViews().at(o.view);
  r.heightColours = o.colours == "height";
  return r;
}

}  // namespace relivox
