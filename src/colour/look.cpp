/*
 * Mixes filament colours in linear light and measures how far apart two colours look. Linear
 * decodes a filament's sRGB bytes, OverSlab lays it over the colour below, and the result goes to
 * LabOf for comparison by Ciede2000 or back to bytes through SrgbBytesOf. The functions keep no
 * state of their own, which lets the fit call them from several threads.
 */
#include "colour/look.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "relief/picture.h"

namespace relivox {

LinearRgb Filament::Linear() const {
  return {LinearFromSrgb(srgb[0] / 255.0), LinearFromSrgb(srgb[1] / 255.0), LinearFromSrgb(srgb[2] / 255.0)};
}

LinearRgb OverSlab(const LinearRgb& below, const Filament& f, double mm) {
  // With td = 2, a slab of 1 mm passes 10^-0.5, about 0.32, so 68% of what shows is the filament's
  // own colour. A negative thickness counts as 0 and leaves below as it is; td must be above 0.
  const double t = std::pow(10.0, -std::max(0.0, mm) / f.td);
  const LinearRgb c = f.Linear();
  return {c[0] * (1 - t) + below[0] * t, c[1] * (1 - t) + below[1] * t, c[2] * (1 - t) + below[2] * t};
}

Lab LabOf(const LinearRgb& rgb) {
  // sRGB primaries to XYZ, relative to the D65 white.
  const double x = (0.4124564 * rgb[0] + 0.3575761 * rgb[1] + 0.1804375 * rgb[2]) / 0.95047;
  const double y = 0.2126729 * rgb[0] + 0.7151522 * rgb[1] + 0.0721750 * rgb[2];
  const double z = (0.0193339 * rgb[0] + 0.1191920 * rgb[1] + 0.9503041 * rgb[2]) / 1.08883;
  // The straight piece near black replaces the cube root, whose slope has no bound at 0. Black
  // gives 16 / 116, which the formula for L* brings back to 0.
  auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
  const double fx = f(x), fy = f(y), fz = f(z);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

std::array<int, 3> SrgbBytesOf(const LinearRgb& rgb) {
  std::array<int, 3> out{};
  for (int k = 0; k < 3; ++k) {
    // Mixed colours can stray past 0..1 by rounding; the clamp keeps each byte in 0..255.
    const double v = std::clamp(rgb[k], 0.0, 1.0);
    const double e = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    out[k] = int(std::lround(e * 255));
  }
  return out;
}

double Ciede2000(const Lab& p, const Lab& q) {
  constexpr double kPi = std::numbers::pi, kDegree = kPi / 180;
  const double c1 = std::hypot(p[1], p[2]), c2 = std::hypot(q[1], q[2]);
  auto seventh = [](double x) {
    const double x2 = x * x, x3 = x2 * x;
    return x3 * x3 * x;
  };
  const double cMean = (c1 + c2) / 2, c7 = seventh(cMean);
  // Near grey, c7 is close to 0 and g close to 0.5, so a* is stretched by up to half; for vivid
  // colours g falls towards 0.
  const double g = 0.5 * (1 - std::sqrt(c7 / (c7 + 6103515625.0)));  // 25^7
  const double a1 = (1 + g) * p[1], a2 = (1 + g) * q[1];
  const double cp1 = std::hypot(a1, p[2]), cp2 = std::hypot(a2, q[2]);
  auto hue = [](double b, double a) {
    if (a == 0 && b == 0) return 0.0;
    const double h = std::atan2(b, a);
    return h < 0 ? h + 2 * kPi : h;
  };
  const double h1 = hue(p[2], a1), h2 = hue(q[2], a2);
  const double dL = q[0] - p[0], dC = cp2 - cp1;
  double dh = 0;
  if (cp1 * cp2 != 0) {
    dh = h2 - h1;
    // Takes the short way round the hue circle: from 350 to 10 degrees the difference is -340,
    // which becomes 20.
    if (dh > kPi) dh -= 2 * kPi;
    if (dh < -kPi) dh += 2 * kPi;
  }
  const double dH = 2 * std::sqrt(cp1 * cp2) * std::sin(dh / 2);
  const double lMean = (p[0] + q[0]) / 2, cpMean = (cp1 + cp2) / 2;
  double hMean = h1 + h2;
  if (cp1 * cp2 != 0) {
    // Hues of 350 and 20 degrees sum to 370; less 360 and halved, the mean is 5, not 185. When one
    // colour is grey its hue is 0, so the undivided sum is already the other's hue.
    if (std::abs(h1 - h2) > kPi) hMean += hMean < 2 * kPi ? 2 * kPi : -2 * kPi;
    hMean /= 2;
  }
  const double t = 1 - 0.17 * std::cos(hMean - 30 * kDegree) + 0.24 * std::cos(2 * hMean) +
                   0.32 * std::cos(3 * hMean + 6 * kDegree) - 0.20 * std::cos(4 * hMean - 63 * kDegree);
  const double l50 = (lMean - 50) * (lMean - 50);
  const double sL = 1 + 0.015 * l50 / std::sqrt(20 + l50);
  const double sC = 1 + 0.045 * cpMean, sH = 1 + 0.015 * cpMean * t;
  const double cp7 = seventh(cpMean);
  const double rC = 2 * std::sqrt(cp7 / (cp7 + 6103515625.0));
  const double turn = (hMean / kDegree - 275) / 25;
  const double theta = 30 * kDegree * std::exp(-turn * turn);
  // Couples chroma and hue, chiefly among blues: theta peaks at a mean hue of 275 degrees.
  const double rT = -std::sin(2 * theta) * rC;
  const double l = dL / sL, c = dC / sC, h = dH / sH;
  return std::sqrt(l * l + c * c + h * h + rT * c * h);
}

std::string HexColour(const std::array<int, 3>& srgb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", srgb[0] & 255, srgb[1] & 255, srgb[2] & 255);
  return text;
}

}  // namespace relivox
