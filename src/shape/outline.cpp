// Outlined solids through a constrained Delaunay triangulation (CGAL): the outline's rings
// and, on an arc, the strip lines are held as constraints, the mesher's points inside are
// put in, and grid points are added where the surface strays from the bound.
#include "shape/outline.h"

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <numbers>

namespace relivox {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

using K = CGAL::Exact_predicates_inexact_constructions_kernel;
using Vb = CGAL::Triangulation_vertex_base_with_info_2<uint32_t, K>;
using Fb = CGAL::Constrained_triangulation_face_base_2<K>;
using Tds = CGAL::Triangulation_data_structure_2<Vb, Fb>;
using Cdt = CGAL::Constrained_Delaunay_triangulation_2<K, Tds, CGAL::Exact_predicates_tag>;
using Xy = std::array<double, 2>;

// A closed curve p(t), t in 0..2 pi, as chords within `tolerance` of it: intervals halved
// until three points inside each lie within it of its chord.
Ring SampleCurve(const std::function<Xy(double)>& p, double tolerance) {
  Ring ring;
  std::function<void(double, double, int)> add = [&](double t0, double t1, int depth) {
    const Xy a = p(t0), b = p(t1);
    const double dx = b[0] - a[0], dy = b[1] - a[1], length = std::hypot(dx, dy);
    double worst = 0;
    for (double s : {0.25, 0.5, 0.75}) {
      const Xy q = p(t0 + s * (t1 - t0));
      const double off = length > 0 ? std::abs((q[0] - a[0]) * dy - (q[1] - a[1]) * dx) / length
                                    : std::hypot(q[0] - a[0], q[1] - a[1]);
      worst = std::max(worst, off);
    }
    if (worst > tolerance && depth < 24) {
      add(t0, (t0 + t1) / 2, depth + 1);
      add((t0 + t1) / 2, t1, depth + 1);
      return;
    }
    ring.push_back(a);
  };
  constexpr int kStart = 64;
  for (int k = 0; k < kStart; ++k) add(2 * kPi * k / kStart, 2 * kPi * (k + 1) / kStart, 0);
  return ring;
}

// The field's height at (x, y) in grid units, bilinear between its vertices.
double HeightAt(const Heightfield& f, double x, double y) {
  const double row = f.rows - 1 - y;
  const int c = std::clamp(int(std::floor(x)), 0, f.columns - 2), r = std::clamp(int(std::floor(row)), 0, f.rows - 2);
  const double s = std::clamp(x - c, 0.0, 1.0), t = std::clamp(row - r, 0.0, 1.0);
  return (1 - t) * ((1 - s) * f.At(c, r) + s * f.At(c + 1, r)) + t * ((1 - s) * f.At(c, r + 1) + s * f.At(c + 1, r + 1));
}

// Squared distances to the nearest zero of `f` along one line (Felzenszwalb and
// Huttenlocher's lower envelope of parabolas).
void DistanceLine(std::vector<double>& f) {
  const int n = int(f.size());
  std::vector<double> d(n), z(n + 1);
  std::vector<int> v(n);
  int k = 0;
  v[0] = 0;
  z[0] = -1e300;
  z[1] = 1e300;
  for (int q = 1; q < n; ++q) {
    double s;
    while (true) {
      s = ((f[q] + double(q) * q) - (f[v[k]] + double(v[k]) * v[k])) / (2.0 * q - 2.0 * v[k]);
      if (s > z[k] || k == 0) break;
      --k;
    }
    if (s <= z[k]) {
      v[0] = q;
      z[0] = -1e300;
      z[1] = 1e300;
      k = 0;
      continue;
    }
    ++k;
    v[k] = q;
    z[k] = s;
    z[k + 1] = 1e300;
  }
  k = 0;
  for (int q = 0; q < n; ++q) {
    while (z[k + 1] < q) ++k;
    d[q] = double(q - v[k]) * (q - v[k]) + f[v[k]];
  }
  f = d;
}

}  // namespace

Outline OvalOutline(int columns, int rows, double tolerance) {
  const double a = (columns - 1) / 2.0, b = (rows - 1) / 2.0;
  return {{SampleCurve([&](double t) { return Xy{a + a * std::cos(t), b + b * std::sin(t)}; }, tolerance)}};
}

Outline HeartOutline(int columns, int rows, double tolerance) {
  auto heart = [](double t) {
    const double s = std::sin(t);
    return Xy{16 * s * s * s, 13 * std::cos(t) - 5 * std::cos(2 * t) - 2 * std::cos(3 * t) - std::cos(4 * t)};
  };
  Xy lo{1e300, 1e300}, hi{-1e300, -1e300};
  for (int k = 0; k < 20000; ++k) {
    const Xy p = heart(2 * kPi * k / 20000);
    for (int i = 0; i < 2; ++i) lo[i] = std::min(lo[i], p[i]), hi[i] = std::max(hi[i], p[i]);
  }
  const double sx = (columns - 1) / (hi[0] - lo[0]), sy = (rows - 1) / (hi[1] - lo[1]);
  return {{SampleCurve([&](double t) {
    const Xy p = heart(t);
    return Xy{std::clamp((p[0] - lo[0]) * sx, 0.0, columns - 1.0), std::clamp((p[1] - lo[1]) * sy, 0.0, rows - 1.0)};
  }, tolerance)}};
}

Outline RectOutline(int columns, int rows) {
  return {{Ring{{0, 0}, {columns - 1.0, 0}, {columns - 1.0, rows - 1.0}, {0, rows - 1.0}}}};
}

Outline LevelOutline(const std::vector<float>& level, int columns, int rows) {
  // Marching squares over the grid padded by one vertex of 0 all round, so every ring closes.
  const int w = columns + 2, h = rows + 2;
  auto value = [&](int i, int j) {  // padded column i, padded row j (0 at the top)
    if (i < 1 || j < 1 || i > columns || j > rows) return -0.5;
    return double(level[size_t(j - 1) * columns + (i - 1)]) - 0.5;
  };
  auto inside = [&](int i, int j) { return value(i, j) > 0; };
  // A crossing on the edge from (i, j) rightwards (kind 0) or downwards (kind 1).
  std::map<std::array<int, 3>, int> crossingOf;
  std::vector<Xy> points;
  std::vector<std::array<int, 2>> links;
  auto crossing = [&](int kind, int i, int j) {
    auto [at, fresh] = crossingOf.emplace(std::array<int, 3>{kind, i, j}, int(points.size()));
    if (fresh) {
      const int i2 = kind == 0 ? i + 1 : i, j2 = kind == 0 ? j : j + 1;
      const double a = value(i, j), b = value(i2, j2);
      // Kept off the vertices, so that no two crossings meet.
      const double t = std::clamp(a / (a - b), 0.1, 0.9);
      const double ci = i + t * (i2 - i) - 1, cj = j + t * (j2 - j) - 1;
      points.push_back({ci, rows - 1 - cj});
      links.push_back({-1, -1});
    }
    return at->second;
  };
  auto link = [&](int p, int q) {
    (links[p][0] < 0 ? links[p][0] : links[p][1]) = q;
    (links[q][0] < 0 ? links[q][0] : links[q][1]) = p;
  };
  for (int j = 0; j + 1 < h; ++j)
    for (int i = 0; i + 1 < w; ++i) {
      const bool a = inside(i, j), b = inside(i + 1, j), c = inside(i + 1, j + 1), d = inside(i, j + 1);
      const int code = a | b << 1 | c << 2 | d << 3;
      if (code == 0 || code == 15) continue;
      auto top = [&] { return crossing(0, i, j); };
      auto bottom = [&] { return crossing(0, i, j + 1); };
      auto left = [&] { return crossing(1, i, j); };
      auto right = [&] { return crossing(1, i + 1, j); };
      const double centre = value(i, j) + value(i + 1, j) + value(i + 1, j + 1) + value(i, j + 1);
      switch (code) {
        case 1: case 14: link(left(), top()); break;
        case 2: case 13: link(top(), right()); break;
        case 4: case 11: link(right(), bottom()); break;
        case 8: case 7: link(bottom(), left()); break;
        case 3: case 12: link(left(), right()); break;
        case 6: case 9: link(top(), bottom()); break;
        case 5:  // a and c inside
          if (centre > 0) link(left(), bottom()), link(top(), right());
          else link(left(), top()), link(right(), bottom());
          break;
        case 10:  // b and d inside
          if (centre > 0) link(left(), top()), link(right(), bottom());
          else link(left(), bottom()), link(top(), right());
          break;
      }
    }
  Outline outline;
  std::vector<bool> seen(points.size(), false);
  for (size_t s = 0; s < points.size(); ++s) {
    if (seen[s]) continue;
    Ring ring;
    int previous = -1, at = int(s);
    while (!seen[at]) {
      seen[at] = true;
      ring.push_back(points[at]);
      const int next = links[at][0] != previous ? links[at][0] : links[at][1];
      previous = at;
      at = next;
      if (at < 0) break;
    }
    if (ring.size() >= 3) outline.rings.push_back(std::move(ring));
  }
  return outline;
}

void AddHole(Outline& outline, double x, double y, double radius, double tolerance) {
  outline.rings.push_back(
      SampleCurve([&](double t) { return Xy{x + radius * std::cos(t), y + radius * std::sin(t)}; }, tolerance));
}

InsideTest::InsideTest(const Outline& outline) {
  double lo = 1e300, hi = -1e300;
  for (const Ring& ring : outline.rings)
    for (const Xy& p : ring) lo = std::min(lo, p[1]), hi = std::max(hi, p[1]);
  if (lo > hi) return;
  low_ = std::floor(lo);
  bands_.resize(size_t(std::ceil(hi) - low_) + 1);
  for (const Ring& ring : outline.rings)
    for (size_t k = 0; k < ring.size(); ++k) {
      const Xy a = ring[k], b = ring[(k + 1) % ring.size()];
      const int first = int(std::floor(std::min(a[1], b[1]) - low_)), last = int(std::floor(std::max(a[1], b[1]) - low_));
      for (int band = first; band <= last; ++band) bands_[band].push_back({a[0], a[1], b[0], b[1]});
    }
}

bool InsideTest::operator()(double x, double y) const {
  const double at = std::floor(y - low_);
  if (at < 0 || at >= double(bands_.size())) return false;
  bool in = false;
  for (const Edge& e : bands_[size_t(at)])
    if ((e.y0 > y) != (e.y1 > y) && x < e.x0 + (y - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0)) in = !in;
  return in;
}

void FrameAlongOutline(Heightfield& f, const Outline& outline, double frame, float height) {
  if (!(frame > 0)) return;
  const InsideTest inside(outline);
  // Squared distance of each vertex to the nearest vertex outside, the grid's surround counted outside.
  const int w = f.columns + 2, h = f.rows + 2;
  std::vector<double> d(size_t(w) * h, 0.0);
  for (int r = 0; r < f.rows; ++r)
    for (int c = 0; c < f.columns; ++c)
      if (inside(c, f.rows - 1 - r)) d[size_t(r + 1) * w + c + 1] = 1e18;
  std::vector<double> line;
  for (int j = 0; j < h; ++j) {
    line.assign(d.begin() + ptrdiff_t(j) * w, d.begin() + ptrdiff_t(j + 1) * w);
    DistanceLine(line);
    std::copy(line.begin(), line.end(), d.begin() + ptrdiff_t(j) * w);
  }
  for (int i = 0; i < w; ++i) {
    line.resize(h);
    for (int j = 0; j < h; ++j) line[j] = d[size_t(j) * w + i];
    DistanceLine(line);
    for (int j = 0; j < h; ++j) d[size_t(j) * w + i] = line[j];
  }
  for (int r = 0; r < f.rows; ++r)
    for (int c = 0; c < f.columns; ++c) {
      const double squared = d[size_t(r + 1) * w + c + 1];
      if (squared > 0 && squared <= (frame + 0.5) * (frame + 0.5)) f.At(c, r) = height;
    }
}

Solid BuildOutlinedSolid(const Heightfield& f, const SurfaceMesh& kept, const Outline& outlineIn, const ShapeMap& map,
                         int cutColumns, double bound, std::string* error) {
  Solid solid;
  std::vector<std::array<double, 3>> local;  // (x, y, h) in grid units and mm
  auto point = [&](double x, double y, double h) {
    local.push_back({x, y, h});
    return uint32_t(local.size() - 1);
  };
  // The rings on a coarse binary step, and halved where the field between two of their
  // points strays from the straight line by more than the bound or (on an arc) where they
  // span more columns than a strip. Halving keeps the new points exactly on the line (the
  // step has few bits), so that no triangle is made of three points almost on a line, which
  // float coordinates would flatten.
  const bool curved = map.kind != ShapeKind::Flat;
  const double widest = curved ? cutColumns : 1e300;
  // The step is the largest power of two that moves a point by at most a third of the bound
  // (half a step across a diagonal), between a 64th and a 16th of a grid step.
  const double boundSteps = (bound > 0 ? bound : 0.01) / f.pitch;
  const double step = std::clamp(std::exp2(std::floor(std::log2(boundSteps / 3 * std::sqrt(2.0)))), 1.0 / 64, 1.0 / 16);
  auto snap = [step](double v) { return std::round(v / step) * step; };
  const double ringBound = bound > 0 ? bound : 0.01;  // with every vertex kept, the usual bound
  Outline outline;
  for (const Ring& ring : outlineIn.rings) {
    Ring snapped;
    for (const Xy& p : ring) {
      const Xy q{snap(p[0]), snap(p[1])};
      if (snapped.empty() || q != snapped.back()) snapped.push_back(q);
    }
    while (snapped.size() > 1 && snapped.front() == snapped.back()) snapped.pop_back();
    Ring out;
    for (size_t k = 0; k < snapped.size(); ++k) {
      std::function<void(const Xy&, const Xy&, int)> add = [&](const Xy& p, const Xy& q, int depth) {
        const double hp = HeightAt(f, p[0], p[1]), hq = HeightAt(f, q[0], q[1]);
        const int samples = std::max(2, int(std::ceil(2 * std::hypot(q[0] - p[0], q[1] - p[1]))));
        double worst = 0;
        for (int i = 1; i < samples; ++i) {
          const double t = double(i) / samples;
          worst = std::max(worst, std::abs(HeightAt(f, p[0] + t * (q[0] - p[0]), p[1] + t * (q[1] - p[1])) -
                                           (hp + t * (hq - hp))));
        }
        if ((worst > ringBound || std::abs(q[0] - p[0]) > widest) && depth < 8) {
          const Xy m{(p[0] + q[0]) / 2, (p[1] + q[1]) / 2};
          add(p, m, depth + 1);
          add(m, q, depth + 1);
          return;
        }
        out.push_back(p);
      };
      add(snapped[k], snapped[(k + 1) % snapped.size()], 0);
    }
    if (out.size() >= 3) outline.rings.push_back(std::move(out));
  }
  const InsideTest inside(outline);

  Cdt surface;
  std::map<Xy, Cdt::Vertex_handle> byPlace;
  auto vertex = [&](Cdt& cdt, std::map<Xy, Cdt::Vertex_handle>& places, const Xy& p, double h) {
    auto found = places.find(p);
    if (found != places.end()) return found->second;
    Cdt::Vertex_handle v = cdt.insert(K::Point_2(p[0], p[1]));
    v->info() = point(p[0], p[1], h);
    places.emplace(p, v);
    return v;
  };
  for (const Ring& ring : outline.rings) {
    std::vector<Cdt::Vertex_handle> handles;
    for (const Xy& p : ring) handles.push_back(vertex(surface, byPlace, p, HeightAt(f, p[0], p[1])));
    for (size_t k = 0; k < handles.size(); ++k)
      if (handles[k] != handles[(k + 1) % handles.size()]) surface.insert_constraint(handles[k], handles[(k + 1) % handles.size()]);
  }

  auto inDomain = [&](const Cdt& cdt, Cdt::Face_handle face) {
    if (cdt.is_infinite(face)) return false;
    double x = 0, y = 0;
    for (int i = 0; i < 3; ++i) x += face->vertex(i)->point().x() / 3, y += face->vertex(i)->point().y() / 3;
    return inside(x, y);
  };
  // Grid points put into a triangulation, each once.
  struct Filler {
    Cdt& cdt;
    std::map<Xy, Cdt::Vertex_handle>& places;
    std::vector<uint8_t> taken;
    Cdt::Face_handle near{};  // where the last point went: the next one is usually close by
  };
  auto put = [&](Filler& into, int c, int r, double h) {
    const size_t at = size_t(r) * f.columns + c;
    if (into.taken[at]) return;
    into.taken[at] = 1;
    const Xy p{double(c), double(f.rows - 1 - r)};
    if (!inside(p[0], p[1]) || into.places.count(p)) return;
    Cdt::Vertex_handle v = into.cdt.insert(K::Point_2(p[0], p[1]), into.near);
    into.near = v->face();
    v->info() = point(p[0], p[1], h);
    into.places.emplace(p, v);
  };
  // Until no triangle inside has a grid point above the bound (when `heights`) and, on an
  // arc, none spans more columns than a strip: the worst point of each, or the one nearest
  // the middle of one too wide, goes in.
  auto refine = [&](Filler& into, bool heights) {
    for (int pass = 0; pass < 400; ++pass) {
      std::vector<std::array<int, 2>> chosen;
      for (auto face = into.cdt.finite_faces_begin(); face != into.cdt.finite_faces_end(); ++face) {
        if (!inDomain(into.cdt, face)) continue;
        std::array<Xy, 3> p;
        std::array<double, 3> h;
        for (int i = 0; i < 3; ++i) {
          p[i] = {face->vertex(i)->point().x(), face->vertex(i)->point().y()};
          h[i] = local[face->vertex(i)->info()][2];
        }
        const double area = (p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) - (p[1][1] - p[0][1]) * (p[2][0] - p[0][0]);
        const double left = std::min({p[0][0], p[1][0], p[2][0]}), right = std::max({p[0][0], p[1][0], p[2][0]});
        const bool wide = curved && right - left > widest;
        if (area == 0 || (!heights && !wide)) continue;
        const double mx = (p[0][0] + p[1][0] + p[2][0]) / 3, my = (p[0][1] + p[1][1] + p[2][1]) / 3;
        double most = heights && bound > 0 ? bound : 1e300, nearest = 1e300;
        std::array<int, 2> worst{-1, -1}, middle{-1, -1};
        const int y0 = int(std::ceil(std::min({p[0][1], p[1][1], p[2][1]}))), y1 = int(std::floor(std::max({p[0][1], p[1][1], p[2][1]})));
        for (int y = std::max(y0, 0); y <= std::min(y1, f.rows - 1); ++y)
          for (int x = std::max(int(std::ceil(left)), 0); x <= std::min(int(std::floor(right)), f.columns - 1); ++x) {
            const double l1 = ((p[1][0] - x) * (p[2][1] - y) - (p[1][1] - y) * (p[2][0] - x)) / area;
            const double l2 = ((p[2][0] - x) * (p[0][1] - y) - (p[2][1] - y) * (p[0][0] - x)) / area;
            const double l3 = 1 - l1 - l2;
            const int r = f.rows - 1 - y;
            if (l1 <= 1e-9 || l2 <= 1e-9 || l3 <= 1e-9 || into.taken[size_t(r) * f.columns + x]) continue;
            if (heights) {
              const double e = std::abs(l1 * h[0] + l2 * h[1] + l3 * h[2] - f.At(x, r));
              if (e > most) most = e, worst = {x, r};
            }
            const double d = std::hypot(x - mx, y - my);
            if (wide && d < nearest) nearest = d, middle = {x, r};
          }
        if (worst[0] >= 0) chosen.push_back(worst);
        else if (middle[0] >= 0) chosen.push_back(middle);
      }
      if (chosen.empty()) break;
      for (const auto& w : chosen) put(into, w[0], w[1], f.At(w[0], w[1]));
    }
  };
  // The mesher's points inside, then refined.
  Filler top{surface, byPlace, std::vector<uint8_t>(size_t(f.columns) * f.rows, 0)};
  for (const auto& t : kept.triangles)
    for (uint32_t v : t) put(top, int(v % f.columns), int(v / f.columns), f.At(int(v % f.columns), int(v / f.columns)));
  refine(top, true);

  // The surface, then walls down from each edge between a face inside and one outside.
  std::vector<uint32_t> index, back;
  std::vector<std::array<double, 3>> placed;
  auto use = [&](uint32_t v, bool atBack) {
    std::vector<uint32_t>& slot = atBack ? back : index;
    if (slot.size() < local.size()) slot.resize(local.size(), kNone);
    if (slot[v] == kNone) {
      slot[v] = uint32_t(placed.size());
      placed.push_back({local[v][0], local[v][1], atBack ? 0.0 : local[v][2]});
    }
    return slot[v];
  };
  std::vector<std::array<Cdt::Vertex_handle, 2>> edges;
  for (auto face = surface.finite_faces_begin(); face != surface.finite_faces_end(); ++face) {
    if (!inDomain(surface, face)) continue;
    solid.triangles.push_back({use(face->vertex(0)->info(), false), use(face->vertex(1)->info(), false),
                               use(face->vertex(2)->info(), false)});
    for (int i = 0; i < 3; ++i)
      if (!inDomain(surface, face->neighbor(i))) edges.push_back({face->vertex(surface.ccw(i)), face->vertex(surface.cw(i))});
  }
  if (solid.triangles.empty()) {
    if (error) *error = "the outline leaves nothing of the picture";
    return {};
  }
  solid.surfaceTriangles = solid.triangles.size();
  for (const auto& e : edges) {
    const uint32_t a = use(e[0]->info(), false), b = use(e[1]->info(), false);
    const uint32_t pa = use(e[0]->info(), true), pb = use(e[1]->info(), true);
    solid.triangles.push_back({pa, pb, b});
    solid.triangles.push_back({pa, b, a});
  }
  // The back face over the same border, facing away from the relief; on an arc with grid
  // points inside where its triangles would be wider than a strip.
  Cdt base;
  std::map<Xy, Cdt::Vertex_handle> basePlaces;
  auto baseVertex = [&](Cdt::Vertex_handle v) {
    const Xy p{v->point().x(), v->point().y()};
    auto found = basePlaces.find(p);
    if (found != basePlaces.end()) return found->second;
    Cdt::Vertex_handle b = base.insert(v->point());
    b->info() = v->info();
    basePlaces.emplace(p, b);
    return b;
  };
  for (const auto& e : edges) base.insert_constraint(baseVertex(e[0]), baseVertex(e[1]));
  if (curved) {
    Filler bottom{base, basePlaces, std::vector<uint8_t>(size_t(f.columns) * f.rows, 0)};
    for (int c = 0; c < f.columns; c += cutColumns)
      for (int r = 0; r < f.rows; ++r) put(bottom, c, r, 0.0);
    refine(bottom, false);
  }
  for (auto face = base.finite_faces_begin(); face != base.finite_faces_end(); ++face) {
    if (!inDomain(base, face)) continue;
    solid.triangles.push_back({use(face->vertex(0)->info(), true), use(face->vertex(2)->info(), true),
                               use(face->vertex(1)->info(), true)});
  }
  if (map.inside)
    for (auto& t : solid.triangles) std::swap(t[1], t[2]);
  for (const auto& p : placed) {
    const auto q = MapPoint(map, p[0] * f.pitch, p[1] * f.pitch, p[2]);
    solid.vertices.push_back({float(q[0]), float(q[1]), float(q[2])});
  }
  return solid;
}

}  // namespace relivox
