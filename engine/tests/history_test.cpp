#include "history.h"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "api.h"
#include "fixtures.h"
#include "variants.h"

namespace kestrova {
namespace {

Household make(const std::string& text) { return fixtures::household(text); }

TEST(History, TableMatchesThePublishedRows) {
  const auto& table = history::table();
  ASSERT_EQ(table.size(), 98u);
  for (std::size_t i = 0; i < table.size(); ++i)
    EXPECT_EQ(table[i].year, 1928 + static_cast<int>(i));
  const history::Row quoted[] = {
      {1928, 0.438112, 0.008355, 0.0308, -0.011561},
      {1929, -0.082979, 0.042038, 0.0316, 0.005848},
      {1931, -0.438375, -0.025589, 0.0231, -0.093168},
      {1932, -0.086424, 0.087903, 0.0107, -0.10274},
      {1966, -0.09971, 0.029079, 0.048557, 0.034591},
      {1973, -0.14308, 0.036587, 0.070354, 0.087059},
      {1974, -0.259018, 0.019886, 0.078458, 0.123377},
      {2000, -0.090318, 0.166553, 0.06, 0.033868},
      {2001, -0.118498, 0.055722, 0.0348, 0.015517},
      {2002, -0.21966, 0.151164, 0.0164, 0.023769},
      {2008, -0.365523, 0.201013, 0.014, 0.000914},
      {2022, -0.180375, -0.178282, 0.0209, 0.064544},
      {2025, 0.177237, 0.077955, 0.0421, 0.027351},
  };
  for (const history::Row& q : quoted) {
    const history::Row& row = table[static_cast<std::size_t>(q.year - 1928)];
    EXPECT_EQ(row.stocks, q.stocks) << q.year;
    EXPECT_EQ(row.bonds, q.bonds) << q.year;
    EXPECT_EQ(row.cash, q.cash) << q.year;
    EXPECT_EQ(row.inflation, q.inflation) << q.year;
  }
}

TEST(History, PathsMixStocksAndBondsThenTurnSteady) {
  Household h = make(R"({"assume": {"stocks": 1.0, "ret": 0.05, "inflation": 0.02,
      "cash_rate": 0.03}})");
  const MarketPath all_stocks = history::path_from(h, 2008, 20);
  ASSERT_EQ(all_stocks.ret.size(), 20u);
  EXPECT_EQ(all_stocks.ret[0], -0.365523);
  EXPECT_EQ(all_stocks.inflation[0], 0.000914);
  EXPECT_EQ(all_stocks.cash[0], 0.014);
  EXPECT_EQ(all_stocks.ret[17], 0.177237); // 2025
  EXPECT_EQ(all_stocks.ret[18], 0.05);     // 2026 on: the steady assumptions
  EXPECT_EQ(all_stocks.inflation[18], 0.02);
  EXPECT_EQ(all_stocks.cash[19], 0.03);
  h.assume.stocks = 0;
  EXPECT_EQ(history::path_from(h, 2008, 1).ret[0], 0.201013);
  h.assume.stocks = 0.6;
  EXPECT_DOUBLE_EQ(history::path_from(h, 1931, 1).ret[0], 0.6 * -0.438375 + 0.4 * -0.025589);
}

TEST(History, LastStartYear) {
  EXPECT_EQ(history::last_start(25), 2001);
  EXPECT_EQ(history::last_start(30), 1996);
  EXPECT_EQ(history::last_start(31), 1996);
  EXPECT_EQ(history::last_start(40), 1996);
  EXPECT_EQ(history::last_start(10), 2016);
}

// A single retiree of 66 whose plan lasts `live_to` − 66 + 1 years.
Household retiree(double live_to, double spend_month) {
  return make(R"({"state": "TX", "married": false, "spend_month": )" + std::to_string(spend_month) +
              R"(, "people": [{"birth_year": 1960, "pretax": 600000, "roth": 100000,
      "pia": 2400, "live_to": )" +
              std::to_string(live_to) + R"(}], "cash": 40000, "taxable": 200000})");
}

TEST(Backtest, RunsEveryStartYear) {
  const struct {
    double live_to;
    int years;
    std::int32_t last;
  } cases[] = {{90, 25, 2001}, {105, 40, 1996}, {92, 27, 1999}};
  for (const auto& c : cases) {
    const Household h = retiree(c.live_to, 3500);
    const history::Backtest bt = history::run(h, Plan{});
    EXPECT_EQ(bt.years, c.years);
    EXPECT_EQ(bt.first, 1928);
    EXPECT_EQ(bt.last, c.last);
    ASSERT_EQ(bt.total, c.last - 1928 + 1);
    ASSERT_EQ(bt.runs.size(), static_cast<std::size_t>(bt.total));
    EXPECT_EQ(bt.runs.front().start, 1928);
    EXPECT_EQ(bt.runs.back().start, c.last);
    int passed = 0;
    std::vector<double> values;
    for (const history::Run& r : bt.runs) {
      passed += r.ok ? 1 : 0;
      values.push_back(r.value);
      EXPECT_GE(r.worst_drop, 0);
      EXPECT_LE(r.worst_drop, 1);
      EXPECT_LE(bt.worst.value, r.value);
    }
    EXPECT_EQ(bt.passed, passed);
    EXPECT_DOUBLE_EQ(bt.share, static_cast<double>(passed) / bt.total);
    // The middle value, or the upper of the two middle ones.
    std::sort(values.begin(), values.end());
    EXPECT_EQ(bt.median_value, values[values.size() / 2]);
    ASSERT_EQ(bt.named.size(), 4u);
    const char* names[] = {"1929 crash and Depression", "1966 stagflation decade",
                           "2000 lost decade", "2008 crash, starting now"};
    for (std::size_t e = 0; e < 4; ++e) {
      EXPECT_EQ(bt.named[e].name, names[e]);
      EXPECT_EQ(bt.named[e].series.size(), static_cast<std::size_t>(c.years));
    }
    EXPECT_EQ(bt.named[3].from, 2008);
    // The default plan draws nothing: no year to convert more after a crash.
    EXPECT_EQ(bt.bear.windows, 0);
    EXPECT_EQ(bt.bear.median_gain, 0);
    EXPECT_LE(bt.safe_month, 7000);
    EXPECT_EQ(std::fmod(bt.safe_month, 50), 0);
  }
}

TEST(Backtest, CrashYearsTestConvertingMore) {
  const Household h = retiree(90, 3500);
  Plan plan;
  plan.draw.assign(25, 30000);
  const history::Backtest bt = history::run(h, plan);
  EXPECT_GT(bt.bear.windows, 0);
  EXPECT_LE(bt.bear.better, bt.bear.windows);
}

TEST(Backtest, SafeSpendingIsCappedAtTwiceToday) {
  // Spending a little survives every history even when doubled.
  const Household rich = retiree(90, 1666);
  const int years = Sim(rich).years();
  EXPECT_EQ(history::safe_month(rich, Plan{}, history::last_start(years), years), 3300);
  // Tiny spending still searches up to 2,000 a month.
  const Household frugal = retiree(90, 100);
  EXPECT_EQ(history::safe_month(frugal, Plan{}, history::last_start(years), years), 2000);
}

TEST(Guardrails, ScaleSavingsNotProperty) {
  const Household h = make(R"({"state": "TX", "married": false, "spend_month": 3000,
      "people": [{"birth_year": 1958, "pretax": 400000, "roth": 50000, "pia": 2000,
                  "live_to": 85}],
      "cash": 20000, "lots": [{"value": 60000, "basis": 30000}, {"value": 40000, "basis": 40000}],
      "inherited": [{"balance": 10000, "death_year": 2024}],
      "property": [{"value": 500000, "basis": 200000}]})");
  const std::vector<history::Guard> rows = history::guardrails(h, Plan{});
  ASSERT_EQ(rows.size(), 4u);
  const double scales[] = {0.75, 0.85, 1.0, 1.2};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(rows[i].scale, scales[i]);
    // Lots only: their sum counts; the property never does.
    EXPECT_DOUBLE_EQ(rows[i].savings, scales[i] * (450000 + 100000 + 20000 + 10000));
    EXPECT_EQ(std::fmod(rows[i].safe_month, 50), 0);
  }
  EXPECT_LE(rows[0].safe_month, rows[3].safe_month);
  const int years = Sim(h).years();
  EXPECT_EQ(rows[2].safe_month, history::safe_month(h, Plan{}, history::last_start(years), years));

  // A brokerage total larger than the lots counts instead.
  Household total = h;
  total.taxable = 250000;
  EXPECT_DOUBLE_EQ(history::guardrails(total, Plan{})[2].savings, 450000 + 250000 + 20000 + 10000);
}

TEST(Compare, Variants) {
  EXPECT_EQ(call("compare", "{}"), "[]");
  const Effort tiny{2000, 1};
  const Household one = make(R"({"state": "TX", "married": false, "spend_month": 3000,
      "people": [{"birth_year": 1958, "pretax": 300000, "pia": 2000}]})");
  const std::vector<VariantOut> seven = compare_variants(std::vector<Household>(7, one), tiny);
  ASSERT_EQ(seven.size(), 6u);
  // Planned from scratch each: identical versions, identical answers.
  EXPECT_EQ(json::Json(seven[0]).dump(), json::Json(seven[5]).dump());
  EXPECT_EQ(seven[0].widow, (std::array<double, 2>{0, 0}));
  EXPECT_EQ(seven[0].widow_short, (std::array<std::int32_t, 2>{0, 0}));
  EXPECT_EQ(seven[0].years.size(), seven[0].totals.size());
  EXPECT_EQ(seven[0].years.front(), 2026);

  // A couple: each early death valued; none for an early age past a lifespan.
  const Household couple = make(R"({"state": "TX", "spend_month": 5000, "opts": {"widow_age": 80},
      "people": [{"birth_year": 1958, "pretax": 800000, "pia": 2600},
                 {"birth_year": 1960, "pia": 1200, "live_to": 79}]})");
  const VariantOut v = compare_variants({couple}, tiny)[0];
  EXPECT_GT(v.widow[0], 0);
  EXPECT_EQ(v.widow[1], 0);
  const Sim sim(couple);
  EXPECT_EQ(v.widow[0], sim.run(v.plan, *sim.widow_scen(0)).value);
}

} // namespace
} // namespace kestrova
