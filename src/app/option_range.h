// A check for numeric options of the command line: a finite number within a closed range.
// CLI11's own Range lets nan through (every comparison with it is false) and takes
// overflowing text as inf; this refuses both, and --help shows the range.
#pragma once

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

namespace relivox {

inline CLI::Validator FiniteRange(double lo, double hi) {
  std::ostringstream range;
  range << lo << " to " << hi;
  CLI::Validator check(
      [lo, hi, text = range.str()](std::string& input) {
        errno = 0;
        char* end = nullptr;
        const double value = std::strtod(input.c_str(), &end);
        const bool number = !input.empty() && end && *end == '\0' && errno != ERANGE;
        if (number && std::isfinite(value) && value >= lo && value <= hi) return std::string();
        return input + " is not a number from " + text;
      },
      "NUMBER in [" + range.str() + "]");
  return check;
}

}  // namespace relivox
