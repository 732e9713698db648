// Greedy insertion over tiles, then pruning. The grid is cut into square tiles along fixed
// seam lines. Each seam segment and each border side is first reduced on its own, as a 1-D
// profile, to the points a greedy walk keeps so that every point of the profile stays within
// the bound; those points are fixed, so the two tiles beside a seam meet edge to edge and the
// walls can follow the border. Each tile then starts from its border polygon and repeatedly
// inserts the grid point of largest error (each triangle keeps its worst point as it is made)
// into a Delaunay triangulation, until no point is above the bound (where the seams show that
// a tile will keep most of its points, all go in at once instead). Last, every inserted point
// is tried for removal by triangulating the hole it leaves again, in any way that the data,
// not Delaunay, allow: a point halfway along a slope goes on an edge that runs through it.
// A second round, asked for (MesherSettings::turnEdges), widens each hole by the triangles
// beyond it, so an edge between two kept points may turn as a point goes (a ridge across the
// grid's diagonals). Two short ways settle most points of a laid tile as that search would:
// a point whose star is still the laid grid's stays unless a triangle of its six neighbours
// meets its height, and a hole that holds no grid point but the removed one needs no scan.
// A tile is a sequential computation of its own, so tiles run on any number of threads and
// are joined in tile order: the same input gives the same mesh on any thread count.
// Neighbouring tiles that are flat within the bound are first joined into one block, with no
// seam between them and the grid's edges along it reduced whole, so a flat picture is two
// triangles.
//
// What was weighed: a right-triangulated hierarchy (bottom-up errors, linear time) is fast
// but bound to halvings of right triangles, so a photograph at a tight bound needs far more
// triangles; one greedy insertion over the whole grid has no seams but runs on one thread and
// rescans ever larger triangles early on; flips chosen by the error instead of Delaunay save
// triangles along sharp edges but make slivers and cost a rescan per flip tried. Small tiles
// (64 cells) bound the early rescans and give enough pieces for the cores; the seams cost a
// fraction of a percent of the points; with the pruning, photographs take a quarter to a
// third fewer triangles than the plain greedy insertion. The pruning's second round, over
// holes widened by the triangles beyond them, takes longer than the first for a
// further 4 to 7 % fewer triangles; refanning a star from one neighbour alone, as a half-edge
// collapse does, leaves 2 to 4 % more than any triangulation of the hole. No library was
// used: the triangulators at hand place given points; none chooses them within an error.
#include "relief/mesher.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/work_pool.h"

namespace relivox {
namespace {

int64_t Orient(GridPoint a, GridPoint b, GridPoint c) {
  return int64_t{b.column - a.column} * (c.row - a.row) - int64_t{b.row - a.row} * (c.column - a.column);
}

// d strictly inside the circle through a, b, c (which turn positively). Exact in 64 bits for
// coordinates within a tile (differences up to 4096).
bool InCircle(GridPoint a, GridPoint b, GridPoint c, GridPoint d) {
  const int64_t ax = a.column - d.column, ay = a.row - d.row;
  const int64_t bx = b.column - d.column, by = b.row - d.row;
  const int64_t cx = c.column - d.column, cy = c.row - d.row;
  const int64_t a2 = ax * ax + ay * ay, b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
  return ax * (by * c2 - b2 * cy) - ay * (bx * c2 - b2 * cx) + a2 * (bx * cy - by * cx) > 0;
}

// The points kept on the profile heights[first], heights[first + stride], ...: from each
// kept point the walk goes as far as a straight line can reach with every point under it
// within `bound`, and keeps that end. Both ends are kept. Returns steps from `first`.
std::vector<int> ReduceProfile(const float* heights, ptrdiff_t stride, int count, double bound, double* reached) {
  std::vector<int> kept{0};
  int anchor = 0;
  while (anchor < count - 1) {
    const double h0 = heights[anchor * stride];
    double lo = -std::numeric_limits<double>::infinity(), hi = std::numeric_limits<double>::infinity();
    int end = anchor + 1;
    for (int k = anchor + 1; k < count; ++k) {
      const double h = heights[k * stride], run = k - anchor;
      const double slope = (h - h0) / run;
      if (slope >= lo && slope <= hi) end = k;
      lo = std::max(lo, (h - bound - h0) / run);
      hi = std::min(hi, (h + bound - h0) / run);
      if (lo > hi) break;
    }
    kept.push_back(end);
    anchor = end;
  }
  // The error actually reached, by the same interpolation the surface makes.
  for (size_t s = 0; s + 1 < kept.size(); ++s) {
    const int a = kept[s], b = kept[s + 1];
    const double ha = heights[a * stride], hb = heights[b * stride];
    for (int k = a + 1; k < b; ++k) {
      const double z = ha + (hb - ha) * (k - a) / (b - a);
      *reached = std::max(*reached, std::abs(z - heights[k * stride]));
    }
  }
  return kept;
}

// Edge i of a triangle runs from v[i] to v[(i + 1) % 3]; n[i] is the triangle across it, or
// -1 on the tile's border. Corners turn positively in (column, row).
struct Triangle {
  int v[3];
  int n[3];
  double error;  // the largest error of a point in the triangle that is not a corner
  GridPoint worst;
  uint32_t stamp;  // changes whenever the triangle does, so that old queue entries are dropped
};

struct Candidate {
  int triangle;
  uint32_t stamp;
};

// Triangles waiting for their worst point to go in, by error: 16 buckets an octave above the
// bound (the top bits of the error's floating-point form, which order as the errors do), last
// in first out within a bucket. That is nearly the order of largest error first, at a
// fraction of a heap's cost, and as deterministic.
struct Queue {
  static constexpr int kBuckets = 4096;
  std::vector<std::vector<Candidate>> buckets;
  int top = -1;
  uint64_t floor = 0;

  void Push(double error, Candidate c) {
    const uint64_t b = (std::bit_cast<uint64_t>(error) >> 48) - floor;
    const int k = static_cast<int>(std::min<uint64_t>(b, kBuckets - 1));
    if (buckets.size() <= static_cast<size_t>(k)) buckets.resize(k + 1);
    buckets[k].push_back(c);
    top = std::max(top, k);
  }
  bool Pop(Candidate* c) {
    while (top >= 0 && buckets[top].empty()) --top;
    if (top < 0) return false;
    *c = buckets[top].back();
    buckets[top].pop_back();
    return true;
  }
};

struct Tile {
  int c0, r0, c1, r1;  // corners, included; interior points lie strictly between
};

struct Worst {
  double error = -1;  // -1: no point
  GridPoint at{};
};

// Stars of up to this many triangles are retriangulated in any way that fits; larger ones,
// which only flat stretches make, are refanned from a neighbour.
constexpr int kMostRing = 16;

// The six neighbours of an inner point of the laid grid (LayGrid), turning positively about
// it, and the triangles of them that hold it (on a side too), with each corner's weight there:
// twice the area of the point and the other two corners.
constexpr GridPoint kLaidRing[6] = {{1, 0}, {0, 1}, {-1, 1}, {-1, 0}, {0, -1}, {1, -1}};
struct RingTriangle {
  int a, l, b;
  double wa, wl, wb;
};
struct LaidTriangles {
  RingTriangle t[20];
  int count = 0;
};
constexpr int Cross(GridPoint p, GridPoint q) { return p.column * q.row - p.row * q.column; }
constexpr LaidTriangles kLaidTriangles = [] {
  LaidTriangles out{};
  for (int a = 0; a < 6; ++a)
    for (int l = a + 1; l < 6; ++l)
      for (int b = l + 1; b < 6; ++b) {
        const int wa = Cross(kLaidRing[l], kLaidRing[b]), wl = Cross(kLaidRing[b], kLaidRing[a]);
        const int wb = Cross(kLaidRing[a], kLaidRing[l]);
        if (wa >= 0 && wl >= 0 && wb >= 0 && wa + wl + wb > 0)
          out.t[out.count++] = {a, l, b, 1.0 * wa, 1.0 * wl, 1.0 * wb};
      }
  return out;
}();

// The hole that removing a point leaves: its ring of corners, turning positively around it
// and all in its sight, and what is known so far of the diagonals and triangles over it.
// Kept from point to point, so the pruning allocates nothing per point.
struct Hole {
  int k = 0;
  GridPoint q[kMostRing];
  double h[kMostRing];
  double rise[kMostRing];                 // h less the removed point's height
  double side[kMostRing][kMostRing];      // twice the area of the removed point, q[a], q[b] (exact)
  int8_t diagonal[kMostRing][kMostRing];  // -1 not known yet, 0 leaves the ring, 1 inside it
  int8_t chain[kMostRing][kMostRing];     // the ring from a on to b, closed by b-a: -1, 0 or 1
  int8_t split[kMostRing][kMostRing];     // the third corner of the triangle on b-a there
  uint32_t stamp = 0;                     // a triangle's error below is known when its stamp is this
  GridPoint v;                            // the removed point
  bool bare = false;                      // no grid point under the hole but v and the ring's corners
  std::vector<uint32_t> known = std::vector<uint32_t>(kMostRing * kMostRing * kMostRing, 0);
  std::vector<Worst> fit = std::vector<Worst>(kMostRing * kMostRing * kMostRing);
};

struct TileMesh {
  const Heightfield& field;
  Tile tile;
  double bound;
  std::vector<GridPoint> points;
  std::vector<Triangle> triangles;
  Queue queue;
  std::vector<int> touched;
  std::vector<std::pair<int, int>> edges;  // (triangle, edge) waiting for the Delaunay test
  std::vector<int> around;                 // a triangle at each point, for the pruning
  Hole hole;
  bool turnEdges = false;                  // the pruning's second round, over widened holes
  std::vector<uint8_t> laid;               // 1: the point's star is still the laid grid's
};

void Rotate(Triangle& t, int by) {
  if (by == 0) return;
  const int v[3] = {t.v[0], t.v[1], t.v[2]}, n[3] = {t.n[0], t.n[1], t.n[2]};
  for (int i = 0; i < 3; ++i) {
    t.v[i] = v[(i + by) % 3];
    t.n[i] = n[(i + by) % 3];
  }
}

void Relink(TileMesh& m, int t, int from, int to) {
  if (t < 0) return;
  for (int& n : m.triangles[t].n)
    if (n == from) {
      n = to;
      return;
    }
}

int64_t FloorDiv(int64_t n, int64_t d) {  // d > 0
  const int64_t q = n / d;
  return q * d > n ? q - 1 : q;
}

// The largest |base + a x - h[x]| for x in lo..hi, with four running maxima so that the
// loop does not wait on one.
double RowWorst(const float* h, int64_t lo, int64_t hi, double base, double a) {
  double m0 = -1, m1 = -1, m2 = -1, m3 = -1;
  int64_t x = lo;
  for (; x + 3 <= hi; x += 4) {
    const double xd = static_cast<double>(x);
    m0 = std::max(m0, std::abs(base + a * xd - h[x]));
    m1 = std::max(m1, std::abs(base + a * (xd + 1) - h[x + 1]));
    m2 = std::max(m2, std::abs(base + a * (xd + 2) - h[x + 2]));
    m3 = std::max(m3, std::abs(base + a * (xd + 3) - h[x + 3]));
  }
  for (; x <= hi; ++x) m0 = std::max(m0, std::abs(base + a * static_cast<double>(x) - h[x]));
  return std::max(std::max(m0, m1), std::max(m2, m3));
}

// The worst point of the triangle p (turning positively): rows and columns by exact integer
// bounds, the tile's border left out (its points were reduced with their seam), the corners
// skipped. Stops early once a point is above `enough`.
Worst WorstPoint(const TileMesh& m, const GridPoint p[3], double enough) {
  const Heightfield& f = m.field;
  const double z0 = f.At(p[0].column, p[0].row);
  const double dz1 = f.At(p[1].column, p[1].row) - z0, dz2 = f.At(p[2].column, p[2].row) - z0;
  const double dx1 = p[1].column - p[0].column, dy1 = p[1].row - p[0].row;
  const double dx2 = p[2].column - p[0].column, dy2 = p[2].row - p[0].row;
  const int64_t twiceArea = Orient(p[0], p[1], p[2]);
  // By Pick's theorem a triangle of half a cell holds no grid point but its corners.
  if (twiceArea == 1) return {};
  const double det = static_cast<double>(twiceArea);
  const double a = (dz1 * dy2 - dz2 * dy1) / det, b = (dx1 * dz2 - dx2 * dz1) / det;

  const int rowLo = std::max(std::min({p[0].row, p[1].row, p[2].row}), m.tile.r0 + 1);
  const int rowHi = std::min(std::max({p[0].row, p[1].row, p[2].row}), m.tile.r1 - 1);
  // A small triangle is read over its bounding box, testing each point against the edges.
  const int colLo = std::max(std::min({p[0].column, p[1].column, p[2].column}), m.tile.c0 + 1);
  const int colHi = std::min(std::max({p[0].column, p[1].column, p[2].column}), m.tile.c1 - 1);
  if (rowLo > rowHi || colLo > colHi) return {};
  if ((rowHi - rowLo + 1) * (colHi - colLo + 1) <= 16) {
    Worst worst;
    for (int row = rowLo; row <= rowHi; ++row) {
      const double base = z0 + b * (row - p[0].row) - a * p[0].column;
      for (int c = colLo; c <= colHi; ++c) {
        // The error first: most points of the box are no worse than the worst so far.
        const double err = std::abs(base + a * static_cast<double>(c) - f.At(c, row));
        if (err <= worst.error) continue;
        const GridPoint q{c, row};
        if (Orient(p[0], p[1], q) < 0 || Orient(p[1], p[2], q) < 0 || Orient(p[2], p[0], q) < 0) continue;
        bool corner = false;
        for (int k = 0; k < 3; ++k) corner |= p[k].column == q.column && p[k].row == q.row;
        if (corner) continue;
        worst = {err, q};
        if (err > enough) return worst;
      }
    }
    return worst;
  }

  // Inside edge e from s to u: (u.row - s.row) * (x - s.column) <= (u.column - s.column) *
  // (row - s.row). Edges that slope down bound the columns from above, those that slope up
  // from below, both as s.column +- floor(n / d) with n growing by the edge's column step a
  // row: kept as quotient and remainder, so a row costs no division. A level edge bounds
  // only rows, which the row range already does.
  struct Bound {
    int64_t start, q, r, d, dq, dr;
    // On to the next row, without a branch: the remainder's carry is a compare.
    void Step() {
      q += dq;
      r += dr;
      const int64_t carry = r >= d;
      q += carry;
      r -= carry * d;
    }
  } upper[3], lower[3];
  int uppers = 0, lowers = 0;
  for (int e = 0; e < 3; ++e) {
    const GridPoint s = p[e], u = p[(e + 1) % 3];
    const int64_t dx = u.column - s.column, dy = u.row - s.row;
    if (dy == 0) continue;
    Bound& k = dy > 0 ? upper[uppers++] : lower[lowers++];
    k.start = s.column;
    k.d = dy > 0 ? dy : -dy;
    const int64_t n = dx * (rowLo - s.row);
    k.q = FloorDiv(n, k.d);
    k.r = n - k.q * k.d;
    k.dq = FloorDiv(dx, k.d);
    k.dr = dx - k.dq * k.d;
  }
  Worst worst;
  for (int row = rowLo; row <= rowHi; ++row) {
    int64_t lo = m.tile.c0 + 1, hi = m.tile.c1 - 1;
    for (int e = 0; e < uppers; ++e) hi = std::min(hi, upper[e].start + upper[e].q), upper[e].Step();
    for (int e = 0; e < lowers; ++e) lo = std::max(lo, lower[e].start - lower[e].q), lower[e].Step();
    if (lo > hi) continue;
    const float* h = &f.heights[static_cast<size_t>(row) * f.columns];
    const double base = z0 + b * (row - p[0].row) - a * p[0].column;
    if (RowWorst(h, lo, hi, base, a) <= worst.error) continue;
    for (int64_t x = lo; x <= hi; ++x) {
      const double err = std::abs(base + a * static_cast<double>(x) - h[x]);
      if (err <= worst.error) continue;
      const GridPoint q{static_cast<int>(x), row};
      bool corner = false;
      for (int k = 0; k < 3; ++k) corner |= p[k].column == q.column && p[k].row == q.row;
      if (corner) continue;
      worst = {err, q};
    }
    if (worst.error > enough) break;
  }
  return worst;
}

void SetWorst(TileMesh& m, int t, Worst w) {
  Triangle& tri = m.triangles[t];
  tri.error = std::max(w.error, 0.0);
  tri.worst = w.at;
  ++tri.stamp;
  if (w.error > m.bound) m.queue.Push(w.error, {t, tri.stamp});
}

void Scan(TileMesh& m, int t) {
  const Triangle& tri = m.triangles[t];
  const GridPoint p[3] = {m.points[tri.v[0]], m.points[tri.v[1]], m.points[tri.v[2]]};
  SetWorst(m, t, WorstPoint(m, p, std::numeric_limits<double>::infinity()));
}

int NewTriangle(TileMesh& m) {
  m.triangles.push_back(Triangle{{0, 0, 0}, {-1, -1, -1}, 0, {}, 0});
  return static_cast<int>(m.triangles.size()) - 1;
}

// The Delaunay test of edge 0 of t against the triangle across it, flipping while it fails.
// The flipped pair keeps t's third corner as its own third corner, so the test goes on with
// edge 0 of both.
void Legalize(TileMesh& m) {
  while (!m.edges.empty()) {
    auto [t, e] = m.edges.back();
    m.edges.pop_back();
    Rotate(m.triangles[t], e);
    const int u = m.triangles[t].n[0];
    if (u < 0) continue;
    int k = 0;
    while (m.triangles[u].n[k] != t) ++k;
    Rotate(m.triangles[u], k);
    Triangle &T = m.triangles[t], &U = m.triangles[u];
    const int a = T.v[0], b = T.v[1], p = T.v[2], d = U.v[2];
    const GridPoint pa = m.points[a], pb = m.points[b], pp = m.points[p], pd = m.points[d];
    if (!InCircle(pa, pb, pp, pd)) continue;
    if (Orient(pa, pd, pp) <= 0 || Orient(pd, pb, pp) <= 0) continue;
    const int tbp = T.n[1], tpa = T.n[2], uad = U.n[1], udb = U.n[2];
    T.v[0] = a, T.v[1] = d, T.v[2] = p, T.n[0] = uad, T.n[1] = u, T.n[2] = tpa;
    U.v[0] = d, U.v[1] = b, U.v[2] = p, U.n[0] = udb, U.n[1] = tbp, U.n[2] = t;
    Relink(m, uad, u, t);
    Relink(m, tbp, t, u);
    m.edges.push_back({t, 0});
    m.edges.push_back({u, 0});
    m.touched.push_back(t);
    m.touched.push_back(u);
  }
}

// Puts point q, which lies in triangle t (inside or on an edge, never a corner), into the
// triangulation; the triangles it changed find their worst points again.
void Insert(TileMesh& m, int t, GridPoint q) {
  const int p = static_cast<int>(m.points.size());
  m.points.push_back(q);
  m.touched.clear();
  int onEdge = -1;
  for (int e = 0; e < 3; ++e)
    if (Orient(m.points[m.triangles[t].v[e]], m.points[m.triangles[t].v[(e + 1) % 3]], q) == 0) onEdge = e;
  if (onEdge < 0) {
    const Triangle o = m.triangles[t];
    const int t1 = NewTriangle(m), t2 = NewTriangle(m);
    Triangle &T = m.triangles[t], &T1 = m.triangles[t1], &T2 = m.triangles[t2];
    const int a = o.v[0], b = o.v[1], c = o.v[2];
    T.v[0] = a, T.v[1] = b, T.v[2] = p, T.n[0] = o.n[0], T.n[1] = t1, T.n[2] = t2;
    T1.v[0] = b, T1.v[1] = c, T1.v[2] = p, T1.n[0] = o.n[1], T1.n[1] = t2, T1.n[2] = t;
    T2.v[0] = c, T2.v[1] = a, T2.v[2] = p, T2.n[0] = o.n[2], T2.n[1] = t, T2.n[2] = t1;
    Relink(m, o.n[1], t, t1);
    Relink(m, o.n[2], t, t2);
    for (int s : {t, t1, t2}) m.edges.push_back({s, 0}), m.touched.push_back(s);
  } else {
    Rotate(m.triangles[t], onEdge);
    const int u = m.triangles[t].n[0];  // never -1: points on the tile border are not scanned
    int k = 0;
    while (m.triangles[u].n[k] != t) ++k;
    Rotate(m.triangles[u], k);
    const Triangle ot = m.triangles[t], ou = m.triangles[u];
    const int a = ot.v[0], b = ot.v[1], c = ot.v[2], d = ou.v[2];
    const int B = NewTriangle(m), D = NewTriangle(m);
    Triangle &TA = m.triangles[t], &TB = m.triangles[B], &TC = m.triangles[u], &TD = m.triangles[D];
    TA.v[0] = c, TA.v[1] = a, TA.v[2] = p, TA.n[0] = ot.n[2], TA.n[1] = D, TA.n[2] = B;
    TB.v[0] = b, TB.v[1] = c, TB.v[2] = p, TB.n[0] = ot.n[1], TB.n[1] = t, TB.n[2] = u;
    TC.v[0] = d, TC.v[1] = b, TC.v[2] = p, TC.n[0] = ou.n[2], TC.n[1] = B, TC.n[2] = D;
    TD.v[0] = a, TD.v[1] = d, TD.v[2] = p, TD.n[0] = ou.n[1], TD.n[1] = u, TD.n[2] = t;
    Relink(m, ot.n[1], t, B);
    Relink(m, ou.n[1], u, D);
    for (int s : {t, B, u, D}) m.edges.push_back({s, 0}), m.touched.push_back(s);
  }
  Legalize(m);
  std::sort(m.touched.begin(), m.touched.end());
  m.touched.erase(std::unique(m.touched.begin(), m.touched.end()), m.touched.end());
  for (int s : m.touched) Scan(m, s);
}

// Twice the signed area of ring points a, b, c: the three triangles they make with the removed
// point, added (exact, as the areas are whole numbers).
double Turn(const Hole& hole, int a, int b, int c) { return hole.side[a][b] + hole.side[b][c] + hole.side[c][a]; }

// Ring points a and b joined inside the ring: a ring edge, or a segment with every ring point
// on the side it cuts off strictly beyond it. The removed point sees the whole ring, so that
// is enough; a segment through the point itself is always inside. Triangles that all turn
// positively tile the hole whatever their diagonals (their signed areas add up to the
// hole's), so this only keeps the search from scanning triangles that reach outside it.
bool Diagonal(Hole& hole, int a, int b) {
  const int k = hole.k;
  if (b == (a + 1) % k || a == (b + 1) % k) return true;
  int8_t& known = hole.diagonal[a][b];
  if (known >= 0) return known;
  bool inside = true;
  if (hole.side[a][b] != 0) {
    const int from = hole.side[a][b] > 0 ? a : b, to = from == a ? b : a;
    for (int c = (from + 1) % k; c != to && inside; c = (c + 1) % k) inside = Turn(hole, from, to, c) < 0;
  }
  known = hole.diagonal[b][a] = inside;
  return inside;
}

// Whether the triangle of ring points a, l, b, which holds the removed point, meets its
// height there (false for a triangle without area).
inline bool MeetsHeight(const Hole& hole, double bound, int a, int l, int b) {
  const double wa = hole.side[l][b], wl = hole.side[b][a], wb = hole.side[a][l];
  const double area = wa + wl + wb;
  return area > 0 && std::abs(wa * hole.rise[a] + wl * hole.rise[l] + wb * hole.rise[b]) <= bound * area;
}

// Where the triangle of ring points a, l, b (in the ring's order) is kept among the hole's.
size_t HoleTriangle(int a, int l, int b) {
  // The same triangle, whichever corner it starts from.
  if (l < a && l < b) std::swap(a, l), std::swap(l, b);
  else if (b < a && b < l) std::swap(a, b), std::swap(l, b);
  return (static_cast<size_t>(a) * kMostRing + l) * kMostRing + b;
}

// The triangle of ring points a, l, b (in the ring's order) within the bound over every grid
// point under it.
bool Fits(const TileMesh& m, Hole& hole, int a, int l, int b) {
  const size_t at = HoleTriangle(a, l, b);
  if (hole.known[at] != hole.stamp) {
    hole.known[at] = hole.stamp;
    const bool holdsV = hole.side[l][b] >= 0 && hole.side[b][a] >= 0 && hole.side[a][l] >= 0;
    if (holdsV && !MeetsHeight(hole, m.bound, a, l, b)) {
      hole.fit[at] = {std::numeric_limits<double>::infinity(), {}};
    } else if (hole.bare) {
      // v is the only point to test, and its height in the triangle is known from the areas.
      Worst w;
      if (holdsV) {
        const double wa = hole.side[l][b], wl = hole.side[b][a], wb = hole.side[a][l];
        w = {std::abs(wa * hole.rise[a] + wl * hole.rise[l] + wb * hole.rise[b]) / (wa + wl + wb), hole.v};
        if (w.error > m.bound) w.error = std::numeric_limits<double>::infinity();
      }
      hole.fit[at] = w;
    } else {
      const GridPoint p[3] = {hole.q[a], hole.q[l], hole.q[b]};
      hole.fit[at] = WorstPoint(m, p, m.bound);
    }
  }
  return hole.fit[at].error <= m.bound;
}

// Whether the ring from a on to b, closed by the diagonal b-a, has a triangulation in which
// every triangle fits; the triangle on b-a is kept in split.
bool Chain(const TileMesh& m, Hole& hole, int a, int b) {
  const int k = hole.k;
  const int length = (b - a + k) % k;
  if (length == 1) return true;
  int8_t& known = hole.chain[a][b];
  if (known >= 0) return known;
  known = 0;
  // Where any triangulation fits, the chain is fanned from its end nearer ring point 0, as a
  // neighbour's star grows more evenly so.
  for (int i = 1; i < length && !known; ++i) {
    const int l = (b == 0 ? a + i : b - i + k) % k;
    if (Turn(hole, a, l, b) <= 0 || !Diagonal(hole, a, l) || !Diagonal(hole, l, b)) continue;
    if (Fits(m, hole, a, l, b) && Chain(m, hole, a, l) && Chain(m, hole, l, b)) known = 1, hole.split[a][b] = static_cast<int8_t>(l);
  }
  return known;
}

// Appends the triangles of the chain from a to b, found by Chain, to `out`.
void ChainTriangles(const Hole& hole, int a, int b, std::vector<std::array<int, 3>>& out) {
  if ((b - a + hole.k) % hole.k == 1) return;
  const int l = hole.split[a][b];
  out.push_back({a, l, b});
  ChainTriangles(hole, a, l, out);
  ChainTriangles(hole, l, b, out);
}

// A triangulation of the hole round the point at `v` in which every triangle fits, as ring
// indices, or false. The triangle that holds v must meet v's own height, which settles most
// tries at the cost of a few products; the rest is a search over the ring's triangulations
// with every triangle's error found once.
bool FillHole(const TileMesh& m, Hole& hole, GridPoint v, double height, std::vector<std::array<int, 3>>& out) {
  const int k = hole.k;
  const GridPoint* q = hole.q;
  // A point above or below every corner by more than the bound is above or below every
  // triangle over them.
  bool notAbove = false, notBelow = false;
  for (int a = 0; a < k; ++a) {
    hole.rise[a] = hole.h[a] - height;
    notAbove |= hole.rise[a] <= m.bound;
    notBelow |= hole.rise[a] >= -m.bound;
  }
  if (!notAbove || !notBelow) return false;
  // The ring turns about v, so seen from a corner x the later corners lie first less and
  // then more than half a turn on: behind[x] is the first of the latter (or none, k), ahead[x]
  // the last within half a turn (or x).
  int behind[kMostRing], ahead[kMostRing];
  double dx[kMostRing], dy[kMostRing];  // from v, exact in doubles
  for (int a = 0; a < k; ++a) dx[a] = q[a].column - v.column, dy[a] = q[a].row - v.row;
  for (int a = 0; a < k; ++a) {
    behind[a] = k;
    ahead[a] = a;
    for (int b = a + 1; b < k; ++b) {
      const double s = dx[a] * dy[b] - dy[a] * dx[b];
      hole.side[a][b] = s;
      hole.side[b][a] = -s;
      if (s <= 0 && behind[a] == k) behind[a] = b;
      if (s >= 0) ahead[a] = b;
    }
  }
  // By Pick's theorem a hole of twice the area of its corners' count holds one grid point, v,
  // and none on its sides but the corners: its triangles need no scan.
  double twiceArea = hole.side[k - 1][0];
  for (int a = 0; a + 1 < k; ++a) twiceArea += hole.side[a][a + 1];
  hole.bare = twiceArea == k;
  hole.v = v;
  // A triangle a, l, b (in the ring's order) holds v when l lies within half a turn of a, b
  // within half a turn of l and b at least half a turn from a.
  bool started = false;
  for (int a = 0; a < k; ++a)
    for (int l = a + 1; l < k && hole.side[a][l] >= 0; ++l)
      for (int b = std::max(l + 1, behind[a]); b <= ahead[l]; ++b) {
        if (!MeetsHeight(hole, m.bound, a, l, b)) continue;
        if (!started) {
          started = true;
          ++hole.stamp;
          std::memset(hole.diagonal, -1, sizeof hole.diagonal);
          std::memset(hole.chain, -1, sizeof hole.chain);
        }
        if (!Diagonal(hole, a, l) || !Diagonal(hole, l, b) || !Diagonal(hole, b, a) || !Fits(m, hole, a, l, b)) continue;
        if (!Chain(m, hole, a, l) || !Chain(m, hole, l, b) || !Chain(m, hole, b, a)) continue;
        out.clear();
        out.push_back({a, l, b});
        ChainTriangles(hole, a, l, out);
        ChainTriangles(hole, l, b, out);
        ChainTriangles(hole, b, a, out);
        return true;
      }
  return false;
}

// Greedy insertion keeps points that later points have made unneeded. Each inner point in
// turn is tried for removal: the hole it leaves is triangulated again from its ring, kept
// only when every new triangle turns positively and every grid point under it stays within
// the bound. Unlike Delaunay's choice, the data decide: an edge may run straight through the
// removed point, which is how a point halfway up a slope between two others goes. `widen`
// adds to the hole the triangle beyond each ring edge whose far corner lies within that
// edge's angle from the point (so that the point still sees the whole hole), which lets an
// edge between two neighbours turn as the point goes.
void RemoveUnneeded(TileMesh& m, int firstInner, bool widen) {
  const int points = static_cast<int>(m.points.size());
  const Heightfield& f = m.field;
  std::vector<int>& around = m.around;
  around.assign(points, -1);
  for (int t = 0; t < static_cast<int>(m.triangles.size()); ++t)
    if (m.triangles[t].v[0] >= 0)
      for (int v : m.triangles[t].v) around[v] = t;
  // The star of v: its triangles, and its ring; then the hole's polygon, the triangles that
  // give way to the new ones, the triangle beyond each polygon edge and the new triangles.
  constexpr int kMostStar = 64;
  int ring[kMostStar], star[kMostStar], outer[kMostStar];
  std::vector<int> polygon, slots, beyond, owner;
  std::vector<std::array<int, 3>> fill;
  std::vector<Worst> worst;
  auto cornerOf = [&](int t, int v) {
    const Triangle& T = m.triangles[t];
    return static_cast<int>(T.v[1] == v) | static_cast<int>(T.v[2] == v) << 1;
  };
  static constexpr int kNext[3] = {1, 2, 0}, kLast[3] = {2, 0, 1};
  // The triangle across the edge of t that starts at its corner a.
  auto across = [&](int t, int a) { return m.triangles[t].n[cornerOf(t, a)]; };
  Hole& hole = m.hole;
  for (int v = firstInner; v < points; ++v) {
    if (!widen && m.laid[v]) {
      // The ring is the laid grid's: v stays unless one of its triangles meets v's height,
      // which the heights around it tell without walking the star.
      const GridPoint pv = m.points[v];
      const double height = f.At(pv.column, pv.row);
      double rise[6];
      for (int j = 0; j < 6; ++j) rise[j] = f.At(pv.column + kLaidRing[j].column, pv.row + kLaidRing[j].row) - height;
      bool meets = false;
      for (int i = 0; i < kLaidTriangles.count; ++i) {
        const RingTriangle& r = kLaidTriangles.t[i];
        meets |= std::abs(r.wa * rise[r.a] + r.wl * rise[r.l] + r.wb * rise[r.b]) <= m.bound * (r.wa + r.wl + r.wb);
      }
      if (!meets) continue;
    }
    // star[j] = (v, ring[j], ring[j + 1]), turning positively.
    const int start = around[v];
    if (start < 0) continue;
    int t = start, k = 0;
    do {
      const int i = cornerOf(t, v);
      const Triangle& T = m.triangles[t];
      star[k] = t;
      ring[k] = T.v[kNext[i]];
      outer[k++] = T.n[kNext[i]];
      t = T.n[kLast[i]];
    } while (t >= 0 && t != start && k < kMostStar);
    if (t != start) continue;
    const GridPoint pv = m.points[v];
    const double height = f.At(pv.column, pv.row);
    if (!widen) {
      // A point above or below all its neighbours by more than the bound is above or below
      // every triangle over them.
      bool notAbove = false, notBelow = false;
      for (int j = 0; j < k; ++j) {
        const double rise = static_cast<double>(f.At(m.points[ring[j]].column, m.points[ring[j]].row)) - height;
        notAbove |= rise <= m.bound;
        notBelow |= rise >= -m.bound;
      }
      if (!notAbove || !notBelow) continue;
    }
    polygon.clear();
    slots.assign(star, star + k);
    beyond.clear();
    fill.clear();
    worst.clear();
    if (k <= kMostRing) {
      // The ring, widened by the far corner of the triangle beyond an edge while there is room.
      int room = widen ? kMostRing - k : 0;
      for (int j = 0; j < k; ++j) {
        const int a = ring[j], b = ring[(j + 1) % k], o = outer[j];
        polygon.push_back(a);
        int far = -1;
        if (o >= 0 && room > 0) {
          const Triangle& O = m.triangles[o];
          far = O.v[(cornerOf(o, b) + 2) % 3];
          // Only a corner within the edge's angle from v, so that v still sees the whole hole.
          const GridPoint pf = m.points[far];
          if (Orient(pv, m.points[a], pf) <= 0 || Orient(pv, pf, m.points[b]) <= 0) far = -1;
        }
        if (far < 0) {
          beyond.push_back(o);
          continue;
        }
        --room;
        beyond.push_back(across(o, a));
        beyond.push_back(across(o, far));
        polygon.push_back(far);
        slots.push_back(o);
      }
      hole.k = static_cast<int>(polygon.size());
      for (int j = 0; j < hole.k; ++j) {
        hole.q[j] = m.points[polygon[j]];
        hole.h[j] = f.At(hole.q[j].column, hole.q[j].row);
      }
      if (!FillHole(m, hole, pv, height, fill)) continue;
      for (const auto& c : fill) worst.push_back(hole.fit[HoleTriangle(c[0], c[1], c[2])]);
    } else {
      // A fan from one neighbour w, the first that fits.
      polygon.assign(ring, ring + k);
      beyond.assign(outer, outer + k);
      for (int to = 0; to < k && fill.empty(); ++to) {
        const int before = (to + k - 1) % k, w = ring[to];
        bool fits = true;
        for (int j = 0; j < k && fits; ++j)
          if (j != to && j != before) fits = Orient(m.points[w], m.points[ring[j]], m.points[ring[(j + 1) % k]]) > 0;
        // v itself decides most tries: its height in the fan triangle that holds it, first.
        for (int j = 0; j < k && fits; ++j) {
          if (j == to || j == before) continue;
          const GridPoint p[3] = {m.points[w], m.points[ring[j]], m.points[ring[(j + 1) % k]]};
          const int64_t w0 = Orient(p[1], p[2], pv), w1 = Orient(p[2], p[0], pv), w2 = Orient(p[0], p[1], pv);
          if (w0 < 0 || w1 < 0 || w2 < 0) continue;
          const double z = (w0 * double(f.At(p[0].column, p[0].row)) + w1 * double(f.At(p[1].column, p[1].row)) +
                            w2 * double(f.At(p[2].column, p[2].row))) / double(w0 + w1 + w2);
          fits = std::abs(z - height) <= m.bound;
          break;
        }
        worst.clear();
        for (int j = 0; j < k && fits; ++j) {
          if (j == to || j == before) continue;
          const GridPoint p[3] = {m.points[w], m.points[ring[j]], m.points[ring[(j + 1) % k]]};
          worst.push_back(WorstPoint(m, p, m.bound));
          fits = worst.back().error <= m.bound;
        }
        if (!fits) continue;
        for (int j = 0; j < k; ++j)
          if (j != to && j != before) fill.push_back({to, j, (j + 1) % k});
      }
    }
    if (fill.empty()) continue;
    // The new triangles take the places of the first slots; the last two go. Each polygon
    // edge keeps the triangle beyond it, which now meets the new one on that edge.
    const int n = static_cast<int>(polygon.size());
    owner.resize(static_cast<size_t>(n) * n);
    for (size_t s = 0; s < fill.size(); ++s)
      for (int i = 0; i < 3; ++i) owner[fill[s][i] * n + fill[s][(i + 1) % 3]] = slots[s];
    for (size_t s = 0; s < fill.size(); ++s) {
      Triangle& T = m.triangles[slots[s]];
      for (int i = 0; i < 3; ++i) T.v[i] = polygon[fill[s][i]];
      T.error = std::max(worst[s].error, 0.0);
      T.worst = worst[s].at;
      ++T.stamp;
    }
    for (size_t s = 0; s < fill.size(); ++s)
      for (int i = 0; i < 3; ++i) {
        const int a = fill[s][i], b = fill[s][(i + 1) % 3];
        Triangle& T = m.triangles[slots[s]];
        if (b == (a + 1) % n) {
          T.n[i] = beyond[a];
          if (beyond[a] >= 0) {
            Triangle& O = m.triangles[beyond[a]];
            O.n[cornerOf(beyond[a], polygon[b])] = slots[s];
          }
          continue;
        }
        T.n[i] = owner[b * n + a];  // the new triangle on the other side
      }
    m.triangles[slots[n - 2]].v[0] = m.triangles[slots[n - 1]].v[0] = -1;
    for (size_t s = 0; s < fill.size(); ++s)
      for (int i = 0; i < 3; ++i) around[polygon[fill[s][i]]] = slots[s];
    around[v] = -1;
    for (int p : polygon) m.laid[p] = 0;
  }
}

// Links the triangles of a fresh triangulation across their shared edges that are not linked
// yet: the edges are bucketed by their lower corner (a counting sort), and the few in each
// bucket paired.
void LinkAll(TileMesh& m) {
  struct Half {
    int hi, triangle, edge;
  };
  std::vector<int>& start = m.around;
  start.assign(m.points.size() + 1, 0);
  const int count = static_cast<int>(m.triangles.size());
  for (int t = 0; t < count; ++t)
    for (int e = 0; e < 3; ++e)
      if (m.triangles[t].n[e] < 0) ++start[std::min(m.triangles[t].v[e], m.triangles[t].v[(e + 1) % 3]) + 1];
  for (size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
  std::vector<Half> halves(start.back());
  std::vector<int> fill(start.begin(), start.end() - 1);
  for (int t = 0; t < count; ++t)
    for (int e = 0; e < 3; ++e) {
      if (m.triangles[t].n[e] >= 0) continue;
      const int a = m.triangles[t].v[e], b = m.triangles[t].v[(e + 1) % 3];
      halves[fill[std::min(a, b)]++] = {std::max(a, b), t, e};
    }
  for (size_t lo = 0; lo + 1 < start.size(); ++lo)
    for (int i = start[lo]; i < start[lo + 1]; ++i)
      for (int j = i + 1; j < start[lo + 1]; ++j)
        if (halves[i].hi == halves[j].hi) {
          m.triangles[halves[i].triangle].n[halves[i].edge] = halves[j].triangle;
          m.triangles[halves[j].triangle].n[halves[j].edge] = halves[i].triangle;
        }
}

// The kept points of one seam segment, as steps from its start.
using Seams = std::vector<std::vector<std::vector<int>>>;  // [line][segment] -> steps

struct Layout {
  std::vector<int> columnCuts, rowCuts;  // tile corners along each axis, 0 .. size - 1
  Seams across, down;                    // rows at rowCuts per tile column; columns at columnCuts per tile row
};

std::vector<int> Cuts(int vertices, int cells) {
  std::vector<int> cuts;
  for (int c = 0; c < vertices - 1; c += cells) cuts.push_back(c);
  cuts.push_back(vertices - 1);
  return cuts;
}

// A rectangle of whole tiles meshed as one: tiles [tx0, tx1) x [ty0, ty1).
struct Block {
  int tx0, ty0, tx1, ty1;
};

// The lowest and highest height of a tile, its corners and sides included. Only whether the
// span stays within the bound matters, so the scan stops once it does not.
struct Range {
  float lo, hi;
};

Range TileRange(const Heightfield& f, const Layout& layout, int tx, int ty, double bound) {
  Range r{f.At(layout.columnCuts[tx], layout.rowCuts[ty]), f.At(layout.columnCuts[tx], layout.rowCuts[ty])};
  for (int row = layout.rowCuts[ty]; row <= layout.rowCuts[ty + 1] && r.hi - r.lo <= bound; ++row) {
    const float* h = &f.heights[static_cast<size_t>(row) * f.columns];
    for (int c = layout.columnCuts[tx]; c <= layout.columnCuts[tx + 1]; ++c)
      r.lo = std::min(r.lo, h[c]), r.hi = std::max(r.hi, h[c]);
  }
  return r;
}

bool Flat(Range r, double bound) { return static_cast<double>(r.hi) - r.lo <= bound; }

// Joins neighbouring tiles whose heights all lie within `bound` of each other into blocks.
// Any triangle over points of such a block stays within the block's lowest and highest
// heights, so it needs no point inside, and a flat region costs the triangles of its
// outline instead of two a tile. The walk is row by row, each block as wide and then as
// tall as it goes, so the blocks depend on the heights alone. A tile that is not flat is
// always a block of its own, so it can be meshed before the blocks are known.
std::vector<Block> JoinFlatTiles(const std::vector<Range>& range, int tilesX, int tilesY, double bound) {
  auto flat = [&](Range r) { return Flat(r, bound); };
  auto join = [](Range a, Range b) { return Range{std::min(a.lo, b.lo), std::max(a.hi, b.hi)}; };
  std::vector<char> taken(range.size(), 0);
  std::vector<Block> blocks;
  for (int ty = 0; ty < tilesY; ++ty)
    for (int tx = 0; tx < tilesX; ++tx) {
      const size_t at = static_cast<size_t>(ty) * tilesX + tx;
      if (taken[at]) continue;
      Block b{tx, ty, tx + 1, ty + 1};
      if (flat(range[at])) {
        Range r = range[at];
        while (b.tx1 < tilesX && !taken[at + b.tx1 - tx] && flat(join(r, range[at + b.tx1 - tx])))
          r = join(r, range[at + b.tx1 - tx]), ++b.tx1;
        while (b.ty1 < tilesY) {
          Range grown = r;
          bool fits = true;
          for (int x = b.tx0; x < b.tx1 && fits; ++x) {
            const size_t below = static_cast<size_t>(b.ty1) * tilesX + x;
            grown = join(grown, range[below]);
            fits = !taken[below] && flat(grown);
          }
          if (!fits) break;
          r = grown, ++b.ty1;
        }
      }
      for (int y = b.ty0; y < b.ty1; ++y)
        for (int x = b.tx0; x < b.tx1; ++x) taken[static_cast<size_t>(y) * tilesX + x] = 1;
      blocks.push_back(b);
    }
  return blocks;
}

// The border polygon of a block in the order TriangulateRectangleBorder takes. Sides inside
// the grid are the seam segments its neighbours share; a side on the grid's edge is reduced
// whole, since no tile meets it there.
std::vector<GridPoint> BlockBorder(const Heightfield& f, const Layout& layout, const Block& b, double bound,
                                   double* reached) {
  const int c0 = layout.columnCuts[b.tx0], c1 = layout.columnCuts[b.tx1];
  const int r0 = layout.rowCuts[b.ty0], r1 = layout.rowCuts[b.ty1];
  // Points of a column side from r0 to r1, or of a row side from c0 to c1, as steps from the start.
  auto columnSide = [&](int tx, bool edge) {
    std::vector<int> steps;
    if (edge) return ReduceProfile(&f.heights[static_cast<size_t>(r0) * f.columns + layout.columnCuts[tx]],
                                   f.columns, r1 - r0 + 1, bound, reached);
    for (int ty = b.ty0; ty < b.ty1; ++ty)
      for (size_t i = ty == b.ty0 ? 0 : 1; i < layout.down[tx][ty].size(); ++i)
        steps.push_back(layout.rowCuts[ty] - r0 + layout.down[tx][ty][i]);
    return steps;
  };
  auto rowSide = [&](int ty, bool edge) {
    std::vector<int> steps;
    if (edge) return ReduceProfile(&f.heights[static_cast<size_t>(layout.rowCuts[ty]) * f.columns + c0], 1,
                                   c1 - c0 + 1, bound, reached);
    for (int tx = b.tx0; tx < b.tx1; ++tx)
      for (size_t i = tx == b.tx0 ? 0 : 1; i < layout.across[ty][tx].size(); ++i)
        steps.push_back(layout.columnCuts[tx] - c0 + layout.across[ty][tx][i]);
    return steps;
  };
  const int lastX = static_cast<int>(layout.columnCuts.size()) - 1;
  const int lastY = static_cast<int>(layout.rowCuts.size()) - 1;
  const std::vector<int> left = columnSide(b.tx0, b.tx0 == 0), right = columnSide(b.tx1, b.tx1 == lastX);
  const std::vector<int> top = rowSide(b.ty0, b.ty0 == 0), bottom = rowSide(b.ty1, b.ty1 == lastY);
  std::vector<GridPoint> polygon;
  for (size_t i = 0; i + 1 < left.size(); ++i) polygon.push_back({c0, r0 + left[i]});
  for (size_t i = 0; i + 1 < bottom.size(); ++i) polygon.push_back({c0 + bottom[i], r1});
  for (size_t i = right.size() - 1; i > 0; --i) polygon.push_back({c1, r0 + right[i]});
  for (size_t i = top.size() - 1; i > 0; --i) polygon.push_back({c0 + top[i], r0});
  return polygon;
}

// Puts every inner point of the tile in at once: two triangles a cell over the inner points,
// and a strip one cell wide between them and the border polygon's points, zig-zagging along
// each side. The strip's two chains lie on parallel lines a cell apart, so no triangle is
// flat. Inner points follow the border's, row by row.
void LayGrid(TileMesh& m, int firstInner) {
  const Tile& tile = m.tile;
  const int width = tile.c1 - tile.c0 - 1;
  for (int r = tile.r0 + 1; r < tile.r1; ++r)
    for (int c = tile.c0 + 1; c < tile.c1; ++c) m.points.push_back({c, r});
  auto inner = [&](int c, int r) { return firstInner + (r - tile.r0 - 1) * width + (c - tile.c0 - 1); };
  auto emit = [&](int a, int b, int c) {
    if (Orient(m.points[a], m.points[b], m.points[c]) < 0) std::swap(b, c);
    const int t = NewTriangle(m);
    m.triangles[t].v[0] = a, m.triangles[t].v[1] = b, m.triangles[t].v[2] = c;
  };
  // Cell (x, y) of the inner points is triangles 2 (y (width - 1) + x) and the one after:
  // (x, y), (x + 1, y), (x, y + 1) and (x + 1, y), (x + 1, y + 1), (x, y + 1), linked here
  // to each other and to the cells around; the cells' outer edges meet the strip.
  const int cellsX = width - 1, cellsY = tile.r1 - tile.r0 - 2;
  // Points whose six neighbours are all inner ones have the laid grid's star.
  for (int y = 1; y < cellsY; ++y)
    for (int x = 1; x < cellsX; ++x) m.laid[firstInner + y * width + x] = 1;
  m.triangles.resize(2 * static_cast<size_t>(cellsX) * cellsY);
  for (int y = 0; y < cellsY; ++y)
    for (int x = 0; x < cellsX; ++x) {
      const int c = tile.c0 + 1 + x, r = tile.r0 + 1 + y, t = 2 * (y * cellsX + x);
      Triangle& A = m.triangles[t];
      Triangle& B = m.triangles[t + 1];
      A = Triangle{{inner(c, r), inner(c + 1, r), inner(c, r + 1)},
                   {y > 0 ? t - 2 * cellsX + 1 : -1, t + 1, x > 0 ? t - 1 : -1}, 0, {}, 0};
      B = Triangle{{inner(c + 1, r), inner(c + 1, r + 1), inner(c, r + 1)},
                   {x + 1 < cellsX ? t + 2 : -1, y + 1 < cellsY ? t + 2 * cellsX : -1, t}, 0, {}, 0};
    }
  // The border polygon runs down the first column, along the last row, up the last column
  // and back along the first row; each side is a chain from corner to corner.
  std::array<int, 4> corner{};
  for (int i = 0; i < firstInner; ++i) {
    const GridPoint p = m.points[i];
    if (p.column == tile.c0 && p.row == tile.r1) corner[1] = i;
    if (p.column == tile.c1 && p.row == tile.r1) corner[2] = i;
    if (p.column == tile.c1 && p.row == tile.r0) corner[3] = i;
  }
  const GridPoint in0{tile.c0 + 1, tile.r0 + 1}, in1{tile.c1 - 1, tile.r1 - 1};
  const GridPoint innerCorner[4] = {in0, {in0.column, in1.row}, in1, {in1.column, in0.row}};
  const GridPoint step[4] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
  std::vector<int> outer, inside;
  for (int side = 0; side < 4; ++side) {
    outer.clear();
    inside.clear();
    const int end = side == 3 ? firstInner : corner[side + 1];
    for (int i = corner[side]; i <= end; ++i) outer.push_back(i == firstInner ? 0 : i);
    const GridPoint from = innerCorner[side], to = innerCorner[(side + 1) % 4];
    for (GridPoint p = from;; p = {p.column + step[side].column, p.row + step[side].row}) {
      inside.push_back(inner(p.column, p.row));
      if (p.column == to.column && p.row == to.row) break;
    }
    // How far along the side a point lies.
    auto along = [&](int v) {
      const GridPoint p = m.points[v];
      return step[side].column * p.column + step[side].row * p.row;
    };
    size_t i = 0, j = 0;
    while (i + 1 < outer.size() || j + 1 < inside.size()) {
      if (j + 1 >= inside.size() || (i + 1 < outer.size() && along(outer[i + 1]) <= along(inside[j + 1]))) {
        emit(outer[i], outer[i + 1], inside[j]);
        ++i;
      } else {
        emit(outer[i], inside[j], inside[j + 1]);
        ++j;
      }
    }
  }
}

// Meshes one tile in m, whose buffers a worker keeps from tile to tile.
void MeshTile(TileMesh& m, Tile tile, const std::vector<GridPoint>& border, bool prune,
              std::vector<std::array<uint32_t, 3>>* out, double* reached) {
  const Heightfield& f = m.field;
  m.tile = tile;
  m.points.clear();
  m.triangles.clear();
  for (auto& b : m.queue.buckets) b.clear();
  m.queue.top = -1;
  m.points = border;
  const int firstInner = static_cast<int>(m.points.size());
  // A triangulation of a polygon of B corners with I points inside has 2 I + B - 2 triangles.
  const size_t most = static_cast<size_t>(tile.c1 - tile.c0 - 1) * (tile.r1 - tile.r0 - 1);
  m.points.reserve(firstInner + most);
  m.triangles.reserve(2 * most + firstInner);
  // Where the seams kept two fifths of the border or more, the tile will keep most of its
  // points: laying them all down as the grid's own triangulation and pruning is then faster
  // than the greedy insertion and leaves fewer points. Elsewhere the greedy insertion runs.
  const int borderPoints = 2 * (tile.c1 - tile.c0 + tile.r1 - tile.r0);
  const bool dense = prune && 5 * firstInner >= 2 * borderPoints && tile.c1 - tile.c0 >= 3 && tile.r1 - tile.r0 >= 3;
  m.laid.assign(firstInner + most, 0);
  if (dense) {
    LayGrid(m, firstInner);
  } else {
    for (const auto& tri : TriangulateRectangleBorder(m.points)) {
      const int t = NewTriangle(m);
      for (int i = 0; i < 3; ++i) m.triangles[t].v[i] = tri[i];
    }
  }
  LinkAll(m);
  // Lawson's flips until the start is Delaunay. Each test turns its triangle by one edge, so
  // three tests of "edge 1" visit all three edges; only an edge of a triangle that changed can
  // have become illegal, so each pass tests those, until one flips nothing. The laid grid's
  // own cells are Delaunay already (their corners lie on a circle, never inside it): only the
  // strip along the border is tested at first.
  std::vector<int> changed;
  for (int t = dense ? 2 * (tile.c1 - tile.c0 - 2) * (tile.r1 - tile.r0 - 2) : 0; t < static_cast<int>(m.triangles.size()); ++t)
    changed.push_back(t);
  while (!changed.empty()) {
    m.touched.clear();
    for (int t : changed)
      for (int e = 0; e < 3; ++e) m.edges.push_back({t, 1});
    Legalize(m);
    std::sort(m.touched.begin(), m.touched.end());
    m.touched.erase(std::unique(m.touched.begin(), m.touched.end()), m.touched.end());
    changed.swap(m.touched);
    for (int t : changed)
      for (int v : m.triangles[t].v) m.laid[v] = 0;
  }
  if (!dense) {
    m.queue.floor = std::bit_cast<uint64_t>(m.bound) >> 48;
    for (int t = 0; t < static_cast<int>(m.triangles.size()); ++t) Scan(m, t);
    Candidate c;
    while (m.queue.Pop(&c)) {
      const Triangle& t = m.triangles[c.triangle];
      if (t.stamp != c.stamp) continue;
      Insert(m, c.triangle, t.worst);
    }
  }
  // Flat stretches go in the first round, fanned as evenly as their stars allow; the wider
  // holes of the second would leave long edges across them.
  if (prune) {
    RemoveUnneeded(m, firstInner, false);
    if (m.turnEdges) RemoveUnneeded(m, firstInner, true);
  }

  out->reserve(m.triangles.size());
  for (const Triangle& t : m.triangles) {
    if (t.v[0] < 0) continue;
    *reached = std::max(*reached, t.error);
    auto index = [&](int v) { return static_cast<uint32_t>(m.points[v].row) * f.columns + m.points[v].column; };
    // Positive in (column, row) is clockwise seen from above, so two corners swap.
    out->push_back({index(t.v[0]), index(t.v[2]), index(t.v[1])});
  }
}

// Grids up to this many vertices are meshed on the calling thread alone.
constexpr size_t kOneThreadVertices = 256 * 256;

// Room for the walls and base that BuildReliefSolid appends in place: 3 per border vertex at
// most.
size_t ClosureRoom(const Heightfield& f) { return 6 * static_cast<size_t>(f.columns + f.rows); }

}  // namespace

std::vector<std::array<int, 3>> TriangulateRectangleBorder(const std::vector<GridPoint>& polygon) {
  // Two chains from the first corner to the opposite one: down the first column and along
  // the last row, and along the first row and down the last column. A triangle takes two
  // neighbours of one chain and a point of the other, which never lies on their line, so a
  // zig-zag between the chains never makes a flat triangle; it takes the shorter diagonal.
  const int n = static_cast<int>(polygon.size());
  int lastColumn = polygon[0].column, lastRow = polygon[0].row, far = 0;
  for (const GridPoint& p : polygon) lastColumn = std::max(lastColumn, p.column), lastRow = std::max(lastRow, p.row);
  for (int i = 0; i < n; ++i)
    if (polygon[i].column == lastColumn && polygon[i].row == lastRow) far = i;
  std::vector<int> a, b;
  for (int i = 1; i < far; ++i) a.push_back(i);
  for (int i = n - 1; i > far; --i) b.push_back(i);
  std::vector<std::array<int, 3>> out;
  out.reserve(n - 2);
  auto emit = [&](int x, int y, int z) {
    if (Orient(polygon[x], polygon[y], polygon[z]) < 0) std::swap(y, z);
    out.push_back({x, y, z});
  };
  auto length2 = [&](int x, int y) {
    const int64_t dc = polygon[x].column - polygon[y].column, dr = polygon[x].row - polygon[y].row;
    return dc * dc + dr * dr;
  };
  emit(0, a[0], b[0]);
  size_t i = 0, j = 0;
  while (i + 1 < a.size() || j + 1 < b.size()) {
    const bool alongA = j + 1 >= b.size() || (i + 1 < a.size() && length2(a[i + 1], b[j]) <= length2(a[i], b[j + 1]));
    if (alongA) {
      emit(a[i], a[i + 1], b[j]);
      ++i;
    } else {
      emit(a[i], b[j], b[j + 1]);
      ++j;
    }
  }
  emit(a[i], b[j], far);
  return out;
}

// What a surface being meshed row by row keeps: the layout and its seams, made band by band
// as the rows come; each tile's span and, for a tile that is not flat, its mesh, made on the
// pool once its rows are final; the flat tiles are joined and meshed at the end. Pool tasks
// share it; one that starts after the end finds no tile left and touches nothing else.
struct RowWiseSurface::State {
  const Heightfield& f;
  double maxError, bound = 0;
  MesherSettings settings;
  Layout layout;
  int tilesX = 0, tilesY = 0;
  int bands = 0;         // tile rows whose seams are made (and whose tiles are on their way)
  bool meshing = false;  // the field can be meshed (a grid of at least 2 x 2, a bound)
  bool early = false;    // tiles are meshed on the pool as their rows come, not at the end
  double seamsReached = 0;
  std::vector<Range> range;
  std::vector<char> meshed;  // the tile is not flat and its mesh is in parts
  std::vector<std::vector<std::array<uint32_t, 3>>> parts;
  std::vector<double> errors;
  // Tiles whose rows are final, waiting for a worker, and the workers: at most `workers` at
  // once, so that the decoder, on a thread of its own, keeps its pace.
  WorkPool* pool = nullptr;
  std::mutex lock;
  std::condition_variable idle;
  std::deque<int> ready;
  int workers = 0, working = 0, meshingNow = 0;
  std::vector<int> bandLeft;            // tiles of each band not yet meshed
  std::function<void(int)> bandMeshed;  // told each band once all its tiles are meshed
  bool allMeshed = false;

  State(const Heightfield& field, double maxError_, const MesherSettings& s) : f(field), maxError(maxError_), settings(s) {}

  // The tile's span, and its mesh when it is not flat (a block of its own then).
  void TileTask(int at, TileMesh& m) {
    const int tx = at % tilesX, ty = at / tilesX;
    range[at] = TileRange(f, layout, tx, ty, bound);
    if (settings.joinFlat && Flat(range[at], bound)) return;
    const Block b{tx, ty, tx + 1, ty + 1};
    const Tile tile{layout.columnCuts[tx], layout.rowCuts[ty], layout.columnCuts[tx + 1], layout.rowCuts[ty + 1]};
    MeshTile(m, tile, BlockBorder(f, layout, b, bound, &errors[at]), settings.prune, &parts[at], &errors[at]);
    meshed[at] = 1;
  }

  // A thread's buffers for meshing tiles, kept from tile to tile.
  TileMesh NewMesh() const {
    TileMesh m{f, {}, bound, {}, {}, {}, {}, {}, {}, {}, settings.turnEdges, {}};
    return m;
  }

  // Up to `most` workers at once on the ready tiles, as many as there are tiles waiting.
  void StartWorkers(int most, const std::shared_ptr<State>& self) {
    int start = 0;
    {
      std::lock_guard<std::mutex> hold(lock);
      start = std::max(0, std::min(most, static_cast<int>(ready.size())) - working);
      working += start;
    }
    for (int k = 0; k < start; ++k) pool->Submit([self] { self->MeshReady(true); });
  }

  // Meshes ready tiles until none is left; `worker` says a pool task that counts in `working`.
  void MeshReady(bool worker) {
    TileMesh m = NewMesh();
    std::unique_lock<std::mutex> hold(lock);
    while (!ready.empty()) {
      const int at = ready.front();
      ready.pop_front();
      ++meshingNow;
      hold.unlock();
      TileTask(at, m);
      hold.lock();
      if (--bandLeft[at / tilesX] == 0 && bandMeshed) {
        hold.unlock();
        bandMeshed(at / tilesX);
        hold.lock();
      }
      // Counted done only once its band is told, so that the surface's waiters never return
      // while a writer's callback still runs.
      --meshingNow;
    }
    if (worker) --working;
    if (meshingNow == 0) idle.notify_all();
  }

  // The seams of tile row ty: the one along its last row and those down its inner columns.
  // The grid's own edges are reduced by the blocks along them.
  void MakeSeams(int ty) {
    const int y = ty + 1, row = layout.rowCuts[y];
    if (y + 1 < static_cast<int>(layout.rowCuts.size()))
      for (int tx = 0; tx < tilesX; ++tx) {
        const int c0 = layout.columnCuts[tx];
        layout.across[y][tx] = ReduceProfile(&f.heights[static_cast<size_t>(row) * f.columns + c0], 1,
                                             layout.columnCuts[tx + 1] - c0 + 1, bound, &seamsReached);
      }
    const int r0 = layout.rowCuts[ty];
    for (int x = 1; x < tilesX; ++x) {
      const int column = layout.columnCuts[x];
      layout.down[x][ty] = ReduceProfile(&f.heights[static_cast<size_t>(r0) * f.columns + column], f.columns,
                                         layout.rowCuts[ty + 1] - r0 + 1, bound, &seamsReached);
    }
  }

  // Every tile told ready is meshed: what no worker took, here; then the others are waited for.
  void MeshTheRest() {
    MeshReady(false);
    std::unique_lock<std::mutex> hold(lock);
    idle.wait(hold, [&] { return meshingNow == 0; });
  }
};

// The tiles of a band that fit a cache in pieces; enough workers to keep up with a decoder
// without crowding it.
constexpr int kEarlyWorkers = 6;

RowWiseSurface::RowWiseSurface(const Heightfield& f, const double maxError, const MesherSettings& settings)
    : state_(std::make_shared<State>(f, maxError, settings)) {
  State& s = *state_;
  s.meshing = f.columns >= 2 && f.rows >= 2 && f.heights.size() == static_cast<size_t>(f.columns) * f.rows &&
              maxError > 0;
  if (!s.meshing) return;
  // A hair under the bound, so that the rounding of another evaluation of the same surface
  // cannot see a point above it.
  s.bound = maxError * (1 - 1e-9);
  const int cells = std::clamp(settings.tileCells, 1, 4096);
  const int rowCells = settings.tileRows > 0 ? std::clamp(settings.tileRows, 1, 4096) : cells;
  s.layout = Layout{Cuts(f.columns, cells), Cuts(f.rows, rowCells), {}, {}};
  s.tilesX = static_cast<int>(s.layout.columnCuts.size()) - 1;
  s.tilesY = static_cast<int>(s.layout.rowCuts.size()) - 1;
  s.layout.across.assign(s.layout.rowCuts.size(), std::vector<std::vector<int>>(s.tilesX));
  s.layout.down.assign(s.layout.columnCuts.size(), std::vector<std::vector<int>>(s.tilesY));
  const size_t tiles = static_cast<size_t>(s.tilesX) * s.tilesY;
  s.range.resize(tiles);
  s.meshed.assign(tiles, 0);
  s.parts.resize(tiles);
  s.errors.assign(tiles, 0.0);
  s.bandLeft.assign(s.tilesY, s.tilesX);
  // A grid that fits in a cache is meshed faster than threads can be started for it.
  // (The hardware's thread count is read from the system, so only where it is needed.)
  const bool small = static_cast<size_t>(f.columns) * f.rows <= kOneThreadVertices;
  const int threads = std::min<size_t>(
      settings.threads > 0 ? settings.threads
      : small              ? 1
                           : static_cast<int>(std::max(1u, std::thread::hardware_concurrency())),
      tiles);
  s.early = threads > 1;
  if (!s.early) return;
  s.pool = settings.pool;
  if (!s.pool) {
    ownPool_ = std::make_unique<WorkPool>(threads);
    s.pool = ownPool_.get();
  }
  s.workers = std::min(threads - 1, kEarlyWorkers);
}

RowWiseSurface::~RowWiseSurface() {
  // Tiles still waiting are dropped; those being meshed are waited for, as the field goes.
  {
    std::lock_guard<std::mutex> hold(state_->lock);
    state_->ready.clear();
  }
  state_->MeshTheRest();
}

void RowWiseSurface::RowsFinal(const int rows) {
  State& s = *state_;
  if (!s.meshing) return;
  while (s.bands < s.tilesY && s.layout.rowCuts[s.bands + 1] < rows) {
    const int ty = s.bands++;
    s.MakeSeams(ty);
    if (!s.early) continue;
    {
      std::lock_guard<std::mutex> hold(s.lock);
      for (int tx = 0; tx < s.tilesX; ++tx) s.ready.push_back(ty * s.tilesX + tx);
    }
    s.StartWorkers(s.workers, state_);
  }
}

void RowWiseSurface::OnBandMeshed(std::function<void(int)> told) { state_->bandMeshed = std::move(told); }

int RowWiseSurface::Bands() const { return state_->meshing ? state_->tilesY : 0; }

int RowWiseSurface::TilesAcross() const { return state_->tilesX; }

const std::vector<std::array<uint32_t, 3>>* RowWiseSurface::TileTriangles(int tx, int ty) const {
  const State& s = *state_;
  const size_t at = static_cast<size_t>(ty) * s.tilesX + tx;
  return s.meshed[at] ? &s.parts[at] : nullptr;
}

void RowWiseSurface::MeshAllTiles() {
  State& s = *state_;
  if (!s.meshing || s.allMeshed) return;
  s.allMeshed = true;
  RowsFinal(s.f.rows);
  if (s.early) {
    // The last band's tiles, on as many threads as there are tiles.
    s.StartWorkers(s.pool->Threads() - 1, state_);
    s.MeshTheRest();
  } else {
    TileMesh m = s.NewMesh();
    for (int ty = 0; ty < s.tilesY; ++ty) {
      for (int tx = 0; tx < s.tilesX; ++tx) s.TileTask(ty * s.tilesX + tx, m);
      s.bandLeft[ty] = 0;
      if (s.bandMeshed) s.bandMeshed(ty);
    }
  }
}

SurfaceMesh RowWiseSurface::Finish(MesherReport* report, size_t taken) {
  State& s = *state_;
  if (report) *report = {};
  const Heightfield& f = s.f;
  if (!s.meshing) {
    if (f.columns < 2 || f.rows < 2 || f.heights.size() != static_cast<size_t>(f.columns) * f.rows) return {};
    return FullGridSurface(f);
  }
  MeshAllTiles();

  // The flat tiles, joined into blocks, are meshed now; the others are.
  std::vector<Block> blocks;
  if (s.settings.joinFlat) {
    blocks = JoinFlatTiles(s.range, s.tilesX, s.tilesY, s.bound);
  } else {
    for (int ty = 0; ty < s.tilesY; ++ty)
      for (int tx = 0; tx < s.tilesX; ++tx) blocks.push_back({tx, ty, tx + 1, ty + 1});
  }
  auto tileOf = [&](const Block& b) { return static_cast<size_t>(b.ty0) * s.tilesX + b.tx0; };
  std::vector<size_t> flat;
  for (const Block& b : blocks)
    if (!s.meshed[tileOf(b)]) flat.push_back(&b - blocks.data());
  std::vector<std::vector<std::array<uint32_t, 3>>> flatParts(flat.size());
  std::vector<double> flatErrors(flat.size(), 0.0);
  std::atomic<int> next{0};
  auto work = [&] {
    TileMesh m = s.NewMesh();
    for (int k = next++; k < static_cast<int>(flat.size()); k = next++) {
      const Block& b = blocks[flat[k]];
      const Tile tile{s.layout.columnCuts[b.tx0], s.layout.rowCuts[b.ty0], s.layout.columnCuts[b.tx1],
                      s.layout.rowCuts[b.ty1]};
      MeshTile(m, tile, BlockBorder(f, s.layout, b, s.bound, &flatErrors[k]), s.settings.prune, &flatParts[k],
               &flatErrors[k]);
    }
  };
  // Flat blocks cost little each; many of them are shared out.
  RunShared(s.pool, s.early && flat.size() > 16 ? s.pool->Threads() : 1, work);

  SurfaceMesh mesh;
  size_t total = 0;
  for (size_t at = 0; at < s.parts.size(); ++at) total += at < taken ? 0 : s.parts[at].size();
  for (const auto& p : flatParts) total += p.size();
  mesh.triangles.reserve(total + ClosureRoom(f));
  double reached = s.seamsReached;
  size_t k = 0;
  for (const Block& b : blocks) {
    const size_t at = tileOf(b);
    auto& part = s.meshed[at] ? s.parts[at] : flatParts[k++];
    if (static_cast<size_t>(&b - blocks.data()) >= taken)
      mesh.triangles.insert(mesh.triangles.end(), part.begin(), part.end());
    std::vector<std::array<uint32_t, 3>>().swap(part);
  }
  for (double e : s.errors) reached = std::max(reached, e);
  for (double e : flatErrors) reached = std::max(reached, e);
  if (report) report->maxError = reached;
  return mesh;
}

SurfaceMesh AdaptiveSurface(const Heightfield& f, double maxError, MesherReport* report,
                            const MesherSettings& settings) {
  RowWiseSurface surface(f, maxError, settings);
  return surface.Finish(report);
}

}  // namespace relivox
