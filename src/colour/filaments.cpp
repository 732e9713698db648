/*
 * Turns the text of --filaments into a checked list of filaments or one error line. ParseFilaments
 * cuts the text into entries, at commas or, after a leading @, at the line ends of a file, and
 * passes each one trimmed to ParseEntry, which fills a Filament or answers why it refuses. The
 * first refusal or a wrong count leaves the list empty, so a caller gets filaments only when error
 * is empty.
 */
#include "colour/filaments.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "platform/files.h"

namespace relivox {

namespace {

// The casts matter: isspace is undefined for negative char values, which the bytes of a UTF-8 name
// can be. A string of blanks becomes empty.
std::string Trimmed(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

// One NAME=#RRGGBB/TD entry; the reason it is refused, or empty.
std::string ParseEntry(const std::string& entry, Filament& f) {
  const std::string quoted = "\"" + entry + "\"";
  const size_t equals = entry.find('=');
  if (equals == std::string::npos) return quoted + " is not NAME=#RRGGBB/TD";
  f.name = Trimmed(entry.substr(0, equals));
  if (f.name.empty()) return quoted + " has no name";
  for (const char c : f.name)
    if (std::iscntrl(static_cast<unsigned char>(c))) return quoted + ": the name holds a control character";
  const std::string rest = entry.substr(equals + 1);
  const size_t slash = rest.find('/');
  // Without a slash this takes all of rest, so a bad colour is reported before a missing TD.
  const std::string colour = Trimmed(rest.substr(0, slash));
  bool hex = colour.size() == 7 && colour[0] == '#';
  for (size_t i = 1; hex && i < 7; ++i) hex = std::isxdigit(static_cast<unsigned char>(colour[i])) != 0;
  if (!hex) return quoted + ": the colour must be #RRGGBB";
  // For #1A2B3C, k = 1 reads the two characters at 3, "2B", and stores 43. The digits were checked
  // above, so strtol cannot stop early.
  for (int k = 0; k < 3; ++k) f.srgb[k] = int(std::strtol(colour.substr(1 + 2 * k, 2).c_str(), nullptr, 16));
  if (slash == std::string::npos) return quoted + " has no /TD (the transmission distance in mm)";
  const std::string td = Trimmed(rest.substr(slash + 1));
  char* end = nullptr;
  // Empty text leaves end null, so the test below must ask td.empty() before it reads *end. A tail
  // as in "4mm" leaves *end at 'm' and is refused.
  f.td = td.empty() ? NAN : std::strtod(td.c_str(), &end);
  if (td.empty() || *end != 0 || !std::isfinite(f.td) || f.td < kLeastTd || f.td > kMostTd) {
    char range[64];
    std::snprintf(range, sizeof range, "a number from %g to %g mm", kLeastTd, kMostTd);
    return quoted + ": the transmission distance must be " + range;
  }
  return "";
}

}  // namespace

FilamentList ParseFilaments(const std::string& list) {
  FilamentList out;
  std::vector<std::string> entries;
  if (!list.empty() && list[0] == '@') {
    const std::string name = list.substr(1);
    FileRead read = ReadFileWithin(name, 1 << 16);
    if (read.status != FileReadStatus::Read) {
      out.error = "--filaments: cannot read " + name;
      return out;
    }
    std::string line;
    // i runs one past the last byte, so a last line without a newline is still taken.
    for (size_t i = 0; i <= read.bytes.size(); ++i) {
      if (i == read.bytes.size() || read.bytes[i] == '\n') {
        if (!Trimmed(line).empty()) entries.push_back(line);
        line.clear();
      } else {
        line += char(read.bytes[i]);
      }
    }
  } else {
    size_t start = 0;
    for (;;) {
      const size_t comma = list.find(',', start);
      // At the last piece comma is npos, and the huge count takes what is left. A doubled comma
      // gives an empty entry, which ParseEntry refuses.
      entries.push_back(list.substr(start, comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  for (const std::string& entry : entries) {
    Filament f;
    if (std::string why = ParseEntry(Trimmed(entry), f); !why.empty()) {
      out.error = "--filaments: " + why;
      out.filaments.clear();
      return out;
    }
    out.filaments.push_back(f);
  }
  const int n = int(out.filaments.size());
  if (n < kFewestFilaments || n > kMostFilaments) {
    out.error = "--filaments: " + std::to_string(n) + " filaments given; a print takes " +
                std::to_string(kFewestFilaments) + " to " + std::to_string(kMostFilaments);
    out.filaments.clear();
  }
  return out;
}

}  // namespace relivox
