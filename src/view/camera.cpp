// The camera: the three view parameters, the matrix built from them, and the projection of
// a model point to the screen. All of it is pure arithmetic on the ViewState.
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

namespace {

#if defined(__x86_64__)
// ProjectIntoWindow's operations four points at a time on processors with AVX2 (the build's own
// flags cannot assume it). The same operations in the same order on each lane, no fused
// multiply-add; the window test is done on the lanes too. Returns how many points it did.
__attribute__((target("avx2"))) int ProjectQuadsIntoWindow(const ViewState& v, const double* xs, double y,
                                                           const int8_t* heights, int count, int ox, int oy,
                                                           WindowPoint* out) {
  const auto& m = v.ViewMatrix;
  const __m256d m0 = _mm256_set1_pd(m[0]), m2 = _mm256_set1_pd(m[2]), m3 = _mm256_set1_pd(m[3]);
  const __m256d m5 = _mm256_set1_pd(m[5]), m7 = _mm256_set1_pd(m[7]), ym1 = _mm256_set1_pd(y * m[1]);
  const __m256d ym4 = _mm256_set1_pd(y * m[4]), ym6 = _mm256_set1_pd(y * m[6]);
  const __m256d distance = _mm256_set1_pd(v.ViewDistance), one = _mm256_set1_pd(1.0), half3 = _mm256_set1_pd(1.5);
  const __m256d scale = _mm256_set1_pd(200), flip = _mm256_set1_pd(-200), below = _mm256_set1_pd(-32768.5);
  const __m256d above = _mm256_set1_pd(32767.5), low = _mm256_set1_pd(-32768.0), high = _mm256_set1_pd(32767.0);
  const __m256d shift = _mm256_set1_pd(6755399441055744.0), zero = _mm256_setzero_pd();
  const __m128i offsetX = _mm_set1_epi32(ox), offsetY = _mm_set1_epi32(oy);
  const __m128i left = _mm_set1_epi32(kWindowLeft - 1), right = _mm_set1_epi32(kWindowRight + 1);
  const __m128i top = _mm_set1_epi32(kWindowTop - 1), bottom = _mm_set1_epi32(kWindowBottom + 1);
  int k = 0;
  for (; k + 4 <= count; k += 4) {
    int32_t packed = 0;
    std::memcpy(&packed, heights + k, sizeof packed);
    const __m256d x = _mm256_loadu_pd(xs + k), z = _mm256_cvtepi32_pd(_mm_cvtepi8_epi32(_mm_cvtsi32_si128(packed)));
    const __m256d depth =
        _mm256_sub_pd(distance, _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(x, m0), ym1), _mm256_mul_pd(z, m2)));
    const __m256d f = _mm256_div_pd(one, depth);
    const __m256d sx =
        _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(x, m3), ym4), f), half3), scale);
    const __m256d sy = _mm256_mul_pd(
        _mm256_sub_pd(_mm256_mul_pd(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(x, m5), ym6), _mm256_mul_pd(z, m7)), f),
                      one),
        flip);
    const __m256d projects = _mm256_and_pd(
        _mm256_and_pd(_mm256_and_pd(_mm256_cmp_pd(depth, zero, _CMP_GT_OQ), _mm256_cmp_pd(sx, below, _CMP_GT_OQ)),
                      _mm256_and_pd(_mm256_cmp_pd(sx, above, _CMP_LT_OQ), _mm256_cmp_pd(sy, below, _CMP_GT_OQ))),
        _mm256_cmp_pd(sy, above, _CMP_LT_OQ));
    // max(v, low) gives low for NaN, as std::max(low, v) does.
    const __m128i px = _mm_add_epi32(
        _mm256_cvttpd_epi32(_mm256_sub_pd(_mm256_add_pd(_mm256_min_pd(_mm256_max_pd(sx, low), high), shift), shift)),
        offsetX);
    const __m128i py = _mm_add_epi32(
        _mm256_cvttpd_epi32(_mm256_sub_pd(_mm256_add_pd(_mm256_min_pd(_mm256_max_pd(sy, low), high), shift), shift)),
        offsetY);
    const __m128i inside =
        _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi32(px, left), _mm_cmpgt_epi32(right, px)),
                      _mm_and_si128(_mm_cmpgt_epi32(py, top), _mm_cmpgt_epi32(bottom, py)));
    const int drawable = _mm256_movemask_pd(projects) & _mm_movemask_ps(_mm_castsi128_ps(inside));
    out[k] = {static_cast<int16_t>(_mm_extract_epi32(px, 0)), static_cast<int16_t>(_mm_extract_epi32(py, 0)),
              static_cast<bool>(drawable & 1)};
    out[k + 1] = {static_cast<int16_t>(_mm_extract_epi32(px, 1)), static_cast<int16_t>(_mm_extract_epi32(py, 1)),
                  static_cast<bool>((drawable >> 1) & 1)};
    out[k + 2] = {static_cast<int16_t>(_mm_extract_epi32(px, 2)), static_cast<int16_t>(_mm_extract_epi32(py, 2)),
                  static_cast<bool>((drawable >> 2) & 1)};
    out[k + 3] = {static_cast<int16_t>(_mm_extract_epi32(px, 3)), static_cast<int16_t>(_mm_extract_epi32(py, 3)),
                  static_cast<bool>((drawable >> 3) & 1)};
  }
  return k;
}
#endif

}  // namespace

void ProjectRowIntoWindow(const ViewState& v, const double* xs, double y, const int8_t* heights, int count, int ox,
                          int oy, WindowPoint* out) {
  int k = 0;
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx2")) k = ProjectQuadsIntoWindow(v, xs, y, heights, count, ox, oy, out);
#endif
#if defined(__SSE2__)
  // ProjectIntoWindow's operations, in its order, on pairs of points; only the window test
  // of the rounded coordinates is done one point at a time.
  const auto& m = v.ViewMatrix;
  const __m128d m0 = _mm_set1_pd(m[0]), m2 = _mm_set1_pd(m[2]), m3 = _mm_set1_pd(m[3]), m5 = _mm_set1_pd(m[5]);
  const __m128d m7 = _mm_set1_pd(m[7]), ym1 = _mm_set1_pd(y * m[1]), ym4 = _mm_set1_pd(y * m[4]);
  const __m128d ym6 = _mm_set1_pd(y * m[6]), distance = _mm_set1_pd(v.ViewDistance);
  const __m128d one = _mm_set1_pd(1.0), half3 = _mm_set1_pd(1.5), scale = _mm_set1_pd(200), flip = _mm_set1_pd(-200);
  const __m128d below = _mm_set1_pd(-32768.5), above = _mm_set1_pd(32767.5), low = _mm_set1_pd(-32768.0);
  const __m128d high = _mm_set1_pd(32767.0), shift = _mm_set1_pd(6755399441055744.0), zero = _mm_setzero_pd();
  for (; k + 2 <= count; k += 2) {
    const __m128d x = _mm_loadu_pd(xs + k), z = _mm_set_pd(heights[k + 1], heights[k]);
    const __m128d depth = _mm_sub_pd(distance, _mm_add_pd(_mm_add_pd(_mm_mul_pd(x, m0), ym1), _mm_mul_pd(z, m2)));
    const __m128d f = _mm_div_pd(one, depth);
    const __m128d sx = _mm_mul_pd(_mm_add_pd(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(x, m3), ym4), f), half3), scale);
    const __m128d sy =
        _mm_mul_pd(_mm_sub_pd(_mm_mul_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(x, m5), ym6), _mm_mul_pd(z, m7)), f), one), flip);
    const __m128d projects =
        _mm_and_pd(_mm_and_pd(_mm_and_pd(_mm_cmpgt_pd(depth, zero), _mm_cmpgt_pd(sx, below)),
                              _mm_and_pd(_mm_cmplt_pd(sx, above), _mm_cmpgt_pd(sy, below))),
                   _mm_cmplt_pd(sy, above));
    // max(v, low) gives low for NaN, as std::max(low, v) does.
    const __m128i rx = _mm_cvttpd_epi32(_mm_sub_pd(_mm_add_pd(_mm_min_pd(_mm_max_pd(sx, low), high), shift), shift));
    const __m128i ry = _mm_cvttpd_epi32(_mm_sub_pd(_mm_add_pd(_mm_min_pd(_mm_max_pd(sy, low), high), shift), shift));
    const int mask = _mm_movemask_pd(projects);
    // Both points written out by name, so that their coordinates stay in registers.
    const int px0 = _mm_cvtsi128_si32(rx) + ox, px1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(rx, 1)) + ox;
    const int py0 = _mm_cvtsi128_si32(ry) + oy, py1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(ry, 1)) + oy;
    out[k] = {static_cast<int16_t>(px0), static_cast<int16_t>(py0), static_cast<bool>((mask & 1) & InDrawingWindow(px0, py0))};
    out[k + 1] = {static_cast<int16_t>(px1), static_cast<int16_t>(py1),
                  static_cast<bool>(((mask >> 1) & 1) & InDrawingWindow(px1, py1))};
  }
#endif
  for (; k < count; ++k) out[k] = ProjectIntoWindow(v, {xs[k], y, static_cast<double>(heights[k])}, ox, oy);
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
