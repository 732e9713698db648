// The one number reader of the command line: every numeric option of every command takes a
// plain decimal number ("12", "-0.5", "1e3") within a closed range, and nothing else. CLI11's
// own conversions read "010" as octal, "0x10" and "0x1p4" as hex, let nan through every range
// and an empty value fall back to the default; this check runs on the text before them.
#pragma once

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

namespace relivox {

// Whether `text` is a plain decimal number: an optional sign, digits with at most one point
// (at least one digit, no leading zero before another digit), an optional exponent; its
// value in `value`, which must be finite.
inline bool ReadPlainDecimal(const std::string& text, double& value) {
  size_t at = 0;
  auto digits = [&] {
    const size_t from = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    return at - from;
  };
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  const size_t whole = at;
  size_t count = digits();
  if (count > 1 && text[whole] == '0') return false;  // "010" would be octal elsewhere
  if (at < text.size() && text[at] == '.') {
    ++at;
    count += digits();
  }
  if (count == 0) return false;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    if (digits() == 0) return false;
  }
  if (at != text.size()) return false;
  errno = 0;
  value = std::strtod(text.c_str(), nullptr);
  return errno != ERANGE && std::isfinite(value);
}

inline std::string NumberText(double v) {
  std::ostringstream text;
  text << v;
  return text.str();
}

// A range as --help and the messages state it.
inline std::string RangeText(double lo, double hi) { return NumberText(lo) + " to " + NumberText(hi); }

// A check for a numeric option: a plain decimal within lo..hi, and a whole number when
// `whole` (then "1e2" is taken and handed on as "100"). The failure names the value and the
// range; CLI11 puts the option's name before it.
inline CLI::Validator NumberIn(double lo, double hi, bool whole = false) {
  return CLI::Validator(
      [lo, hi, whole](std::string& input) {
        double value = 0;
        if (ReadPlainDecimal(input, value) && value >= lo && value <= hi && (!whole || value == std::floor(value))) {
          if (whole) input = std::to_string(static_cast<long long>(value));
          return std::string();
        }
        return (input.empty() ? std::string("an empty value") : input) + " is not a " + (whole ? "whole " : "") +
               "number from " + RangeText(lo, hi);
      },
      "");
}
inline CLI::Validator FiniteRange(double lo, double hi) { return NumberIn(lo, hi); }
inline CLI::Validator WholeRange(double lo, double hi) { return NumberIn(lo, hi, true); }

// The help of every option in one style: what it is, then in brackets its range (when it has
// one) and its default (when it has one), "(1 to 2000; default 100)".
inline std::string HelpText(const std::string& what, const std::string& range, const std::string& defaultText) {
  if (range.empty() && defaultText.empty()) return what;
  std::string help = what + " (" + range;
  if (!defaultText.empty()) help += (range.empty() ? "default " : "; default ") + defaultText;
  return help + ")";
}

// A numeric option with its check and its help: `unit` names the value in the usage line
// (MM, N, PCT), `defaultText` overrides the default shown (otherwise the variable's value).
template <class T>
CLI::Option* AddNumber(CLI::App& app, const std::string& names, T& value, const std::string& what, double lo, double hi,
                       const std::string& unit = "NUMBER", std::string defaultText = "") {
  constexpr bool whole = std::is_integral_v<T>;
  if constexpr (std::is_arithmetic_v<T>) {
    if (defaultText.empty()) defaultText = NumberText(static_cast<double>(value));
  }
  return app.add_option(names, value, HelpText(what, RangeText(lo, hi), defaultText))
      ->type_name(unit)
      ->check(NumberIn(lo, hi, whole));
}

}  // namespace relivox
