// The camera: the three view parameters, the matrix built from them, and the projection of
// a model point to the screen. All of it is pure arithmetic on the ViewState.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "view/area.h"
#include "view/view.h"

namespace relivox {

void SetView(ViewState& v, double azimuth, double elevation, double distance) {
  v.ViewAzimuth = azimuth;
  v.ViewElevation = elevation;
  v.ViewDistance = distance;
  v.ViewScale = 0.22;
  v.ViewAngle = 1.0;
}

void ComputeViewMatrix(ViewState& v) {
  const double a = v.ViewAzimuth, b = v.ViewElevation, d = v.ViewScale;
  const double k = std::cos(v.ViewAngle / 2) / std::sin(v.ViewAngle / 2);
  v.ViewMatrix = {
      d * std::cos(a) * std::cos(b),           // d1: depth row
      d * std::sin(a) * std::cos(b),           // d2
      d * std::sin(b),                         // d3
      -k * d * std::sin(a),                    // h1: screen-x row, no z term
      k * d * std::cos(a),                     // h2
      -k * d * std::cos(a) * std::sin(b),      // w1: screen-y row
      -k * d * std::sin(a) * std::sin(b),      // w2
      k * d * std::cos(b),                     // w3
  };
}

std::optional<std::array<double, 2>> ProjectPoint(const ViewState& v, const ModelPoint& pt) {
  const auto& m = v.ViewMatrix;
  const double depth = v.ViewDistance - (pt.x * m[0] + pt.y * m[1] + pt.z * m[2]);
  // At or behind the eye there is no picture of the point; NaN fails this test too.
  if (!(depth > 0.0)) return std::nullopt;
  const double f = 1.0 / depth;
  return std::array<double, 2>{(pt.x * m[3] + pt.y * m[4]) * f, (pt.x * m[5] + pt.y * m[6] + pt.z * m[7]) * f};
}

namespace {

// True when the value rounds to a 16-bit signed integer (false for NaN and infinities).
bool RoundsToInt16(double value) { return value > -32768.5 && value < 32767.5; }

}  // namespace

std::optional<ScreenPoint> ScreenPosition(const ViewState& v, const ModelPoint& point, int ox, int oy) {
  const auto uv = ProjectPoint(v, point);
  if (!uv) return std::nullopt;
  const double sx = ((*uv)[0] + 1.5) * 200;
  const double sy = ((*uv)[1] - 1.0) * (-200);
  if (!RoundsToInt16(sx) || !RoundsToInt16(sy)) return std::nullopt;
  return ScreenPoint{static_cast<int>(Round(sx)) + ox, static_cast<int>(Round(sy)) + oy};
}

ColumnTerms MakeColumnTerms(const ViewState& v, const double* xs, int count) {
  ColumnTerms t;
  t.count = std::clamp(count, 0, kGridSide);
  const auto& m = v.ViewMatrix;
  for (int k = 0; k < t.count; ++k) {
    t.depth[k] = xs[k] * m[0];
    t.across[k] = xs[k] * m[3];
    t.down[k] = xs[k] * m[5];
  }
  return t;
}

namespace {

// ProjectIntoWindow for one point from its column's terms, packed.
int32_t ProjectPacked(const ViewState& v, const ColumnTerms& t, int k, double y, const int8_t* heights, int ox,
                      int oy) {
  const auto& m = v.ViewMatrix;
  const double z = heights[k];
  const double depth = v.ViewDistance - ((t.depth[k] + y * m[1]) + z * m[2]);
  const double f = 1.0 / depth;
  const double sx = ((t.across[k] + y * m[4]) * f + 1.5) * 200;
  const double sy = (((t.down[k] + y * m[6]) + z * m[7]) * f - 1.0) * (-200);
  const bool projects = (depth > 0.0) & (sx > -32768.5) & (sx < 32767.5) & (sy > -32768.5) & (sy < 32767.5);
  const int x = static_cast<int>(RoundSmall(std::min(std::max(-32768.0, sx), 32767.0))) + ox;
  const int yy = static_cast<int>(RoundSmall(std::min(std::max(-32768.0, sy), 32767.0))) + oy;
  return (projects & InDrawingWindow(x, yy)) ? PackPoint(x, yy) : kOffWindow;
}

#if defined(__x86_64__)
// ProjectPacked four points at a time on processors with AVX2 (the build's own flags cannot
// assume it). The same operations in the same order on each lane, no fused multiply-add; the
// window test and the packing are done on the lanes too. Returns how many points it did.
__attribute__((target("avx2"))) int ProjectQuadsPacked(const ViewState& v, const ColumnTerms& t, double y,
                                                       const int8_t* heights, int ox, int oy, int32_t* out) {
  const auto& m = v.ViewMatrix;
  const __m256d m2 = _mm256_set1_pd(m[2]), m7 = _mm256_set1_pd(m[7]), ym1 = _mm256_set1_pd(y * m[1]);
  const __m256d ym4 = _mm256_set1_pd(y * m[4]), ym6 = _mm256_set1_pd(y * m[6]);
  const __m256d distance = _mm256_set1_pd(v.ViewDistance), one = _mm256_set1_pd(1.0), half3 = _mm256_set1_pd(1.5);
  const __m256d scale = _mm256_set1_pd(200), flip = _mm256_set1_pd(-200), below = _mm256_set1_pd(-32768.5);
  const __m256d above = _mm256_set1_pd(32767.5), zero = _mm256_setzero_pd();
  const __m128i offsetX = _mm_set1_epi32(ox), offsetY = _mm_set1_epi32(oy);
  const __m128i left = _mm_set1_epi32(kWindowLeft - 1), right = _mm_set1_epi32(kWindowRight + 1);
  const __m128i top = _mm_set1_epi32(kWindowTop - 1), bottom = _mm_set1_epi32(kWindowBottom + 1);
  // Two passes over the row: the depths and their reciprocals first, then the rest. The
  // division's long wait stays within the first pass's few operations instead of holding up
  // everything that follows it.
  const int quads = t.count / 4 * 4;
  alignas(32) std::array<double, kGridSide + 3> depths, reciprocals;
  for (int k = 0; k < quads; k += 4) {
    int32_t packed = 0;
    std::memcpy(&packed, heights + k, sizeof packed);
    const __m256d z = _mm256_cvtepi32_pd(_mm_cvtepi8_epi32(_mm_cvtsi32_si128(packed)));
    const __m256d depth = _mm256_sub_pd(
        distance, _mm256_add_pd(_mm256_add_pd(_mm256_loadu_pd(t.depth.data() + k), ym1), _mm256_mul_pd(z, m2)));
    _mm256_store_pd(depths.data() + k, depth);
    _mm256_store_pd(reciprocals.data() + k, _mm256_div_pd(one, depth));
  }
  for (int k = 0; k < quads; k += 4) {
    int32_t packed = 0;
    std::memcpy(&packed, heights + k, sizeof packed);
    const __m256d z = _mm256_cvtepi32_pd(_mm_cvtepi8_epi32(_mm_cvtsi32_si128(packed)));
    const __m256d depth = _mm256_load_pd(depths.data() + k), f = _mm256_load_pd(reciprocals.data() + k);
    const __m256d sx = _mm256_mul_pd(
        _mm256_add_pd(_mm256_mul_pd(_mm256_add_pd(_mm256_loadu_pd(t.across.data() + k), ym4), f), half3), scale);
    const __m256d sy = _mm256_mul_pd(
        _mm256_sub_pd(
            _mm256_mul_pd(_mm256_add_pd(_mm256_add_pd(_mm256_loadu_pd(t.down.data() + k), ym6), _mm256_mul_pd(z, m7)),
                          f),
            one),
        flip);
    const __m256d projects = _mm256_and_pd(
        _mm256_and_pd(_mm256_and_pd(_mm256_cmp_pd(depth, zero, _CMP_GT_OQ), _mm256_cmp_pd(sx, below, _CMP_GT_OQ)),
                      _mm256_and_pd(_mm256_cmp_pd(sx, above, _CMP_LT_OQ), _mm256_cmp_pd(sy, below, _CMP_GT_OQ))),
        _mm256_cmp_pd(sy, above, _CMP_LT_OQ));
    // Rounded as RoundSmall rounds, to nearest with ties to even; a lane that does not project
    // may convert to anything, as it is not kept.
    const __m128i px = _mm_add_epi32(_mm256_cvtpd_epi32(sx), offsetX);
    const __m128i py = _mm_add_epi32(_mm256_cvtpd_epi32(sy), offsetY);
    const __m128i inside =
        _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi32(px, left), _mm_cmpgt_epi32(right, px)),
                      _mm_and_si128(_mm_cmpgt_epi32(py, top), _mm_cmpgt_epi32(bottom, py)));
    // The lanes' 64-bit masks narrowed to 32 bits, in order.
    const __m128 wide = _mm_castpd_ps(_mm256_castpd256_pd128(projects));
    const __m128 narrow =
        _mm_shuffle_ps(wide, _mm_castpd_ps(_mm256_extractf128_pd(projects, 1)), _MM_SHUFFLE(2, 0, 2, 0));
    const __m128i drawable = _mm_and_si128(inside, _mm_castps_si128(narrow));
    const __m128i vertex = _mm_add_epi32(_mm_slli_epi32(py, 10), px);
    // Drawable lanes keep the vertex, the others become kOffWindow (all bits set).
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k),
                     _mm_or_si128(vertex, _mm_xor_si128(drawable, _mm_set1_epi32(-1))));
  }
  return quads;
}
#endif

}  // namespace

void ProjectRowPacked(const ViewState& v, const ColumnTerms& t, double y, const int8_t* heights, int ox, int oy,
                      int32_t* out) {
  int k = 0;
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx2")) k = ProjectQuadsPacked(v, t, y, heights, ox, oy, out);
#endif
#if defined(__SSE2__)
  // The same on pairs of points.
  const auto& m = v.ViewMatrix;
  const __m128d m2 = _mm_set1_pd(m[2]), m7 = _mm_set1_pd(m[7]), ym1 = _mm_set1_pd(y * m[1]);
  const __m128d ym4 = _mm_set1_pd(y * m[4]), ym6 = _mm_set1_pd(y * m[6]), distance = _mm_set1_pd(v.ViewDistance);
  const __m128d one = _mm_set1_pd(1.0), half3 = _mm_set1_pd(1.5), scale = _mm_set1_pd(200), flip = _mm_set1_pd(-200);
  const __m128d below = _mm_set1_pd(-32768.5), above = _mm_set1_pd(32767.5), zero = _mm_setzero_pd();
  const __m128i offsetX = _mm_set1_epi32(ox), offsetY = _mm_set1_epi32(oy);
  const __m128i left = _mm_set1_epi32(kWindowLeft - 1), right = _mm_set1_epi32(kWindowRight + 1);
  const __m128i top = _mm_set1_epi32(kWindowTop - 1), bottom = _mm_set1_epi32(kWindowBottom + 1);
  for (; k + 2 <= t.count; k += 2) {
    const __m128d z = _mm_set_pd(heights[k + 1], heights[k]);
    const __m128d depth =
        _mm_sub_pd(distance, _mm_add_pd(_mm_add_pd(_mm_loadu_pd(t.depth.data() + k), ym1), _mm_mul_pd(z, m2)));
    const __m128d f = _mm_div_pd(one, depth);
    const __m128d sx =
        _mm_mul_pd(_mm_add_pd(_mm_mul_pd(_mm_add_pd(_mm_loadu_pd(t.across.data() + k), ym4), f), half3), scale);
    const __m128d sy = _mm_mul_pd(
        _mm_sub_pd(_mm_mul_pd(_mm_add_pd(_mm_add_pd(_mm_loadu_pd(t.down.data() + k), ym6), _mm_mul_pd(z, m7)), f), one),
        flip);
    const __m128d projects =
        _mm_and_pd(_mm_and_pd(_mm_and_pd(_mm_cmpgt_pd(depth, zero), _mm_cmpgt_pd(sx, below)),
                              _mm_and_pd(_mm_cmplt_pd(sx, above), _mm_cmpgt_pd(sy, below))),
                   _mm_cmplt_pd(sy, above));
    const __m128i px = _mm_add_epi32(_mm_cvtpd_epi32(sx), offsetX);
    const __m128i py = _mm_add_epi32(_mm_cvtpd_epi32(sy), offsetY);
    const __m128i inside =
        _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi32(px, left), _mm_cmpgt_epi32(right, px)),
                      _mm_and_si128(_mm_cmpgt_epi32(py, top), _mm_cmpgt_epi32(bottom, py)));
    const __m128i drawable =
        _mm_and_si128(inside, _mm_shuffle_epi32(_mm_castpd_si128(projects), _MM_SHUFFLE(3, 3, 2, 0)));
    const __m128i vertex =
        _mm_or_si128(_mm_add_epi32(_mm_slli_epi32(py, 10), px), _mm_xor_si128(drawable, _mm_set1_epi32(-1)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + k), vertex);
  }
#endif
  for (; k < t.count; ++k) out[k] = ProjectPacked(v, t, k, y, heights, ox, oy);
}

void ProjectRowIntoWindow(const ViewState& v, const double* xs, double y, const int8_t* heights, int count, int ox,
                          int oy, WindowPoint* out) {
  std::array<int32_t, kGridSide> packed;
  for (int done = 0; done < count; done += kGridSide) {
    const ColumnTerms t = MakeColumnTerms(v, xs + done, count - done);
    ProjectRowPacked(v, t, y, heights + done, ox, oy, packed.data());
    for (int k = 0; k < t.count; ++k) {
      const int32_t vertex = packed[k];
      out[done + k] = vertex == kOffWindow ? WindowPoint{}
                                           : WindowPoint{static_cast<int16_t>(PackedX(vertex)),
                                                         static_cast<int16_t>(PackedY(vertex)), true};
    }
  }
}

ModelPoint VertexPoint(const Store& s, int i, int j) {
  return {j - LastColumnInUse(s) / 2.0, i - LastRowInUse(s) / 2.0, static_cast<double>(At(s.ModelGrid, i, j))};
}

int HeightColor(const Store& s, int z) {
  return static_cast<int>(Round(std::sin(z / kDegreesPerRadian) * 15 * s.ColorSets));
}

int ClampedHeightColor(const Store& s, int z) {
  const int c = HeightColor(s, z);
  if (c < 0) return 0;
  if (c > 14) return 15;
  return c;
}

}  // namespace relivox
