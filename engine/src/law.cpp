#include "law.h"
#include "law_data.h"
#include "rounding.h"

#include <algorithm>
#include <cmath>

namespace kestrova {
namespace {

namespace ld = law_data;

// The first year of the 2025 act's SALT schedule, with its phase-down.
constexpr std::int32_t kSaltScheduleStart = ld::salt_phase_down.lines.front().year;

// p × amount to the nearest multiple of m, halves away from zero.
double indexed(double amount, double p, double m) { return round_half_away(p * amount / m) * m; }

// Reads the figures of one law: as dated in calendar year `year`, or, for a
// simulated year, each base-year figure carried by price factor `p` or health
// factor `h` by the figure's own rule (fixed figures as dated that year).
struct FigureReader {
  std::int32_t year;
  bool carry = false;
  double p = 1;
  double h = 1;

  template <std::size_t N>
  void get(const ld::Figure& f, std::array<double, N>& out) const {
    if (!carry || f.indexing == ld::Indexing::Fixed) {
      out = f.values<N>(year);
      return;
    }
    out = f.values<N>(ld::kBaseYear);
    if (f.indexing == ld::Indexing::Health) {
      for (double& x : out) x *= h;
    } else if (year >= f.indexed_from) {
      for (double& x : out) x = indexed(x, p, f.multiple);
    }
  }

  void get(const ld::Figure& f, double& out) const {
    std::array<double, 1> one{};
    get(f, one);
    out = one[0];
  }
};

void fill(Law& l, const FigureReader& read) {
  read.get(ld::tops_single, l.tops[0]);
  read.get(ld::tops_joint, l.tops[1]);
  read.get(ld::std_ded, l.std_ded);
  read.get(ld::add65, l.add65);
  read.get(ld::senior, l.senior);
  read.get(ld::senior_thr, l.senior_thr);
  read.get(ld::cg0, l.cg0);
  read.get(ld::cg15, l.cg15);
  read.get(ld::niit_thr, l.niit_thr);
  read.get(ld::ss_base, l.ss_base);
  read.get(ld::ss_adj, l.ss_adj);
  read.get(ld::nonitem_charity, l.nonitem_charity);
  read.get(ld::salt_cap, l.salt_cap);
  read.get(ld::salt_thr, l.salt_thr);
  read.get(ld::qcd, l.qcd);
  read.get(ld::addl_med_thr, l.addl_med_thr);
  read.get(ld::wage_base, l.wage_base);
  read.get(ld::deferral_base, l.deferral_base);
  read.get(ld::roth_catchup_wages, l.roth_catchup_wages);
  read.get(ld::part_b, l.part_b);
  const std::array<const ld::Figure*, 2> tiers = {&ld::irmaa_thr_single, &ld::irmaa_thr_joint};
  Pair top{};
  read.get(ld::irmaa_top, top);
  for (std::size_t s = 0; s < 2; ++s) {
    std::array<double, 4> lower{};
    read.get(*tiers[s], lower);
    l.irmaa_thr[s] = {lower[0], lower[1], lower[2], lower[3], top[s]};
  }
  read.get(ld::irmaa_b, l.irmaa_b);
  read.get(ld::irmaa_d, l.irmaa_d);
  read.get(ld::fpl, l.fpl);
  read.get(ld::et_low, l.et_low);
  read.get(ld::et_high, l.et_high);
  read.get(ld::bend, l.bend);
}

// Uniform Lifetime Table (2022 revision), ages 70 to 120.
constexpr double kUniformLifetime[] = {
    29.1, 28.2, 27.4, 26.5, 25.5, 24.6, 23.7, 22.9, 22.0, 21.1,      // 70-79
    20.2, 19.4, 18.5, 17.7, 16.8, 16.0, 15.2, 14.4, 13.7, 12.9,      // 80-89
    12.2, 11.5, 10.8, 10.1, 9.5,  8.9,  8.4,  7.8,  7.3,  6.8,       // 90-99
    6.4,  6.0,  5.6,  5.2,  4.9,  4.6,  4.3,  4.1,  3.9,  3.7,       // 100-109
    3.5,  3.4,  3.3,  3.1,  3.0,  2.9,  2.8,  2.7,  2.5,  2.3,  2.0, // 110-120
};

// Single Life Expectancy Table (2022 revision), ages 20 to 90.
constexpr double kSingleLife[] = {
    65.0, 64.0, 63.0, 62.1, 61.1, 60.1, 59.1, 58.2, 57.2, 56.2,      // 20-29
    55.3, 54.3, 53.4, 52.4, 51.5, 50.5, 49.6, 48.6, 47.7, 46.7,      // 30-39
    45.7, 44.8, 43.8, 42.9, 41.9, 41.0, 40.0, 39.0, 38.1, 37.1,      // 40-49
    36.2, 35.3, 34.3, 33.4, 32.5, 31.6, 30.6, 29.8, 28.9, 28.0,      // 50-59
    27.1, 26.2, 25.4, 24.5, 23.7, 22.9, 22.0, 21.2, 20.4, 19.6,      // 60-69
    18.8, 18.0, 17.2, 16.4, 15.6, 14.8, 14.1, 13.3, 12.6, 11.9,      // 70-79
    11.2, 10.5, 9.9,  9.3,  8.7,  8.1,  7.6,  7.1,  6.6,  6.1,  5.7, // 80-90
};

} // namespace

Law law_of_year(std::int32_t year) {
  // Years before the earliest dated brackets read as the base year.
  const std::int32_t dated = year < ld::tops_single.lines.front().year ? ld::kBaseYear : year;
  Law l;
  l.year = dated;
  fill(l, FigureReader{dated});
  return l;
}

Law law_row(std::int32_t year, double p, double h) {
  Law l;
  l.year = year;
  l.idx = p;
  l.hidx = h;
  const FigureReader read{year, true, p, h};
  fill(l, read);
  // The single 24% and 32% tops are carried from their unrounded amounts.
  read.get(ld::tops_single_carried, l.tops[0]);
  // A row before the 2025 act's SALT schedule takes the schedule's first year.
  const std::int32_t salt_year = std::max(year, kSaltScheduleStart);
  l.salt_cap = ld::salt_cap.value(salt_year);
  l.salt_thr = ld::salt_thr.value(salt_year);
  return l;
}

int irmaa_tier(double magi, const std::array<double, 5>& t) {
  if (magi >= t[4]) return 5;
  for (int tier = 4; tier >= 1; --tier)
    if (magi > t[static_cast<std::size_t>(tier - 1)]) return tier;
  return 0;
}

double rmd_divisor(int age) {
  const int i = std::clamp(age, 70, 120) - 70;
  return kUniformLifetime[i];
}

double single_life(int age) {
  const int i = std::clamp(age, 20, 90) - 20;
  return kSingleLife[i];
}

int rmd_start_age(std::int32_t birth_year) {
  if (birth_year < 1951) return 72;
  if (birth_year < 1960) return 73;
  return 75;
}

std::optional<double> aca_applicable_share(double r) {
  constexpr auto range = ld::aca_range.values<2>(ld::kBaseYear);
  constexpr auto at = ld::aca_points_at.values<5>(ld::kBaseYear);
  constexpr auto share = ld::aca_points_share.values<5>(ld::kBaseYear);
  if (!(r >= range[0] && r <= range[1])) return std::nullopt;
  if (r < at[0]) return ld::aca_floor_share.value(ld::kBaseYear);
  for (std::size_t i = 1; i < at.size(); ++i)
    if (r <= at[i])
      return share[i - 1] + (share[i] - share[i - 1]) * (r - at[i - 1]) / (at[i] - at[i - 1]);
  return share.back();
}

} // namespace kestrova
