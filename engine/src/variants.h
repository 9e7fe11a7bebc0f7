#pragma once
// Versions of a household planned side by side, each optimized from scratch,
// for one-time choices (a lump sum or an annuity, selling a rental, moving).

#include <array>
#include <cstdint>
#include <vector>

#include "opt.h"
#include "sim.h"

namespace kestrova {

struct VariantOut {
  double value = 0, taxes = 0, irmaa = 0, aca = 0, heirs_tax = 0, shortfall = 0;
  std::int32_t first_short = 0;
  double first_tax = 0, first_magi = 0;
  std::uint8_t first_tier = 0;
  double ss_first = 0, pension_first = 0, convert_first = 0;
  std::array<double, 2> widow{};             // estate value if that person dies early
  std::array<std::int32_t, 2> widow_short{}; // first short year in that case
  Plan plan;
  std::vector<double> totals;
  std::vector<std::int32_t> years;
  std::vector<double> taxes_by_year, ss_by_year;

  template <class Self, class F>
  static void fields(Self& s, F&& f) {
    f("value", s.value);
    f("taxes", s.taxes);
    f("irmaa", s.irmaa);
    f("aca", s.aca);
    f("heirs_tax", s.heirs_tax);
    f("shortfall", s.shortfall);
    f("first_short", s.first_short);
    f("first_tax", s.first_tax);
    f("first_magi", s.first_magi);
    f("first_tier", s.first_tier);
    f("ss_first", s.ss_first);
    f("pension_first", s.pension_first);
    f("convert_first", s.convert_first);
    f("widow", s.widow);
    f("widow_short", s.widow_short);
    f("plan", s.plan);
    f("totals", s.totals);
    f("years", s.years);
    f("taxes_by_year", s.taxes_by_year);
    f("ss_by_year", s.ss_by_year);
  }
};

// The most versions one request plans.
inline constexpr std::size_t kMaxVariants = 6;

// Plans each cleaned household (the first six) with `effort` and sums it up.
std::vector<VariantOut> compare_variants(const std::vector<Household>& variants,
                                         const Effort& effort);

} // namespace kestrova
