// The number rules every tool shares: heights wrap as signed bytes, rounding goes to even,
// degrees use the constant 57.295, and Real settings keep 40 significant bits.
#pragma once

#include <cmath>
#include <cstdint>

namespace relivox {

// Degrees per radian as the modeller has always used it (not 180 / pi).
inline constexpr double kDegreesPerRadian = 57.295;

// Stores an integer result as a height: its low 8 bits read as a two's-complement byte.
constexpr int8_t StoreByte(long long value) {
  return static_cast<int8_t>(static_cast<uint8_t>(static_cast<unsigned long long>(value) & 0xFFu));
}

// Round for a value known to lie below 2^51 in magnitude: adding and taking away 1.5 * 2^52
// leaves the nearest integer, ties to even, as the default rounding mode of every add does.
inline long long RoundSmall(double value) {
  constexpr double kShift = 6755399441055744.0;
  return static_cast<long long>((value + kShift) - kShift);
}

// Nearest integer, ties to even (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
inline long long Round(double value) {
  // No branch depends on the fraction, which in the per-cell tools comes at random.
  if (std::fabs(value) < 2251799813685248.0) return RoundSmall(value);
  double whole = std::floor(value);
  double diff = value - whole;
  if (diff > 0.5) return static_cast<long long>(whole) + 1;
  if (diff < 0.5) return static_cast<long long>(whole);
  long long w = static_cast<long long>(whole);
  return (w % 2 == 0) ? w : w + 1;
}

// k, hidden from the optimiser: a table of sines built from it is worked out by the maths
// library when the program runs, as the formula it stands for is, and not while compiling,
// where the compiler rounds some sines differently in the last bit.
inline int RunTimeValue(int k) {
  __asm__("" : "+r"(k));
  return k;
}

// Cuts towards zero.
inline long long Trunc(double value) { return static_cast<long long>(std::trunc(value)); }

// Rounds a double to what a 48-bit Real holds: sign, 39-bit fraction with a hidden 1
// (40 significant bits), exponent biased by 129 in 8 bits; exponent 0 means zero.
inline double RoundToReal(double value) {
  if (value == 0.0 || std::isnan(value)) return 0.0;
  if (std::isinf(value)) value = std::copysign(1.7014118346031e38, value);
  int exponent = 0;
  double mantissa = std::frexp(value, &exponent);  // |mantissa| in [0.5, 1)
  double scaled = std::ldexp(mantissa, 40);
  double rounded = std::nearbyint(scaled);  // the default mode rounds to nearest, ties to even
  double result = std::ldexp(rounded, exponent - 40);
  // Real exponents cover 2^-128 .. 2^126 for the hidden-1 form 1.f x 2^(e-129).
  int e2 = 0;
  std::frexp(result, &e2);
  if (e2 - 1 < -128) return 0.0;
  if (e2 - 1 > 126) return std::copysign(std::ldexp(1.0 - std::ldexp(1.0, -40), 127), value);
  return result;
}

// A Real setting: every value stored into it is rounded as a 48-bit Real would hold it.
class Real {
 public:
  constexpr Real() = default;
  Real(double value) : value_(RoundToReal(value)) {}  // NOLINT: assignment from double is the point
  Real& operator=(double value) {
    value_ = RoundToReal(value);
    return *this;
  }
  operator double() const { return value_; }  // NOLINT
  double value() const { return value_; }

 private:
  double value_ = 0.0;
};

// Flags are bytes holding 10 for on and 0 for off.
inline constexpr uint8_t kOn = 10;
inline constexpr uint8_t kOff = 0;

}  // namespace relivox
