#pragma once
// Rounding to whole units, halves away from zero, as the tax forms round.

#include <cmath>
#include <cstdint>

namespace kestrova {

// The same result as std::round, without the library call that the hot
// paths (every pass of every simulated year) would otherwise pay for.
inline double round_half_away(double x) {
  if (!(std::fabs(x) < 4503599627370496.0)) return x; // 2^52 and up: already whole
  const double whole = static_cast<double>(static_cast<std::int64_t>(x)); // toward zero
  const double rest = x - whole;                                          // exact
  if (rest >= 0.5) return whole + 1;
  if (rest <= -0.5) return whole - 1;
  return whole != 0 ? whole : std::copysign(0.0, x); // −0.3 rounds to −0
}

} // namespace kestrova
