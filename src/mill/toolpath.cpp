#include "mill/toolpath.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <thread>

namespace relivox {

namespace {

// The tip is checked against the line joining two stations at its midpoint and at the other
// multiples of 1 / checks between them: a quarter for a ball, a sixteenth for a flat end or a
// V-bit, whose rim can run onto a steep flank with an infinitely steep rise.
int ChecksFor(const Cutter& c) { return c.shape == CutterShape::Ball ? 4 : 16; }

// An axis-aligned straight stretch of a path, start and end on the 0.001 mm grid.
struct Run {
  double x0, y0, x1, y1;
};

struct Station {
  double t, z;        // mm along the run, the tip's Z
  double lift = 0;    // how far above z a move through here must pass to clear the tip beside it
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

// Adds stations between a and b (a already kept, b not) until the tip rises no more than `crest`
// above the straight line between each pair and falls no more than half the tolerance under
// it, then lifts both of the pair by twice that rise: a concave tip is nowhere more than twice
// as far above a chord as at its midpoint, so the line then stays on or above it. Where the grid
// cannot split a pair further they are lifted all the same.
void Refine(const std::function<double(double)>& tip, Station a, Station b, int depth, double tolerance, int checks,
            std::vector<Station>& out) {
  const double crest = tolerance / 8;
  auto chord = [&](double t) { return a.z + (t - a.t) * (b.z - a.z) / (b.t - a.t); };
  auto raise = [&](double rise) {
    const double lift = std::max(0.0, 2 * rise);
    out.back().lift = std::max(out.back().lift, lift);
    b.lift = std::max(b.lift, lift);
    out.push_back(b);
  };
  const double mid = OnGrid((a.t + b.t) / 2);
  if (mid <= a.t || mid >= b.t || depth == 0) {
    double rise = -INFINITY;
    for (int k = 1; k < checks; ++k) {
      const double t = a.t + (b.t - a.t) * k / checks;
      rise = std::max(rise, tip(t) - chord(t));
    }
    raise(rise);
    return;
  }
  const Station m{mid, tip(mid)};
  double rise = m.z - chord(mid);
  bool fits = rise <= crest && m.z >= chord(mid) - tolerance / 2;
  // Where the tip bends both ways between a and b (a floor running into a steep flank) the
  // midpoint alone can miss it.
  for (int k = 1; k < checks && fits; ++k)
    if (2 * k != checks) {
      const double t = a.t + (b.t - a.t) * k / checks;
      rise = std::max(rise, tip(t) - chord(t));
      fits = rise <= crest;
    }
  if (fits) {
    raise(rise);
    return;
  }
  Refine(tip, a, m, depth - 1, tolerance, checks, out);
  Refine(tip, out.back(), b, depth - 1, tolerance, checks, out);
}

// The fewest moves that pass every station no lower than its tip and its lift and at most
// `tolerance` above the tip: from each kept point, as far as one straight line can stay within
// every station's band; the point that ends it is raised within its own band, onto that line.
std::vector<Station> Merge(const std::vector<Station>& s, double tolerance) {
  std::vector<Station> kept{{s.front().t, s.front().z + s.front().lift}};
  size_t a = 0;
  while (a + 1 < s.size()) {
    const Station from = kept.back();
    double lo = -INFINITY, hi = INFINITY;  // slopes from `from` that keep within every band so far
    size_t b = a + 1;
    for (size_t k = a + 1; k < s.size(); ++k) {
      const double dt = s[k].t - from.t;
      const double kLo = std::max(lo, (s[k].z + s[k].lift - from.z) / dt);
      const double kHi = std::min(hi, (s[k].z + tolerance - from.z) / dt);
      if (kLo > kHi) break;
      lo = kLo;
      hi = kHi;
      b = k;
    }
    // The lowest line of the window: the least material left above the relief.
    kept.push_back({s[b].t, std::max(s[b].z + s[b].lift, from.z + lo * (s[b].t - from.t))});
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
    Refine(tip, fine.back(), {t, tip(t)}, 14, tolerance, ChecksFor(cutter), fine);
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

namespace {

// The roughing cutter's tip, raised by the stock to leave, at every station of a square grid
// `step` apart over the part.
struct TipGrid {
  int columns = 0, rows = 0;
  std::vector<double> x, y;  // station coordinates, on the file's grid
  std::vector<double> z;
  double At(int i, int j) const { return z[size_t(j) * columns + i]; }
};

std::vector<double> Stations(double length, double step) {
  const int n = std::max(1, int(std::ceil(length / step - 1e-9)));
  std::vector<double> at;
  for (int k = 0; k <= n; ++k) at.push_back(k == n ? OnGrid(length) : OnGrid(k * step));
  return at;
}

struct Point2 {
  double x, y;
};

// The lines where the tip crosses `level`, by marching squares over the grid, each crossing
// found on its grid edge by bisection and each piece between two crossings split until its
// midpoint is within the level too. Every chain runs along the edge of where the cutter fits.
std::vector<std::vector<Point2>> Contours(const TipGrid& g, double level, const std::function<double(Point2)>& tip) {
  auto inside = [&](int i, int j) { return g.At(i, j) <= level; };
  // A crossing on the edge from (i, j) to the right (side 0) or up (side 1).
  auto key = [&](int i, int j, int side) { return (int64_t(j) * g.columns + i) * 2 + side; };
  // Onto the file's grid: of the four grid points round p, the one within the level that comes
  // closest to its edge.
  auto snap = [&](Point2 p) {
    const double x0 = std::floor(p.x * 1000) / 1000, y0 = std::floor(p.y * 1000) / 1000;
    Point2 best = p;
    double highest = -INFINITY;
    for (double dx : {0.0, 0.001})
      for (double dy : {0.0, 0.001}) {
        const Point2 at{OnGrid(x0 + dx), OnGrid(y0 + dy)};
        const double z = tip(at);
        if (z <= level && z > highest) highest = z, best = at;
      }
    return best;
  };
  std::map<int64_t, Point2> crossing;
  auto cross = [&](int i, int j, int side) {
    const int64_t k = key(i, j, side);
    if (auto at = crossing.find(k); at != crossing.end()) return k;
    Point2 in{g.x[i], g.y[j]}, out{side ? g.x[i] : g.x[i + 1], side ? g.y[j + 1] : g.y[j]};
    if (!inside(i, j)) std::swap(in, out);
    for (int n = 0; n < 16; ++n) {
      const Point2 mid{(in.x + out.x) / 2, (in.y + out.y) / 2};
      (tip(mid) <= level ? in : out) = mid;
    }
    crossing[k] = snap(in);
    return k;
  };
  std::map<int64_t, std::vector<int64_t>> links;
  auto link = [&](int64_t a, int64_t b) {
    links[a].push_back(b);
    links[b].push_back(a);
  };
  for (int j = 0; j + 1 < g.rows; ++j)
    for (int i = 0; i + 1 < g.columns; ++i) {
      const bool a = inside(i, j), b = inside(i + 1, j), c = inside(i + 1, j + 1), d = inside(i, j + 1);
      const int code = a | b << 1 | c << 2 | d << 3;
      if (code == 0 || code == 15) continue;
      // The cell's edges in order round it: bottom, right, top, left, and which of them are crossed.
      const int64_t edge[4] = {a != b ? cross(i, j, 0) : -1, b != c ? cross(i + 1, j, 1) : -1,
                               d != c ? cross(i, j + 1, 0) : -1, a != d ? cross(i, j, 1) : -1};
      std::vector<int64_t> crossed;
      for (int64_t e : edge)
        if (e >= 0) crossed.push_back(e);
      if (crossed.size() == 2) {
        link(crossed[0], crossed[1]);
      } else {
        // A saddle: joined round the corners that are inside, so that their pieces stay apart.
        if (a) link(edge[3], edge[0]), link(edge[1], edge[2]);
        else link(edge[0], edge[1]), link(edge[2], edge[3]);
      }
    }
  std::vector<std::vector<Point2>> chains;
  std::map<int64_t, bool> used;
  auto walk = [&](int64_t start) {
    std::vector<Point2> chain{crossing[start]};
    used[start] = true;
    for (int64_t at = start;;) {
      int64_t next = -1;
      for (int64_t n : links[at])
        if (!used[n]) next = n;
      if (next < 0) {
        // A closed loop comes back to its start.
        for (int64_t n : links[at])
          if (n == start && chain.size() > 2) chain.push_back(crossing[start]);
        break;
      }
      used[next] = true;
      chain.push_back(crossing[next]);
      at = next;
    }
    chains.push_back(std::move(chain));
  };
  for (auto& [k, to] : links)
    if (to.size() == 1 && !used[k]) walk(k);  // open chains from the part's edge first
  for (auto& [k, to] : links)
    if (!used[k]) walk(k);
  // Each piece between two crossings is split where the edge of the level runs more than half a
  // micron off its middle, at a crossing found across it.
  for (auto& chain : chains) {
    std::vector<Point2> split{chain.front()};
    std::function<void(Point2, Point2, int)> add = [&](Point2 p, Point2 q, int depth) {
      const double length = std::hypot(q.x - p.x, q.y - p.y);
      const Point2 mid{(p.x + q.x) / 2, (p.y + q.y) / 2};
      if (depth > 0 && length > 0.01) {
        const double nx = -(q.y - p.y), ny = q.x - p.x;  // across the piece, as long as it
        Point2 in{mid.x + nx, mid.y + ny}, out{mid.x - nx, mid.y - ny};
        if (tip(in) > level) std::swap(in, out);
        if (tip(in) <= level && tip(out) > level) {
          for (int n = 0; n < 16; ++n) {
            const Point2 m{(in.x + out.x) / 2, (in.y + out.y) / 2};
            (tip(m) <= level ? in : out) = m;
          }
          if (std::hypot(in.x - mid.x, in.y - mid.y) > 5e-4) {
            const Point2 at = snap(in);
            add(p, at, depth - 1);
            add(at, q, depth - 1);
            return;
          }
        }
      }
      split.push_back(q);
    };
    for (size_t k = 1; k < chain.size(); ++k) add(chain[k - 1], chain[k], 8);
    chain = std::move(split);
  }
  return chains;
}

}  // namespace

std::vector<MillMove> RoughingPath(const MillSurface& surface, const RoughSettings& settings) {
  const Cutter& c = settings.cutter;
  const double spacing = 0.4 * c.diameter;
  const double step = SampleStep(surface, c, spacing);
  auto lift = [&](Point2 p) { return DropCutter(surface, c, p.x, p.y) + settings.stockToLeave; };
  TipGrid g;
  g.x = Stations(surface.Width(), step);
  g.y = Stations(surface.Height(), step);
  g.columns = int(g.x.size());
  g.rows = int(g.y.size());
  g.z.resize(size_t(g.columns) * g.rows);
  ForEach(g.rows, settings.threads, [&](size_t j) {
    for (int i = 0; i < g.columns; ++i) g.z[j * g.columns + i] = lift({g.x[i], g.y[j]});
  });
  // Raster lines on every few rows of the grid, the last row included, and on each line the
  // highest tip between two stations (their midpoint too), so that a stretch stays in the level.
  std::vector<int> lines;
  const int every = std::max(1, int(spacing / step));
  for (int j = 0; j < g.rows; j += every) lines.push_back(j);
  if (lines.back() != g.rows - 1) lines.push_back(g.rows - 1);
  std::vector<std::vector<double>> between(lines.size());
  ForEach(lines.size(), settings.threads, [&](size_t line) {
    const int j = lines[line];
    for (int i = 0; i + 1 < g.columns; ++i)
      between[line].push_back(std::max({g.At(i, j), g.At(i + 1, j), lift({(g.x[i] + g.x[i + 1]) / 2, g.y[j]})}));
  });
  const double lowest = Ceil3(*std::min_element(g.z.begin(), g.z.end()));
  std::vector<MillMove> moves;
  double x = 0, y = 0;
  auto start = [&](double level, Point2 p) {
    if (!moves.empty()) moves.push_back({MillMove::Kind::Rapid, x, y, settings.safeZ});
    moves.push_back({MillMove::Kind::Rapid, p.x, p.y, settings.safeZ});
    moves.push_back({MillMove::Kind::Plunge, p.x, p.y, level});
    x = p.x, y = p.y;
  };
  auto feed = [&](double level, Point2 p) {
    if (p.x == x && p.y == y) return;
    moves.push_back({MillMove::Kind::Feed, p.x, p.y, level});
    x = p.x, y = p.y;
  };
  for (int k = 1;; ++k) {
    const double level = std::max(OnGrid(-k * settings.stepDown), lowest);
    for (size_t line = 0; line < lines.size(); ++line) {
      // Stretches where the cutter fits at this level; every other line backwards.
      const int j = lines[line];
      std::vector<std::pair<int, int>> stretches;
      for (int s = 0; s < g.columns;) {
        if (g.At(s, j) > level) {
          ++s;
          continue;
        }
        int e = s;
        while (e + 1 < g.columns && between[line][e] <= level) ++e;
        stretches.push_back({s, e});
        s = e + 1;
      }
      if (line % 2) {
        std::reverse(stretches.begin(), stretches.end());
        for (auto& st : stretches) std::swap(st.first, st.second);
      }
      for (auto [from, to] : stretches) {
        start(level, {g.x[from], g.y[j]});
        feed(level, {g.x[to], g.y[j]});
      }
    }
    // Then round the edge of the level, which the raster leaves ragged between its lines.
    for (const std::vector<Point2>& chain : Contours(g, level, lift)) {
      start(level, chain.front());
      for (const Point2& p : chain) feed(level, p);
    }
    if (level <= lowest) break;
  }
  if (!moves.empty()) moves.push_back({MillMove::Kind::Rapid, x, y, settings.safeZ});
  return moves;
}

}  // namespace relivox
