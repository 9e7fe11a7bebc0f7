#include "law.h"
#include "rounding.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestrova {
namespace {

constexpr double kNoPhaseDown = std::numeric_limits<double>::infinity();

// Tax year 2026, including the 2025 reconciliation act's figures.
Law law_2026() {
  Law l;
  l.year = 2026;
  l.idx = 1;
  l.hidx = 1;
  l.tops = {{{12'400, 50'400, 105'700, 201'800, 256'250, 640'600},
             {24'800, 100'800, 211'400, 403'550, 512'450, 768'700}}};
  l.std_ded = {16'100, 32'200};
  l.add65 = {2'050, 1'650};
  l.senior = 6'000;
  l.senior_thr = {75'000, 150'000};
  l.cg0 = {49'450, 98'900};
  l.cg15 = {545'500, 613'700};
  l.niit_thr = {200'000, 250'000};
  l.ss_base = {25'000, 32'000};
  l.ss_adj = {34'000, 44'000};
  l.nonitem_charity = {1'000, 2'000};
  l.salt_cap = 40'400;
  l.salt_thr = 505'000;
  l.qcd = 111'000;
  l.addl_med_thr = {200'000, 250'000};
  l.wage_base = 184'500;
  l.deferral_base = 24'500;
  l.roth_catchup_wages = 150'000;
  l.part_b = 202.90;
  l.irmaa_thr = {{{109'000, 137'000, 171'000, 205'000, 500'000},
                  {218'000, 274'000, 342'000, 410'000, 750'000}}};
  l.irmaa_b = {0, 81.20, 202.90, 324.60, 446.30, 487.00};
  l.irmaa_d = {0, 14.50, 37.50, 60.40, 83.30, 91.00};
  l.fpl = {15'650, 21'150};
  l.et_low = 24'480;
  l.et_high = 65'160;
  l.bend = {1'286, 7'749};
  return l;
}

// The single 24% and 32% tops are indexed from these unrounded amounts.
constexpr double kSingleTop24Base = 201'775;
constexpr double kSingleTop32Base = 256'225;

// Figures of the years before 2026 that differ from the 2026 law.
struct LookBack {
  std::int32_t year;
  std::array<std::array<double, 6>, 2> tops;
  Pair std_ded, add65, cg0, cg15;
  std::array<std::array<double, 5>, 2> irmaa_thr;
  double senior, salt_cap, salt_thr;
};

const LookBack kLookBack[] = {
    {2025,
     {{{11'925, 48'475, 103'350, 197'300, 250'525, 626'350},
       {23'850, 96'950, 206'700, 394'600, 501'050, 751'600}}},
     {15'750, 31'500},
     {2'000, 1'600},
     {48'350, 96'700},
     {533'400, 600'050},
     {{{106'000, 133'000, 167'000, 200'000, 500'000},
       {212'000, 266'000, 334'000, 400'000, 750'000}}},
     6'000,
     40'000,
     500'000},
    {2024,
     {{{11'600, 47'150, 100'525, 191'950, 243'725, 609'350},
       {23'200, 94'300, 201'050, 383'900, 487'450, 731'200}}},
     {14'600, 29'200},
     {1'950, 1'550},
     {47'025, 94'050},
     {518'900, 583'750},
     {{{103'000, 129'000, 161'000, 193'000, 500'000},
       {206'000, 258'000, 322'000, 386'000, 750'000}}},
     0,
     10'000,
     kNoPhaseDown},
};

// The SALT cap and its phase-down threshold, not inflated; from 2030 the cap
// is 10,000 with no phase-down.
struct Salt {
  std::int32_t year;
  double cap, thr;
};
constexpr Salt kSalt[] = {
    {2025, 40'000, 500'000}, {2026, 40'400, 505'000}, {2027, 40'804, 510'050},
    {2028, 41'212, 515'151}, {2029, 41'624, 520'302},
};

Salt salt_of(std::int32_t year) {
  if (year >= 2030) return {year, 10'000, kNoPhaseDown};
  for (const Salt& s : kSalt)
    if (s.year == year) return s;
  return kSalt[0]; // years before 2025
}

// The senior deduction runs from 2025 through 2028.
double senior_of(std::int32_t year) { return year >= 2025 && year <= 2028 ? 6'000 : 0; }

// p × amount to the nearest multiple of m, halves away from zero.
double indexed(double amount, double p, double m) { return round_half_away(p * amount / m) * m; }

template <std::size_t N>
std::array<double, N> scaled(const std::array<double, N>& xs, double factor) {
  std::array<double, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = xs[i] * factor;
  return out;
}

template <std::size_t N>
std::array<double, N> indexed(const std::array<double, N>& xs, double p, double m) {
  std::array<double, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = indexed(xs[i], p, m);
  return out;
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

// Marketplace expected-contribution schedule: (income ÷ poverty line, share),
// straight lines between the points.
constexpr std::array<double, 2> kAcaPoints[] = {
    {1.33, 0.0314}, {1.5, 0.0419}, {2.0, 0.066}, {2.5, 0.0844}, {3.0, 0.0996},
};

} // namespace

Law law_of_year(std::int32_t year) {
  Law l = law_2026();
  l.year = std::max(year, 2026);
  const Salt salt = salt_of(std::max(year, 2026));
  l.salt_cap = salt.cap;
  l.salt_thr = salt.thr;
  l.senior = year <= 2028 ? 6'000 : 0;
  for (const LookBack& b : kLookBack) {
    if (b.year != year) continue;
    l.year = year;
    l.tops = b.tops;
    l.std_ded = b.std_ded;
    l.add65 = b.add65;
    l.cg0 = b.cg0;
    l.cg15 = b.cg15;
    l.irmaa_thr = b.irmaa_thr;
    l.senior = b.senior;
    l.salt_cap = b.salt_cap;
    l.salt_thr = b.salt_thr;
    l.nonitem_charity = {0, 0};
  }
  return l;
}

Law law_row(std::int32_t year, double p, double h) {
  const Law base = law_2026();
  Law l = base;
  l.year = year;
  l.idx = p;
  l.hidx = h;
  for (int s = 0; s < 2; ++s) l.tops[s] = indexed(base.tops[s], p, 50);
  l.tops[0][3] = indexed(kSingleTop24Base, p, 50);
  l.tops[0][4] = indexed(kSingleTop32Base, p, 50);
  l.std_ded = indexed(base.std_ded, p, 50);
  l.add65 = indexed(base.add65, p, 50);
  l.cg0 = indexed(base.cg0, p, 50);
  l.cg15 = indexed(base.cg15, p, 50);
  for (int s = 0; s < 2; ++s) {
    l.irmaa_thr[s] = indexed(base.irmaa_thr[s], p, 1'000);
    // The top tier's threshold is fixed in law through 2027.
    if (year <= 2027) l.irmaa_thr[s][4] = base.irmaa_thr[s][4];
  }
  l.qcd = indexed(base.qcd, p, 1'000);
  l.wage_base = indexed(base.wage_base, p, 300);
  l.deferral_base = indexed(base.deferral_base, p, 500);
  l.roth_catchup_wages = indexed(base.roth_catchup_wages, p, 5'000);
  l.et_low = indexed(base.et_low, p, 120);
  l.et_high = indexed(base.et_high, p, 120);
  l.fpl = indexed(base.fpl, p, 1);
  l.bend = indexed(base.bend, p, 1);
  l.part_b = base.part_b * h;
  l.irmaa_b = scaled(base.irmaa_b, h);
  l.irmaa_d = scaled(base.irmaa_d, h);
  l.nonitem_charity = year >= 2026 ? base.nonitem_charity : Pair{0, 0};
  l.senior = senior_of(year);
  const Salt salt = salt_of(year);
  l.salt_cap = salt.cap;
  l.salt_thr = salt.thr;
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
  if (!(r >= 1.0 && r <= 4.0)) return std::nullopt;
  if (r < kAcaPoints[0][0]) return 0.021;
  for (std::size_t i = 1; i < std::size(kAcaPoints); ++i) {
    const auto [x0, y0] = kAcaPoints[i - 1];
    const auto [x1, y1] = kAcaPoints[i];
    if (r <= x1) return y0 + (y1 - y0) * (r - x0) / (x1 - x0);
  }
  return kAcaPoints[std::size(kAcaPoints) - 1][1];
}

} // namespace kestrova
