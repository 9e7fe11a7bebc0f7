#pragma once
// Rounding to whole units, halves away from zero, as the tax forms round.

#include <cmath>
#include <cstdint>

namespace kestrova {

// The same result as std::round, without the library call that the hot
// paths (every pass of every simulated year) would otherwise pay for: the
// float unit rounds to the nearest integer (halves to even) when 1.5 × 2^52
// is added and taken away, and halves are then moved away from zero.
inline double round_half_away(double x) {
  constexpr double kShift = 6755399441055744.0;                   // 1.5 × 2^52
  if (!(std::fabs(x) < 2251799813685248.0)) return std::round(x); // 2^51 and up: rare
  double r = (x + kShift) - kShift;
  const double rest = x - r; // exact
  if (rest == 0.5 && x > 0)
    r += 1;
  else if (rest == -0.5 && x < 0)
    r -= 1;
  return std::copysign(r, x); // −0.3 rounds to −0
}

} // namespace kestrova
