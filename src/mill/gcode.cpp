#include "mill/gcode.h"

#include <cmath>
#include <cstdio>

namespace relivox {

namespace {

// Writes each move with the coordinates that differ from the last ones written.
struct Writer {
  std::string out;
  std::string x, y, z, f;

  void Line(const std::string& text) {
    out += text;
    out += '\n';
  }
  static std::string Short(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
  }
  static std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", v);
    if (std::string(text) == "-0.000") return "0.000";
    return text;
  }
  void Move(int code, double mx, double my, double mz, double feed) {
    const std::string nx = Number(mx), ny = Number(my), nz = Number(mz);
    std::string line;
    // Every move names its G word: simple readers take the first word as the command.
    line += code ? "G1" : "G0";
    if (nx != x) line += " X" + nx;
    if (ny != y) line += " Y" + ny;
    if (nz != z) line += " Z" + nz;
    if (line.size() == 2) return;  // nowhere to go
    if (code == 1) {
      const std::string nf = Short(feed);
      if (nf != f) line += " F" + nf;
      f = nf;
    }
    Line(line);
    x = nx;
    y = ny;
    z = nz;
  }
};

}  // namespace

double MachiningMinutes(const std::vector<MillMove>& moves, const MillFeeds& feeds, double startZ) {
  double minutes = 0, x = 0, y = 0, z = startZ;
  for (const MillMove& m : moves) {
    const double length = std::sqrt((m.x - x) * (m.x - x) + (m.y - y) * (m.y - y) + (m.z - z) * (m.z - z));
    const double rate = m.kind == MillMove::Kind::Rapid ? feeds.rapid
                        : m.kind == MillMove::Kind::Plunge ? feeds.plunge
                                                            : feeds.feed;
    minutes += length / rate;
    x = m.x;
    y = m.y;
    z = m.z;
  }
  return minutes;
}

std::string WriteGcode(const GcodeJob& job) {
  Writer w;
  for (const std::string& line : job.header) w.Line("(" + line + ")");
  for (const char* word : {"G21", "G90", "G17"}) w.Line(word);
  const std::string spindle = "M3 S" + Writer::Short(job.feeds.spindle);
  for (size_t k = 0; k < job.operations.size(); ++k) {
    const MillOperation& op = job.operations[k];
    w.Line("(" + op.name + ": " + CutterName(op.cutter) + ")");
    if (job.dialect == Dialect::LinuxCnc) {
      w.Line("T" + std::to_string(k + 1) + " M6");
    } else if (k > 0) {
      // grbl has no tool changer: the program pauses for the change and goes on at cycle start.
      w.Line("(change to " + CutterName(op.cutter) + ", set its length, then resume)");
      w.Line("M0");
    }
    w.Line(spindle);
    // Up to safe Z before anything moves across (after a change the tool's height is not known).
    w.Line("G0 Z" + Writer::Number(job.safeZ));
    w.z = Writer::Number(job.safeZ);
    for (const MillMove& m : op.moves) {
      const int code = m.kind == MillMove::Kind::Rapid ? 0 : 1;
      const double feed = m.kind == MillMove::Kind::Plunge ? job.feeds.plunge : job.feeds.feed;
      w.Move(code, m.x - job.originX, m.y - job.originY, m.z, feed);
    }
    w.Line("M5");
  }
  w.Line(job.dialect == Dialect::LinuxCnc ? "M30" : "M2");
  return w.out;
}

}  // namespace relivox
