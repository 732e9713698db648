#include "mill/toolpath.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

namespace relivox {

namespace {

// Below this a midpoint is taken to lie on the chord; far under the 0.001 mm a cut may go.
constexpr double kSlack = 1e-4;

// An axis-aligned straight stretch of a path, start and end on the 0.001 mm grid.
struct Run {
  double x0, y0, x1, y1;
};

struct Station {
  double t, z;  // mm along the run, the tip's Z
};

double Ceil3(double z) { return std::ceil(z * 1000 - 1e-6) / 1000; }

// Runs `count` jobs on up to `threads` threads.
void ForEach(size_t count, int threads, const std::function<void(size_t)>& job) {
  std::atomic<size_t> next{0};
  auto worker = [&] {
    for (size_t k; (k = next.fetch_add(1)) < count;) job(k);
  };
  std::vector<std::thread> pool;
  for (int t = 1; t < std::min<int>(threads, int(count)); ++t) pool.emplace_back(worker);
  worker();
  for (std::thread& t : pool) t.join();
}

// Adds stations between a and b (a already kept, b not) until the straight line between each
// pair lies on or above the tip at its midpoint, and within `tolerance` of it. The tip is concave
// wherever it rises above such a line, and a concave tip is at most twice as far above a chord
// as at its midpoint, so the line is then nowhere more than 2 * kSlack under it. Where the grid
// cannot split a pair further the lower one is raised instead.
void Refine(const std::function<double(double)>& tip, Station a, Station b, int depth, double tolerance,
            std::vector<Station>& out) {
  const double mid = OnGrid((a.t + b.t) / 2);
  if (mid <= a.t || mid >= b.t || depth == 0) {
    const double zm = tip((a.t + b.t) / 2), chord = (a.z + b.z) / 2;
    if (zm > chord) {
      const double lift = 2 * (zm - chord);
      if (a.z < b.z) out.back().z += lift;
      else b.z += lift;
    }
    out.push_back(b);
    return;
  }
  const Station m{mid, tip(mid)};
  const double chord = a.z + (mid - a.t) * (b.z - a.z) / (b.t - a.t);
  if (m.z <= chord + kSlack && m.z >= chord - tolerance / 2) {
    out.push_back(b);
    return;
  }
  Refine(tip, a, m, depth - 1, tolerance, out);
  Refine(tip, out.back(), b, depth - 1, tolerance, out);
}

// The fewest moves that pass every station no lower than its tip and at most `tolerance` above
// it: from each kept point, as far as one straight line can stay within every station's band;
// the point that ends it is raised within its own band, onto that line.
std::vector<Station> Merge(const std::vector<Station>& s, double tolerance) {
  std::vector<Station> kept{s.front()};
  size_t a = 0;
  while (a + 1 < s.size()) {
    const Station from = kept.back();
    double lo = -INFINITY, hi = INFINITY;  // slopes from `from` that keep within every band so far
    size_t b = a + 1;
    for (size_t k = a + 1; k < s.size(); ++k) {
      const double dt = s[k].t - from.t;
      const double kLo = std::max(lo, (s[k].z - from.z) / dt), kHi = std::min(hi, (s[k].z + tolerance - from.z) / dt);
      if (kLo > kHi) break;
      lo = kLo;
      hi = kHi;
      b = k;
    }
    // The lowest line of the window: the least material left above the relief.
    kept.push_back({s[b].t, std::max(s[b].z, from.z + lo * (s[b].t - from.t))});
    a = b;
  }
  return kept;
}

// The merged stations of one run at the finishing cutter's tip.
std::vector<Station> FinishRun(const MillSurface& surface, const Cutter& cutter, const Run& run, double step,
                               double tolerance) {
  const double length = std::abs(run.x1 - run.x0) + std::abs(run.y1 - run.y0);
  const double dx = length > 0 ? (run.x1 - run.x0) / length : 0, dy = length > 0 ? (run.y1 - run.y0) / length : 0;
  auto tip = [&](double t) { return DropCutter(surface, cutter, run.x0 + dx * t, run.y0 + dy * t); };
  std::vector<Station> fine{{0, tip(0)}};
  const int n = std::max(1, int(std::ceil(length / step - 1e-9)));
  for (int k = 1; k <= n; ++k) {
    const double t = k == n ? length : OnGrid(k * step);
    Refine(tip, fine.back(), {t, tip(t)}, 14, tolerance, fine);
  }
  // Raising the kept stations onto the file's grid only lifts the moves between them.
  std::vector<Station> kept = Merge(fine, tolerance);
  for (Station& s : kept) s.z = Ceil3(s.z);
  return kept;
}

// Appends the stations of a run as feed moves.
void AppendRun(const Run& run, const std::vector<Station>& stations, std::vector<MillMove>& moves) {
  const double length = std::abs(run.x1 - run.x0) + std::abs(run.y1 - run.y0);
  const double dx = length > 0 ? (run.x1 - run.x0) / length : 0, dy = length > 0 ? (run.y1 - run.y0) / length : 0;
  for (const Station& s : stations) {
    const MillMove m{MillMove::Kind::Feed, OnGrid(run.x0 + dx * s.t), OnGrid(run.y0 + dy * s.t), s.z};
    const MillMove& last = moves.back();
    if (m.x == last.x && m.y == last.y && m.z == last.z) continue;
    moves.push_back(m);
  }
}

// Lines `spacing` apart at most across `across`, on the grid, both edges included.
std::vector<double> Lines(double across, double spacing) {
  const int n = std::max(1, int(std::ceil(across / spacing - 1e-9)));
  std::vector<double> at;
  for (int k = 0; k <= n; ++k) at.push_back(OnGrid(across * k / n));
  return at;
}

// A zigzag over the part: lines along x (or y when `alongY`), joined at their ends.
std::vector<Run> Zigzag(const MillSurface& s, double spacing, bool alongY) {
  const double length = OnGrid(alongY ? s.Height() : s.Width());
  const std::vector<double> at = Lines(alongY ? s.Width() : s.Height(), spacing);
  std::vector<Run> runs;
  for (size_t k = 0; k < at.size(); ++k) {
    const double from = k % 2 ? length : 0, to = k % 2 ? 0 : length;
    if (alongY) runs.push_back({at[k], from, at[k], to});
    else runs.push_back({from, at[k], to, at[k]});
    if (k + 1 < at.size()) {
      if (alongY) runs.push_back({at[k], to, at[k + 1], to});
      else runs.push_back({to, at[k], to, at[k + 1]});
    }
  }
  return runs;
}

double SampleStep(const MillSurface& s, const Cutter& c, double stepover) {
  return std::max(0.002, OnGrid(std::min({s.pitch, stepover, c.diameter / 8})));
}

}  // namespace

double OnGrid(double mm) { return std::round(mm * 1000) / 1000; }

std::vector<MillMove> FinishingPath(const MillSurface& surface, const FinishSettings& settings) {
  std::vector<MillMove> moves;
  const double step = SampleStep(surface, settings.cutter, settings.stepover);
  std::vector<bool> passes;
  if (settings.raster != Raster::Y) passes.push_back(false);
  if (settings.raster != Raster::X) passes.push_back(true);
  for (bool alongY : passes) {
    const std::vector<Run> runs = Zigzag(surface, settings.stepover, alongY);
    std::vector<std::vector<Station>> stations(runs.size());
    ForEach(runs.size(), settings.threads, [&](size_t k) {
      stations[k] = FinishRun(surface, settings.cutter, runs[k], step, settings.tolerance);
    });
    const Run& first = runs.front();
    if (!moves.empty()) moves.push_back({MillMove::Kind::Rapid, moves.back().x, moves.back().y, settings.safeZ});
    moves.push_back({MillMove::Kind::Rapid, first.x0, first.y0, settings.safeZ});
    moves.push_back({MillMove::Kind::Plunge, first.x0, first.y0, stations[0][0].z});
    for (size_t k = 0; k < runs.size(); ++k) AppendRun(runs[k], stations[k], moves);
  }
  moves.push_back({MillMove::Kind::Rapid, moves.back().x, moves.back().y, settings.safeZ});
  return moves;
}

std::vector<MillMove> RoughingPath(const MillSurface& surface, const RoughSettings& settings) {
  const Cutter& c = settings.cutter;
  const double spacing = 0.4 * c.diameter;
  const double step = SampleStep(surface, c, spacing);
  const double length = OnGrid(surface.Width());
  const std::vector<double> at = Lines(surface.Height(), spacing);
  const int n = std::max(1, int(std::ceil(length / step - 1e-9)));
  auto tAt = [&](int k) { return k == n ? length : OnGrid(k * step); };
  // The tip's lowest Z at each station of each line, and between each pair of stations the
  // highest of that at their midpoint and ends, raised by the stock to leave.
  std::vector<std::vector<double>> tip(at.size()), between(at.size());
  ForEach(at.size(), settings.threads, [&](size_t line) {
    auto z = [&](double x) { return DropCutter(surface, c, x, at[line]) + settings.stockToLeave; };
    tip[line].resize(n + 1);
    between[line].resize(n);
    for (int k = 0; k <= n; ++k) tip[line][k] = Ceil3(z(tAt(k)));
    for (int k = 0; k < n; ++k)
      between[line][k] = std::max({tip[line][k], tip[line][k + 1], z((tAt(k) + tAt(k + 1)) / 2)});
  });
  double lowest = 0;
  for (const auto& line : tip) lowest = std::min(lowest, *std::min_element(line.begin(), line.end()));
  std::vector<MillMove> moves;
  double x = 0, y = 0;
  auto cut = [&](double level, double y0, int from, int to) {  // stations from..to, either way
    if (!moves.empty()) moves.push_back({MillMove::Kind::Rapid, x, y, settings.safeZ});
    moves.push_back({MillMove::Kind::Rapid, tAt(from), y0, settings.safeZ});
    moves.push_back({MillMove::Kind::Plunge, tAt(from), y0, level});
    if (to != from) moves.push_back({MillMove::Kind::Feed, tAt(to), y0, level});
    x = tAt(to);
    y = y0;
  };
  for (int k = 1;; ++k) {
    const double level = std::max(OnGrid(-k * settings.stepDown), Ceil3(lowest));
    for (size_t line = 0; line < at.size(); ++line) {
      // Stretches where the cutter fits at this level; every other line backwards.
      std::vector<std::pair<int, int>> stretches;
      for (int s = 0; s <= n;) {
        if (tip[line][s] > level) {
          ++s;
          continue;
        }
        int e = s;
        while (e < n && between[line][e] <= level) ++e;
        stretches.push_back({s, e});
        s = e + 1;
      }
      if (line % 2) {
        std::reverse(stretches.begin(), stretches.end());
        for (auto [s, e] : stretches) cut(level, at[line], e, s);
      } else {
        for (auto [s, e] : stretches) cut(level, at[line], s, e);
      }
    }
    if (level <= Ceil3(lowest)) break;
  }
  if (!moves.empty()) moves.push_back({MillMove::Kind::Rapid, x, y, settings.safeZ});
  return moves;
}

}  // namespace relivox
