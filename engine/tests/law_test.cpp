#include "law.h"

#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "json.h"
#include "rounding.h"

namespace kestrova {
namespace {

json::Json as_json(const Law& l) { return l; }

TEST(Law, RowOf2026AtFactorOneIsThe2026Law) {
  EXPECT_EQ(as_json(law_row(2026, 1, 1)), as_json(law_of_year(2026)));
  const Law l = law_of_year(2026);
  // The single 24% and 32% tops are half the joint ones, not rounded to 50.
  EXPECT_EQ(l.tops[0][3], 201'775);
  EXPECT_EQ(l.tops[0][4], 256'225);
  EXPECT_EQ(l.salt_cap, 40'400);
  EXPECT_EQ(l.senior, 6'000);
  EXPECT_EQ(l.nonitem_charity[1], 2'000);
}

TEST(Law, LookBackYears) {
  const Law y2025 = law_of_year(2025);
  EXPECT_EQ(y2025.year, 2025);
  EXPECT_EQ(y2025.tops[0][0], 11'925);
  EXPECT_EQ(y2025.tops[1][5], 751'600);
  EXPECT_EQ(y2025.std_ded[1], 31'500);
  EXPECT_EQ(y2025.add65[0], 2'000);
  EXPECT_EQ(y2025.cg15[1], 600'050);
  EXPECT_EQ(y2025.irmaa_thr[1][3], 400'000);
  EXPECT_EQ(y2025.senior, 6'000);
  EXPECT_EQ(y2025.salt_cap, 40'000);
  EXPECT_EQ(y2025.salt_thr, 500'000);
  EXPECT_EQ(y2025.nonitem_charity[0], 0);

  const Law y2024 = law_of_year(2024);
  EXPECT_EQ(y2024.cg0[0], 47'025);
  EXPECT_EQ(y2024.senior, 0);
  EXPECT_EQ(y2024.salt_cap, 10'000);
  EXPECT_TRUE(std::isinf(y2024.salt_thr));

  const Law y2020 = law_of_year(2020);
  EXPECT_EQ(y2020.year, 2026);
  EXPECT_EQ(y2020.salt_cap, 40'400);

  const Law y2031 = law_of_year(2031);
  EXPECT_EQ(y2031.year, 2031);
  EXPECT_EQ(y2031.senior, 0);
  EXPECT_EQ(y2031.salt_cap, 10'000);
  EXPECT_EQ(y2031.tops[0][0], 12'400);
}

// The look-back years' own figures, where they differ from 2026's; the
// statutory thresholds stay as they are.
TEST(Law, LookBackFiguresOfEachYear) {
  const Law y2024 = law_of_year(2024), y2025 = law_of_year(2025), y2026 = law_of_year(2026);
  const struct {
    const char* what;
    double l2024, l2025, l2026;
  } figures[] = {
      {"qcd", y2024.qcd, y2025.qcd, y2026.qcd},
      {"wage_base", y2024.wage_base, y2025.wage_base, y2026.wage_base},
      {"deferral_base", y2024.deferral_base, y2025.deferral_base, y2026.deferral_base},
      {"roth_catchup_wages", y2024.roth_catchup_wages, y2025.roth_catchup_wages,
       y2026.roth_catchup_wages},
      {"part_b", y2024.part_b, y2025.part_b, y2026.part_b},
      {"irmaa_b[1]", y2024.irmaa_b[1], y2025.irmaa_b[1], y2026.irmaa_b[1]},
      {"irmaa_b[5]", y2024.irmaa_b[5], y2025.irmaa_b[5], y2026.irmaa_b[5]},
      {"irmaa_d[1]", y2024.irmaa_d[1], y2025.irmaa_d[1], y2026.irmaa_d[1]},
      {"irmaa_d[5]", y2024.irmaa_d[5], y2025.irmaa_d[5], y2026.irmaa_d[5]},
      {"irmaa_thr[0][4]", y2024.irmaa_thr[0][4], y2025.irmaa_thr[0][4], y2026.irmaa_thr[0][4]},
      {"fpl[0]", y2024.fpl[0], y2025.fpl[0], y2026.fpl[0]},
      {"fpl[1]", y2024.fpl[1], y2025.fpl[1], y2026.fpl[1]},
      {"et_low", y2024.et_low, y2025.et_low, y2026.et_low},
      {"et_high", y2024.et_high, y2025.et_high, y2026.et_high},
      {"bend[0]", y2024.bend[0], y2025.bend[0], y2026.bend[0]},
      {"bend[1]", y2024.bend[1], y2025.bend[1], y2026.bend[1]},
      {"niit_thr[1]", y2024.niit_thr[1], y2025.niit_thr[1], y2026.niit_thr[1]},
      {"addl_med_thr[0]", y2024.addl_med_thr[0], y2025.addl_med_thr[0], y2026.addl_med_thr[0]},
      {"ss_adj[1]", y2024.ss_adj[1], y2025.ss_adj[1], y2026.ss_adj[1]},
  };
  const double want[][3] = {
      {105'000, 108'000, 111'000}, {168'600, 176'100, 184'500}, {23'000, 23'500, 24'500},
      {145'000, 145'000, 150'000}, {174.70, 185.00, 202.90},    {69.90, 74.00, 81.20},
      {419.30, 443.90, 487.00},    {12.90, 13.70, 14.50},       {81.00, 85.80, 91.00},
      {500'000, 500'000, 500'000}, {14'580, 15'060, 15'650},    {19'720, 20'440, 21'150},
      {22'320, 23'400, 24'480},    {59'520, 62'160, 65'160},    {1'174, 1'226, 1'286},
      {7'078, 7'391, 7'749},       {250'000, 250'000, 250'000}, {200'000, 200'000, 200'000},
      {44'000, 44'000, 44'000},
  };
  static_assert(std::size(figures) == std::size(want));
  for (std::size_t i = 0; i < std::size(figures); ++i) {
    EXPECT_EQ(figures[i].l2024, want[i][0]) << figures[i].what;
    EXPECT_EQ(figures[i].l2025, want[i][1]) << figures[i].what;
    EXPECT_EQ(figures[i].l2026, want[i][2]) << figures[i].what;
  }
}

TEST(Law, IndexedRowRoundsEachFigureAsTheLawDoes) {
  const Law l = law_row(2027, 1.025, 1.08);
  EXPECT_EQ(l.tops[0][0], 12'700);          // 12,710
  EXPECT_EQ(l.tops[0][3], 206'800);         // from 201,775, not 201,800
  EXPECT_EQ(l.tops[0][4], 262'650);         // from 256,225
  EXPECT_EQ(l.tops[1][5], 787'900);         // 787,917.5
  EXPECT_EQ(l.std_ded[0], 16'500);          // 16,502.5
  EXPECT_EQ(l.irmaa_thr[0][0], 112'000);    // 111,725
  EXPECT_EQ(l.qcd, 114'000);                // 113,775
  EXPECT_EQ(l.wage_base, 189'000);          // 189,112.5
  EXPECT_EQ(l.deferral_base, 25'000);       // 25,112.5
  EXPECT_EQ(l.roth_catchup_wages, 155'000); // 153,750
  EXPECT_EQ(l.et_low, 25'080);              // 25,092
  EXPECT_EQ(l.fpl[0], 16'041);              // 16,041.25
  EXPECT_EQ(l.bend[1], 7'943);              // 7,942.725
  EXPECT_DOUBLE_EQ(l.part_b, 202.90 * 1.08);
  EXPECT_DOUBLE_EQ(l.irmaa_d[5], 91.00 * 1.08);
  EXPECT_EQ(l.senior_thr[1], 150'000);
  EXPECT_EQ(l.ss_base[0], 25'000);
  EXPECT_EQ(l.niit_thr[1], 250'000);
  EXPECT_EQ(l.idx, 1.025);
  EXPECT_EQ(l.hidx, 1.08);
  EXPECT_EQ(l.year, 2027);
}

TEST(Law, TopSurchargeThresholdIsFixedThrough2027) {
  for (int year : {2026, 2027}) {
    const Law l = law_row(year, 1.5, 1);
    EXPECT_EQ(l.irmaa_thr[0][4], 500'000);
    EXPECT_EQ(l.irmaa_thr[1][4], 750'000);
  }
  EXPECT_EQ(law_row(2027, 1.5, 1).irmaa_thr[0][3], 308'000);
  // The base year's row is its published law whatever the factor.
  EXPECT_EQ(law_row(2026, 1.5, 1).irmaa_thr[0][3], 205'000);
  const Law l = law_row(2028, 1.1, 1);
  EXPECT_EQ(l.irmaa_thr[0][4], 550'000);
  EXPECT_EQ(l.irmaa_thr[1][4], 825'000);
}

TEST(Law, SaltAndSeniorSchedulesIgnoreInflation) {
  const struct {
    int year;
    double cap, thr, senior;
  } cases[] = {
      {2026, 40'400, 505'000, 6'000}, {2027, 40'804, 510'050, 6'000},
      {2028, 41'212, 515'151, 6'000}, {2029, 41'624, 520'302, 0},
      {2030, 10'000, INFINITY, 0},    {2045, 10'000, INFINITY, 0},
  };
  for (const auto& c : cases) {
    const Law l = law_row(c.year, 1.7, 1);
    EXPECT_EQ(l.salt_cap, c.cap) << c.year;
    EXPECT_EQ(l.salt_thr, c.thr) << c.year;
    EXPECT_EQ(l.senior, c.senior) << c.year;
  }
}

TEST(Law, SurchargeTierAtEachBoundary) {
  const Law law = law_of_year(2026);
  const auto& t = law.irmaa_thr[1]; // 218,000 274,000 342,000 410,000 750,000
  const struct {
    double magi;
    int tier;
  } cases[] = {{0, 0},       {218'000, 0}, {218'001, 1}, {274'000, 1}, {274'000.5, 2}, {342'000, 2},
               {410'000, 3}, {410'001, 4}, {749'999, 4}, {750'000, 5}, {5e6, 5},       {-1e6, 0}};
  for (const auto& c : cases) EXPECT_EQ(irmaa_tier(c.magi, t), c.tier) << c.magi;
}

TEST(Law, DistributionTables) {
  const struct {
    int age;
    double divisor;
  } uniform[] = {{50, 29.1}, {70, 29.1}, {73, 26.5}, {75, 24.6},
                 {90, 12.2}, {100, 6.4}, {120, 2.0}, {130, 2.0}};
  for (const auto& c : uniform) EXPECT_EQ(rmd_divisor(c.age), c.divisor) << c.age;

  const struct {
    int age;
    double years;
  } single[] = {{5, 65.0}, {20, 65.0}, {45, 41.0}, {60, 27.1}, {73, 16.4}, {90, 5.7}, {99, 5.7}};
  for (const auto& c : single) EXPECT_EQ(single_life(c.age), c.years) << c.age;

  const struct {
    int birth_year, age;
  } start[] = {{1940, 72}, {1950, 72}, {1951, 73}, {1959, 73}, {1960, 75}, {1975, 75}};
  for (const auto& c : start) EXPECT_EQ(rmd_start_age(c.birth_year), c.age) << c.birth_year;
}

TEST(Law, MarketplaceApplicableShare) {
  const struct {
    double r;
    double share; // negative: no credit
  } cases[] = {
      {0.99, -1},    {1.0, 0.021},  {1.2, 0.021},   {1.33, 0.0314}, {1.415, (0.0314 + 0.0419) / 2},
      {1.5, 0.0419}, {2.0, 0.066},  {2.25, 0.0752}, {2.5, 0.0844},  {3.0, 0.0996},
      {3.5, 0.0996}, {4.0, 0.0996}, {4.01, -1},     {NAN, -1},
  };
  for (const auto& c : cases) {
    const std::optional<double> share = aca_applicable_share(c.r);
    if (c.share < 0) {
      EXPECT_FALSE(share.has_value()) << c.r;
    } else {
      ASSERT_TRUE(share.has_value()) << c.r;
      EXPECT_NEAR(*share, c.share, 1e-12) << c.r;
    }
  }
}

TEST(Rounding, HalvesAwayFromZeroLikeTheLibrary) {
  const double cases[] = {0.5,
                          1.5,
                          2.5,
                          -0.5,
                          -1.5,
                          0.49999999999999994,
                          -0.3,
                          0.0,
                          -0.0,
                          1e15 + 0.5,
                          4503599627370495.5,
                          9007199254740993.0,
                          1e300,
                          -1e300,
                          INFINITY,
                          302.49999999999994,
                          302.5};
  for (double x : cases) {
    EXPECT_EQ(std::signbit(round_half_away(x)), std::signbit(std::round(x))) << x;
    EXPECT_EQ(round_half_away(x), std::round(x)) << x;
  }
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> money(-1e9, 1e9);
  for (int i = 0; i < 100'000; ++i) {
    const double x = std::round(money(rng) * 4) / 8; // many exact halves and quarters
    ASSERT_EQ(round_half_away(x), std::round(x)) << x;
  }
  EXPECT_TRUE(std::isnan(round_half_away(NAN)));
}

} // namespace
} // namespace kestrova
