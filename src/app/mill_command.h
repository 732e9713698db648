// `relivox mill`: G-code (or a picture of the simulated cut) from a picture or model, with the
// relief's own input and mapping options.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>

#include "mill/mill.h"

namespace relivox {

struct MillOptions {
  std::string input, out;
  MillSettings settings;
  std::string tool = "ball:3", rough, dialect = "grbl", origin = "lower-left", raster = "x";
  std::optional<double> depth;
  bool quiet = false;
};

CLI::App* AddMillCommand(CLI::App& app, MillOptions& o);
// Checks what the parser cannot, mills and writes; the exit status.
int RunMill(MillOptions& o);

}  // namespace relivox
