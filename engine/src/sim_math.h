#pragma once
// Small arithmetic the simulator's files share.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "sim.h"

namespace kestrova {

inline double clamp01(double x) { return std::clamp(x, 0.0, 1.0); }

// max(x, 0) that takes a value that is not a number as 0.
inline double pos(double x) { return x > 0 ? x : 0; }

// 1 − basis ÷ value clamped to −1..1; 0 for a lot without value.
inline double gain_fraction(const SimLot& lot) {
  if (!(lot.value > 0)) return 0;
  return std::clamp(1 - lot.basis / lot.value, -1.0, 1.0);
}

template <std::size_t N>
double sum(const std::array<double, N>& xs) {
  double s = 0;
  for (double x : xs) s += x;
  return s;
}

// Shares `amount` over `weights` in proportion (nothing when they sum to 0).
template <std::size_t N>
std::array<double, N> shared(double amount, const std::array<double, N>& weights) {
  std::array<double, N> out{};
  const double total = sum(weights);
  if (total > 0)
    for (std::size_t i = 0; i < N; ++i) out[i] = amount * weights[i] / total;
  return out;
}

// Equal bit for bit, so that 0 and -0 differ: for reusing results exactly.
inline bool same_bits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

template <std::size_t N>
bool same_bits(const std::array<double, N>& a, const std::array<double, N>& b) {
  for (std::size_t k = 0; k < N; ++k)
    if (!same_bits(a[k], b[k])) return false;
  return true;
}

} // namespace kestrova
