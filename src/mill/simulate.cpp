/*
 * Works out the height of stock left at each vertex after a cutter has followed a list of moves,
 * and measures where it stays above the relief. SimulateCut splits the rows among threads, each
 * replaying the whole list over its own rows. AreaLeft then compares the result with the surface.
 */
#include "mill/simulate.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace relivox {

std::vector<float> SimulateCut(const MillSurface& s, const Cutter& c, const std::vector<MillMove>& moves,
                               double stockTop, int threads) {
  std::vector<float> cut(s.z.size(), float(stockTop));
  const double r = c.Radius(), p = s.pitch;
  // Each thread owns a band of rows and walks every move over it.
  auto band = [&](int jFrom, int jTo) {
    double x = 0, y = 0, z = stockTop;
    for (const MillMove& m : moves) {
      // The position advances even for a rapid, so that the next cutting move starts from the
      // right place.
      const double x0 = x, y0 = y, z0 = z;
      x = m.x, y = m.y, z = m.z;
      if (m.kind == MillMove::Kind::Rapid) continue;
      if (std::min(y0, y) - r > jTo * p || std::max(y0, y) + r < jFrom * p) continue;
      const double length = std::hypot(x - x0, y - y0);
      const int steps = std::max(1, int(std::ceil(length / (p / 4))));
      // A move in Z alone has no length, so only its end is cut.
      for (int k = length > 0 ? 0 : steps; k <= steps; ++k) {
        const double f = double(k) / steps;
        const double cx = x0 + f * (x - x0), cy = y0 + f * (y - y0), cz = z0 + f * (z - z0);
        const int i0 = std::max(0, int(std::ceil((cx - r) / p))), i1 = std::min(s.columns - 1, int(std::floor((cx + r) / p)));
        // Clamping to the band keeps two threads from writing the same vertex.
        const int j0 = std::max(jFrom, int(std::ceil((cy - r) / p))), j1 = std::min(jTo, int(std::floor((cy + r) / p)));
        for (int j = j0; j <= j1; ++j)
          for (int i = i0; i <= i1; ++i) {
            const double ex = i * p - cx, ey = j * p - cy, d2 = ex * ex + ey * ey;
            if (d2 > r * r) continue;
            const double d = std::sqrt(d2);
            float& at = cut[size_t(j) * s.columns + i];
            at = std::min(at, float(cz + Profile(c, d)));
          }
      }
    }
  };
  const int count = std::max(1, std::min(threads, s.rows));
  std::vector<std::thread> pool;
  for (int t = 0; t < count; ++t) {
    // Ten rows on three threads split into 0-2, 3-5 and 6-9; the calling thread takes the last
    // band.
    const int from = s.rows * t / count, to = s.rows * (t + 1) / count - 1;
    if (t + 1 < count) pool.emplace_back(band, from, to);
    else band(from, to);
  }
  for (std::thread& t : pool) t.join();
  return cut;
}

double NominalScallop(const Cutter& c, double stepover) {
  const double half = std::min(stepover / 2, c.Radius());
  return c.shape == CutterShape::Flat ? 0 : Profile(c, half);
}

double AreaLeft(const MillSurface& s, const std::vector<float>& cut, double above) {
  size_t count = 0;
  for (size_t k = 0; k < cut.size(); ++k) count += cut[k] > s.z[k] + above;
  // Each vertex stands for one pitch square, 0.04 mm^2 at pitch 0.2.
  return double(count) * s.pitch * s.pitch;
}

}  // namespace relivox
