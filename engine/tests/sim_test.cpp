#include "sim.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "api.h"
#include "fixtures.h"
#include "history.h"

namespace kestrova {
namespace {

Household make(const std::string& text) { return fixtures::household(text); }
std::string fixture(const std::string& name) { return fixtures::sample_text(name); }

// Runs one year from the start state and returns its row and the state after it.
struct OneYear {
  YearOut row;
  St after;
  Probe probe;
};
OneYear first_year(const Sim& sim, const Plan& plan = Plan{}, YearIn in = {}) {
  OneYear out;
  out.after = sim.init();
  out.probe = sim.year(0, out.after, in, plan, sim.deaths_for(Who::Both), &out.row);
  return out;
}

// Runs the plan to year `t` (exclusive) and then year t with a row.
OneYear year_at(const Sim& sim, int t, const Plan& plan = Plan{}) {
  const Deaths deaths = sim.deaths_for(Who::Both);
  OneYear out;
  out.after = sim.init();
  for (int i = 0; i < t; ++i) sim.step(i, out.after, plan, deaths, nullptr);
  out.probe = sim.step(t, out.after, plan, deaths, &out.row);
  return out;
}

TEST(SimSetup, PeopleAndHorizon) {
  const Household june1960 = make(R"({"people": [{"birth_year": 1960, "birth_month": 6}]})");
  const Sim sim(june1960);
  EXPECT_DOUBLE_EQ(sim.birth_time(0), 1960 + 5.5 / 12);
  EXPECT_EQ(sim.fra(0), 804);
  EXPECT_EQ(sim.years(), 2055 - 2026 + 1);

  const struct {
    int birth_year, fra;
  } table[] = {{1950, 792}, {1955, 794}, {1957, 798}, {1959, 802}, {1962, 804}};
  for (const auto& c : table) {
    const Household h =
        make(R"({"people": [{"birth_year": )" + std::to_string(c.birth_year) + "}]}");
    EXPECT_EQ(Sim(h).fra(0), c.fra) << c.birth_year;
  }

  const Household young = make(R"({"people": [{"birth_year": 2000, "live_to": 110}]})");
  EXPECT_EQ(Sim(young).years(), 60);
  const Household old = make(R"({"people": [{"birth_year": 1927, "live_to": 90}]})");
  EXPECT_EQ(Sim(old).years(), 1); // live_to cleans to 99: dies in the first year
}

// Required distributions start in the year of the start age for the year of
// birth: 72, 73 or 75.
TEST(SimSetup, RequiredDistributionsStartByYearOfBirth) {
  const struct {
    int birth_year, rmd_age;
  } table[] = {{1951, 73}, {1955, 73}, {1959, 73}, {1960, 75}, {1962, 75}};
  for (const auto& c : table) {
    SCOPED_TRACE(c.birth_year);
    const Sim sim(make(R"({"people": [{"birth_year": )" + std::to_string(c.birth_year) +
                       R"(, "pretax": 500000}], "spend_month": 0})"));
    const int first = c.birth_year + c.rmd_age - sim.start();
    if (first > 0) {
      EXPECT_EQ(year_at(sim, first - 1).row.rmd, 0);
    }
    EXPECT_GT(year_at(sim, std::max(first, 0)).row.rmd, 0);
  }
  const Sim born1950(make(R"({"people": [{"birth_year": 1950, "pretax": 500000}]})"));
  EXPECT_GT(year_at(born1950, 0).row.rmd, 0); // 76: required from 72 on
}

// A survivor's benefit claimed before the survivor's full retirement age (the
// full age of someone born two years earlier) is cut by up to 28.5% at 60.
TEST(SimSetup, SurvivorBenefitByTheSurvivorsFullAge) {
  const struct {
    int birth_year;
    double months; // age in months when the benefit begins: the start of 2026
    double full;   // the survivor's full retirement age in months
  } table[] = {{1960, 791, 800}, {1961, 779, 802}, {1962, 767, 804}, {1958, 815, 796}};
  for (const auto& c : table) {
    SCOPED_TRACE(c.birth_year);
    const Sim sim(make(R"({"people": [{"birth_year": )" + std::to_string(c.birth_year) +
                       R"(, "birth_month": 1}, {"birth_year": 1958, "ss_now": 2000}]})"));
    St st = sim.init();
    YearOut row;
    sim.year(0, st, YearIn{}, Plan{}, Deaths{kNever, sim.start() - 1}, &row);
    const double factor =
        c.months < c.full ? 1 - 0.285 * (c.full - c.months) / (c.full - 720) : 1.0;
    EXPECT_NEAR(row.ss_each[0], 2'000 * 12 * factor, 1e-6);
  }
}

// The household's marketplace premium is shared by those under 65 at the
// start, so it is paid in full whoever of the two is younger.
TEST(SimSetup, MarketplacePremiumSharedByThoseUnder65) {
  for (const char* ages : {R"([{"birth_year": 1965}, {"birth_year": 1964}])",
                           R"([{"birth_year": 1965}, {"birth_year": 1950}])"}) {
    SCOPED_TRACE(ages);
    const Sim sim(make(std::string(R"({"health": {"aca_month": 1000}, "people": )") + ages + "}"));
    EXPECT_NEAR(first_year(sim).row.aca_premium, 12 * 1'000 * sim.law(0).hidx, 1e-6);
  }
}

TEST(SimSetup, RatesPricesAndLawRows) {
  const Household h = make(R"({"assume": {"inflation": 0.03, "ret": 0.05, "cash_rate": 0.02,
      "health_infl": 0.06}})");
  const MarketPath path{{0.10, 0.20}, {0.01}, {}};
  const Sim steady(h), history(h, &path);
  EXPECT_DOUBLE_EQ(steady.price(2), 1.03 * 1.03);
  EXPECT_DOUBLE_EQ(history.price(2), 1.01 * 1.01);
  // Health grows at its own rate plus the path's departure from assumed inflation.
  EXPECT_DOUBLE_EQ(history.law(1).hidx, 1 + 0.06 + (0.01 - 0.03));
  EXPECT_EQ(steady.law(0).tops[0][0], 12'400);
  EXPECT_EQ(steady.law(1).tops[0][0], 12'750); // 12,772 to the nearest 50

  // A later start carries the 2026 figures by the assumptions first.
  const Sim later(make(R"({"start_year": 2028, "people": [{"birth_year": 1965}]})"));
  EXPECT_DOUBLE_EQ(later.law(0).idx, 1.025 * 1.025);
  EXPECT_DOUBLE_EQ(later.law(0).hidx, 1.05 * 1.05);
  EXPECT_EQ(later.law(0).year, 2028);

  // A path shorter than the horizon repeats its last year; an empty one is 0.
  const Household cash = make(R"({"cash": 100000, "spend_month": 0})");
  const MarketPath short_path{{0.0}, {0.0}, {0.01, 0.04}};
  const Sim with_path(cash, &short_path);
  EXPECT_DOUBLE_EQ(year_at(with_path, 0).row.interest, 1'000);
  EXPECT_NEAR(year_at(with_path, 5).row.interest, 0.04 * year_at(with_path, 5).row.cash, 1e-6);
}

TEST(SimSetup, StatesAndEvents) {
  const Household h = make(R"({"state": "ny", "events": [
      {"kind": "move", "year": 2030, "state": "tx"},
      {"kind": "move", "year": 2028, "state": "xx"},
      {"kind": "move", "year": 2032, "state": "ca"},
      {"kind": "move", "year": 2032, "state": "fl"},
      {"kind": "income", "year": 2027, "amount": -5000},
      {"kind": "expense", "year": 2027, "amount": -5000},
      {"kind": "expense", "year": 2029, "years": 0, "amount": 7000},
      {"kind": "giving", "year": 2026, "years": 3, "amount": 100},
      {"kind": "Move", "year": 2026, "state": "wa"}]})");
  const Sim sim(h);
  const struct {
    int slot;
    const char* code;
  } states[] = {{0, "NY"}, {2, "NY"}, {3, "NY"}, {4, "TX"}, {5, "TX"}, {6, "FL"}, {20, "FL"}};
  for (const auto& c : states)
    EXPECT_STREQ(kStates[static_cast<std::size_t>(sim.state_at(c.slot))].code, c.code) << c.slot;
  // Events in the rows: negative expenses dropped, at least one year each.
  const struct {
    int slot;
    double income, expense, giving;
  } events[] = {{1, -5'000, 0, 100}, {2, 0, 0, 100}, {3, 0, 7'000, 0}, {4, 0, 0, 0}};
  for (const auto& c : events) {
    SCOPED_TRACE(c.slot);
    const YearOut row = year_at(sim, c.slot).row;
    const double price = sim.price(c.slot);
    EXPECT_NEAR(row.other_income, c.income * price, 1e-6);
    EXPECT_NEAR(row.expense, c.expense * price, 1e-6);
    EXPECT_NEAR(row.giving, c.giving * price, 1e-6);
  }
}

TEST(SimSetup, ScenariosAndWidowWeights) {
  const auto weights = [](const std::string& text) {
    const Household h = make(text);
    std::vector<double> out;
    for (const Scenario& s : Sim(h).scenarios()) out.push_back(s.weight);
    return out;
  };
  const std::string couple = R"({"people": [{"birth_year": 1960, "live_to": 90},
      {"birth_year": 1962, "live_to": 90}], "opts": {"widow": true, "widow_age": )";
  EXPECT_EQ(weights(couple + "75}}"), (std::vector<double>{0.5, 0.25, 0.25}));
  EXPECT_EQ(weights(couple + "95}}"), (std::vector<double>{1.0}));
  EXPECT_EQ(weights(R"({"opts": {"widow": false}})"), (std::vector<double>{1.0}));
  EXPECT_EQ(weights(R"({"people": [{}], "opts": {"widow": true}})"), (std::vector<double>{1.0}));
  const std::vector<double> one = weights(R"({"people": [{"birth_year": 1960, "live_to": 90},
      {"birth_year": 1962, "live_to": 70}], "opts": {"widow": true, "widow_age": 75}})");
  ASSERT_EQ(one.size(), 2U);
  EXPECT_DOUBLE_EQ(one[0], 2.0 / 3);
  EXPECT_DOUBLE_EQ(one[1], 1.0 / 3);

  const Sim sim(make(couple + "75}}"));
  EXPECT_EQ(sim.deaths_for(Who::Both), (Deaths{2050, 2052}));
  EXPECT_EQ(sim.deaths_for(Who::A), (Deaths{2035, 2052}));
  EXPECT_EQ(sim.deaths_for(Who::B), (Deaths{2050, 2037}));
  // A planned death at 72 has no widow-age-75 scenario.
  const Sim early(make(R"({"people": [{"birth_year": 1960, "live_to": 72}, {}],
      "opts": {"widow_age": 75}})"));
  EXPECT_FALSE(early.widow_scen(0).has_value());
  EXPECT_EQ(early.deaths_for(Who::A), early.deaths_for(Who::Both));

  const Plan plan;
  EXPECT_EQ(plan.claim, (std::array<std::uint32_t, 2>{804, 804}));
  EXPECT_EQ(plan.keep, 1.0);
}

// The money identity of one year, for households without an advisor or
// property: start balances plus the year's inflows, less its outflows, plus
// the unfunded need, equal the balances before growth.
void expect_year_balances(const Sim& sim, int i, const St& before, const St& after,
                          const YearOut& row) {
  const Household& h = sim.household();
  double start = before.cash;
  for (int k = 0; k < 2; ++k) start += before.pretax[k] + before.roth[k];
  for (double b : before.inherited) start += b;
  for (int l = 0; l < before.lot_count; ++l) start += before.lots[l].value;

  const double inflows = row.wages + row.pension + row.ss + row.interest + row.dividends +
                         row.inflow + row.other_income;
  const double outflows = row.spending + row.giving + row.expense + row.fed + row.state_tax +
                          row.local_tax + row.fica + row.medicare + row.irmaa + row.aca_premium -
                          row.aca_credit + row.employer_health;

  const double ret = h.assume.ret;
  double accounts = 0, lots = 0;
  for (int k = 0; k < 2; ++k) accounts += after.pretax[k] + after.roth[k];
  for (double b : after.inherited) accounts += b;
  for (int l = 0; l < after.lot_count; ++l) lots += after.lots[l].value;
  const double before_growth =
      accounts / (1 + ret) + lots / (1 + ret - h.assume.yield) + after.cash;
  const double expected = start + inflows - outflows + row.shortfall;
  EXPECT_NEAR(before_growth, expected, 1e-6 * std::max(1.0, std::fabs(expected)))
      << "year " << row.year << " (t " << i << ")";
}

void expect_balances_every_year(const Household& h, const Plan& plan) {
  const Sim sim(h);
  for (const Scenario& scenario : sim.scenarios()) {
    St st = sim.init();
    for (int i = 0; i < sim.years(); ++i) {
      const St before = st;
      YearOut row;
      sim.step(i, st, plan, scenario.death, &row);
      expect_year_balances(sim, i, before, st, row);
      // Money runs short only when every source is empty (below a dollar the
      // shortfall is the guess's settling tolerance, which is not counted).
      if (row.shortfall > 1) {
        EXPECT_EQ(row.end_cash, 0) << row.year;
        EXPECT_NEAR(row.end_taxable, 0, 1e-6) << row.year;
      }
    }
  }
}

TEST(SimYear, NoDollarIsCreatedOrLost) {
  Plan draws;
  draws.draw.assign(60, 120'000);
  Plan harvest;
  harvest.harvest = true;
  harvest.keep = 0.3;
  harvest.draw = {0, 50'000, 250'000};
  harvest.claim = {744, 840};
  for (const char* name : {"tom", "ken", "ruth"}) {
    SCOPED_TRACE(name);
    const Household h = make(fixture(name));
    for (const Plan* plan : {&draws, &harvest}) expect_balances_every_year(h, *plan);
    expect_balances_every_year(h, Plan{});
  }
  // Wages, deferrals, an inherited IRA, events, a pension and the marketplace.
  const Household busy = make(R"({"state": "NJ", "people": [
      {"birth_year": 1968, "pretax": 300000, "basis": 20000, "roth": 10000, "wages": 160000,
       "retire_age": 62, "k401": 30000, "k457": 10000, "hsa": 4000, "pia": 2500},
      {"birth_year": 1970, "pretax": 50000, "pia": 900, "p457": 20000}],
      "spend_month": 9000, "cash": 20000, "taxable": 50000, "giving": 3000,
      "inherited": [{"balance": 120000, "death_year": 2022, "after_rbd": true},
                    {"owner": 1, "balance": 40000, "death_year": 2024, "roth": true}],
      "pensions": [{"amount": 24000, "start_age": 60, "survivor": 0.5, "taxable": 1,
                    "system": "state", "cola": 0.02}],
      "events": [{"kind": "expense", "year": 2031, "amount": 60000},
                 {"kind": "inflow", "year": 2029, "amount": 100000},
                 {"kind": "income", "year": 2034, "years": 3, "amount": 20000},
                 {"kind": "move", "year": 2035, "state": "ca"}],
      "opts": {"widow": true, "widow_age": 70}})");
  expect_balances_every_year(busy, draws);
  expect_balances_every_year(busy, Plan{});
  // A household that runs out of money.
  expect_balances_every_year(make(R"({"people": [{"birth_year": 1956, "pretax": 200000}],
      "spend_month": 9000, "cash": 30000, "taxable": 40000})"),
                             Plan{});
}

TEST(SimYear, SocialSecurityOwnBenefit) {
  const auto own = [](int birth_year, unsigned claim, int t, const char* extra = "") {
    const Household h = make(R"({"people": [{"birth_year": )" + std::to_string(birth_year) +
                             R"(, "pia": 2000, "claim": )" + std::to_string(claim) + extra + "}]}");
    const Sim sim(h);
    return year_at(sim, t).row.ss_each[0] / sim.price(t);
  };
  EXPECT_NEAR(own(1966, 744, 3), 2'000 * 0.7 * 12, 1e-6);   // 62 with FRA 67: 60 months early
  EXPECT_NEAR(own(1966, 840, 11), 2'000 * 1.24 * 12, 1e-6); // 70
  EXPECT_NEAR(own(1966, 804, 8), 2'000 * 12, 1e-6);
  EXPECT_NEAR(own(1966, 744, 2), 2'000 * 0.7 * 12 * (2029 - (1966 + 5.5 / 12 + 62)), 1e-6);
  EXPECT_NEAR(own(1966, 780, 6), 2'000 * (1 - 5 * 24 / 900.0) * 12, 1e-6); // 24 months early
  EXPECT_NEAR(own(1966, 744, 0), 0, 1e-9);                                 // not yet claimed
  EXPECT_NEAR(own(1966, 804, 0, R"(, "ss_now": 1500)"), 1'500 * 12, 1e-9); // already paid
}

TEST(SimYear, SpousalAndSurvivorBenefits) {
  const auto second = [](double pia1, double pia2, int t) {
    const Household h = make(R"({"people": [{"birth_year": 1960, "pia": )" + std::to_string(pia1) +
                             R"(}, {"birth_year": 1960, "pia": )" + std::to_string(pia2) + "}]}");
    const Sim sim(h);
    return year_at(sim, t).row.ss_each[1] / sim.price(t);
  };
  EXPECT_NEAR(second(3'000, 1'000, 2), (1'000 + 500) * 12, 1e-6);
  EXPECT_NEAR(second(3'000, 1'600, 2), 1'600 * 12, 1e-6); // more than half: no spousal part

  // The survivor of a spouse who died in 2025 after claiming at 70 (base 1.32 × pia).
  const auto survivor = [](int birth_year) {
    const Household h = make(R"({"people": [{"birth_year": 1950, "pia": 2000},
        {"birth_year": )" + std::to_string(birth_year) +
                             "}]}");
    const Sim sim(h);
    St st = sim.init();
    const Deaths deaths{2025, 2060};
    sim.year(0, st, {}, Plan{}, deaths, nullptr);
    YearOut row;
    sim.year(1, st, {}, Plan{}, deaths, &row);
    return row.ss_each[1] / sim.price(1);
  };
  EXPECT_NEAR(survivor(1966), 2'000 * 1.32 * 12 * 0.715, 1e-6); // exactly 60 at the start
  EXPECT_NEAR(survivor(1955), 2'000 * 1.32 * 12, 1e-6);         // past survivor FRA
}

TEST(SimYear, EarningsTestWithholdsAndLaterRaises) {
  const Household h = make(R"({"people": [{"birth_year": 1964, "pia": 2000, "claim": 744,
      "wages": 30000, "retire_age": 66}], "spend_month": 1000, "cash": 200000})");
  const Sim sim(h);
  St st = sim.init();
  const Deaths deaths = sim.deaths_for(Who::Both);
  YearOut row;
  sim.year(0, st, {}, Plan{}, deaths, &row);
  const double total = (2027 - (1964 + 5.5 / 12 + 62)) * 2'000 * 0.7 * 12;
  const double withheld = (30'000 - 24'480) * 0.5;
  EXPECT_NEAR(row.ss_each[0], total - withheld, 1e-6);
  EXPECT_NEAR(st.withheld[0], withheld / (total / 12), 1e-9);
  for (int i = 1; i < 7; ++i) sim.year(i, st, {}, Plan{}, deaths, nullptr);
  const double months = st.withheld[0];
  EXPECT_GT(months, 5);
  sim.year(7, st, {}, Plan{}, deaths, &row); // 2033: past full retirement age
  const double early = 804 - std::round(std::min(744 + months, 804.0));
  const double factor = early <= 36 ? 1 - 5 * early / 900 : 0.8 - 5 * (early - 36) / 1200;
  EXPECT_NEAR(row.ss_each[0] / sim.price(7), 2'000 * 12 * factor, 1e-6);
  EXPECT_GT(factor, 0.7);
}

TEST(SimYear, TaxIterationStopsAfter48Passes) {
  // Marketplace premiums, itemized deductions and New York's tax keep this
  // year's estimate moving; the 48th pass is final and cash absorbs the rest.
  const Household h = make(R"({"state": "NY", "people": [
      {"birth_year": 1963, "pretax": 2482499.057434, "pia": 2004.111025, "retire_age": 62.52108},
      {"birth_year": 1963, "pia": 1494.427361}], "spend_month": 3231.310609, "cash": 258.166298,
      "taxable": 889497.915693, "opts": {"mortgage": 22892.97878, "property_tax": 650.166365,
      "medical": 27282.142872}})");
  const Sim sim(h);
  Plan plan;
  plan.draw = {329.440856};
  St st = sim.init();
  const St before = st;
  YearOut row;
  sim.year(0, st, {329.440856, 0, 0}, plan, sim.deaths_for(Who::Both), &row);
  EXPECT_EQ(row.passes, 48);
  expect_year_balances(sim, 0, before, st, row);

  // An ordinary year settles in a few passes.
  const OneYear plain = first_year(Sim(make(fixture("tom"))));
  EXPECT_LT(plain.row.passes, 10);
}

TEST(SimYear, PensionStartAndRaises) {
  const Household h = make(R"({"people": [{"birth_year": 1961, "birth_month": 6}],
      "pensions": [{"amount": 10000, "start_age": 65.14166666666667, "cola": 0.02, "taxable": 1}]})");
  const Sim sim(h);
  EXPECT_NEAR(year_at(sim, 0).row.pension, 4'000, 1e-6);
  EXPECT_NEAR(year_at(sim, 1).row.pension, 10'000, 1e-6);
  EXPECT_NEAR(year_at(sim, 2).row.pension, 10'200, 1e-6);
}

TEST(SimYear, UnspentDrawConvertsAndRequiredMoneyIsKept) {
  const Sim rich(make(R"({"people": [{"birth_year": 1963, "ss_now": 10000, "pretax": 500000}],
      "spend_month": 2000})"));
  Plan plan;
  plan.draw = {50'000};
  const OneYear y = first_year(rich, plan, {50'000, 0, 0});
  EXPECT_NEAR(y.row.convert, 50'000, 1e-6);
  EXPECT_NEAR(y.row.end_roth, 50'000 * 1.06, 1e-6);

  const Sim old(make(R"({"people": [{"birth_year": 1946, "ss_now": 5000, "pretax": 1000000}],
      "spend_month": 1000})"));
  const OneYear r = first_year(old);
  EXPECT_NEAR(r.row.rmd, 1'000'000 / 20.2, 1e-6);
  EXPECT_EQ(r.row.convert, 0);
  EXPECT_NEAR(r.row.end_cash, 6'000, 0.5); // the cash floor first, then the lots
  EXPECT_GT(r.row.end_taxable, 30'000);
}

TEST(SimYear, InheritedIras) {
  const auto sim_for = [](bool after_rbd) {
    return Sim(make(R"({"people": [{"birth_year": 1961}], "spend_month": 0,
        "inherited": [{"balance": 100000, "death_year": 2020, "after_rbd": )" +
                    std::string(after_rbd ? "true" : "false") + "}]}"));
  };
  const Sim ten_years = sim_for(false);
  EXPECT_EQ(year_at(ten_years, 0).row.inherited_req, 0);
  const double left = year_at(ten_years, 3).after.inherited[0];
  const YearOut tenth = year_at(ten_years, 4).row; // 2030: the tenth year after the death
  EXPECT_NEAR(tenth.inherited_req, left, 1e-6);
  EXPECT_EQ(tenth.inherited_left, 0);
  // After the owner's required beginning date: yearly amounts by the heir's
  // life expectancy at 60 (27.1), less one a year since.
  EXPECT_NEAR(year_at(sim_for(true), 0).row.inherited_req, 100'000 / (27.1 - 5), 1e-6);
}

TEST(SimYear, EarlyWithdrawalPenalty) {
  const auto penalty = [](const std::string& person) {
    const Household h = make(R"({"people": [)" + person + R"(], "spend_month": 3000})");
    const OneYear y = first_year(Sim(h));
    return std::pair{y.row.fed_in.additional_tax, y.row.withdraw};
  };
  const auto [paid, drawn] = penalty(R"({"birth_year": 1976, "pretax": 500000})");
  EXPECT_GT(drawn, 36'000);
  EXPECT_NEAR(paid, 0.1 * drawn, 1e-6);
  EXPECT_EQ(penalty(R"({"birth_year": 1976, "pretax": 500000, "p457": 500000})").first, 0);
  const auto [part, drawn2] = penalty(R"({"birth_year": 1976, "pretax": 500000, "p457": 20000})");
  EXPECT_NEAR(part, 0.1 * (drawn2 - 20'000), 1e-6);
  // Left work at 55 or later in the year before: the separation rule.
  EXPECT_EQ(
      penalty(R"({"birth_year": 1970, "pretax": 500000, "wages": 1, "retire_age": 56})").first, 0);
}

TEST(SimYear, MarketplaceCliff) {
  const auto credit = [](double income) {
    const Household h = make(R"({"people": [{"birth_year": 1966}], "spend_month": 1000,
        "events": [{"kind": "income", "year": 2026, "amount": )" +
                             std::to_string(income) + "}]}");
    return first_year(Sim(h)).row;
  };
  const YearOut above = credit(62'757); // 401% of the poverty line
  EXPECT_EQ(above.aca_magi, 62'757);
  EXPECT_EQ(above.aca_credit, 0);
  const YearOut below = credit(62'443);     // 399%
  const double month = 625 * 2.714 / 1.278; // age 60 on the curve
  EXPECT_NEAR(below.aca_premium, 12 * month, 1e-6);
  EXPECT_NEAR(below.aca_credit, 12 * (month - 62'443 * 0.0996 / 12), 1e-6);
}

TEST(SimYear, HarvestNeedsMoreThan100OfRoom) {
  const auto harvested = [](double income) {
    const Household h = make(R"({"people": [{"birth_year": 1966}], "spend_month": 0,
        "taxable": 100000, "gain_share": 0.5, "assume": {"yield_": 0, "cash_rate": 0},
        "events": [{"kind": "income", "year": 2026, "amount": )" +
                             std::to_string(income) + "}]}");
    Plan plan;
    plan.harvest = true;
    return first_year(Sim(h), plan).row.harvest;
  };
  EXPECT_EQ(harvested(65'450), 0); // room of exactly 100
  EXPECT_EQ(harvested(65'449), 101);
}

TEST(SimYear, CashFloorComesFirst) {
  const Household h = make(R"({"people": [{"birth_year": 1966}], "spend_month": 2000,
      "events": [{"kind": "inflow", "year": 2026, "amount": 100000}]})");
  const OneYear y = first_year(Sim(h));
  EXPECT_NEAR(y.row.end_cash, 12'000, 0.5);
  EXPECT_GT(y.row.end_taxable, 50'000);
}

TEST(SimYear, DeathStepsUpBasis) {
  const auto lots_after = [](const char* state, std::int32_t death) {
    const Household h = make(R"({"state": ")" + std::string(state) + R"(", "people": [
        {"birth_year": 1950, "pretax": 100000}, {"birth_year": 1955}],
        "taxable": 500000, "gain_share": 0.6, "spend_month": 1000})");
    const Sim sim(h);
    St st = sim.init();
    const Deaths deaths{death, 2060};
    for (int i = 0; i <= 4; ++i) sim.year(i, st, {}, Plan{}, deaths, nullptr);
    return st;
  };
  for (const char* state : {"CA", "NY"}) {
    const St lived = lots_after(state, 2031);
    const St died = lots_after(state, 2030);
    const double share = std::string(state) == "CA" ? 1.0 : 0.5;
    EXPECT_EQ(died.pretax[0], 0);
    EXPECT_NEAR(died.pretax[1], lived.pretax[0] + lived.pretax[1], 1e-6);
    for (int l = 0; l < lived.lot_count; ++l) {
      EXPECT_NEAR(died.lots[l].value, lived.lots[l].value, 1e-6);
      EXPECT_NEAR(died.lots[l].basis,
                  lived.lots[l].basis + share * (lived.lots[l].value - lived.lots[l].basis), 1e-6)
          << state;
    }
  }
}

TEST(SimRun, OutcomeScoreAndHeirs) {
  const Household h = make(R"({"people": [{"birth_year": 1950, "live_to": 80}]})");
  const Sim sim(h);
  St st = sim.init();
  st.pretax[0] = 1'000'000;
  st.roth[0] = 100'000;
  st.cash = 5'000;
  st.lot_count = 1;
  st.lots[0] = SimLot{100'000, 40'000, 0, false, false, true};
  st.shortfall = 10'000;
  st.first_short = 2030;
  const Outcome out = sim.outcome(st, 0);
  EXPECT_DOUBLE_EQ(out.value, 700'000 + 100'000 + 5'000 + 91'000);
  EXPECT_DOUBLE_EQ(out.score, out.value - 30'000);
  EXPECT_EQ(out.first_short, 2030);

  const Sim heirs(make(R"({"assume": {"heir_income": 66100}})"));
  // Ten tenths of 1,000,000 taxed on top of 50,000: 10 × (28,598 − 5,752).
  EXPECT_NEAR(heirs.heirs_keep(1'000'000, 1), 1'000'000 - 228'460, 1e-6);
  EXPECT_GE(Sim(make(R"({"assume": {"heir_income": 1e8, "heir_state": 0.15}})")).heirs_keep(1e9, 1),
            0);

  const Outcome clean_run = Sim(make(fixture("tom"))).run(Plan{}, Deaths{2058, 2060});
  EXPECT_EQ(clean_run.score, clean_run.value);
  EXPECT_EQ(clean_run.first_short, 0);
  EXPECT_EQ(clean_run.years, 35);
}

TEST(SimStep, Guards) {
  const Household h = make(R"({"people": [{"birth_year": 1958, "pretax": 2000000, "ss_now": 3000}],
      "spend_month": 5000})");
  const Sim sim(h);
  const Deaths deaths = sim.deaths_for(Who::Both);
  Plan free;
  free.draw = {40'000};
  Plan guarded = free;
  guarded.guard = {3};
  St a = sim.init(), b = sim.init();
  YearOut ra, rb;
  sim.step(0, a, free, deaths, &ra);
  sim.step(0, b, guarded, deaths, &rb);
  EXPECT_EQ(json::Json(ra), json::Json(rb)); // well under the third threshold: unchanged

  // A first-threshold guard on a large draw is bisected down to the line.
  Plan big = free;
  big.draw = {400'000};
  big.guard = {1};
  YearOut rg;
  St g = sim.init();
  const Probe probe = sim.step(0, g, big, deaths, &rg);
  const auto [value, limit] = sim.guard_check(0, 1, probe);
  EXPECT_LE(value, limit);
  EXPECT_GT(value, limit - 2'000);

  // Without a row the year is the search's last holding trial: the same
  // state, probe and simulated-year count as the year run again for the row.
  const auto quiet_and_row = [&](const Sim& s, const Plan& plan) {
    St quiet = s.init(), with_row = s.init();
    YearOut row;
    const std::uint64_t start = s.steps();
    const Probe quiet_probe = s.step(0, quiet, plan, s.deaths_for(Who::Both), nullptr);
    const std::uint64_t quiet_years = s.steps() - start;
    const Probe row_probe = s.step(0, with_row, plan, s.deaths_for(Who::Both), &row);
    EXPECT_EQ(quiet_years, s.steps() - start - quiet_years);
    for (double Probe::*field : {&Probe::magi, &Probe::agi, &Probe::taxable_income,
                                 &Probe::federal_tax, &Probe::state_tax, &Probe::pretax_out})
      EXPECT_EQ(quiet_probe.*field, row_probe.*field);
    YearOut next_quiet, next_row; // the states, through the year they start
    s.step(1, quiet, plan, s.deaths_for(Who::Both), &next_quiet);
    s.step(1, with_row, plan, s.deaths_for(Who::Both), &next_row);
    EXPECT_EQ(json::Json(next_quiet), json::Json(next_row));
  };
  quiet_and_row(sim, big);

  // A guard that fails with no draw at all gives draw 0.
  const Sim pension(make(R"({"people": [{"birth_year": 1958, "pretax": 500000}],
      "pensions": [{"amount": 300000, "taxable": 1}]})"));
  Plan none;
  none.draw = {100'000};
  none.guard = {1};
  St after = pension.init();
  EXPECT_EQ(pension.step(0, after, none, pension.deaths_for(Who::Both), nullptr).pretax_out, 0);
  quiet_and_row(pension, none);

  // State-exclusion guards bind only where the state has that limit.
  Probe rich;
  rich.agi = 1e7;
  EXPECT_EQ(sim.guard_check(0, 7, rich).second, INFINITY); // Florida
  const Sim nm(make(R"({"state": "NM"})"));
  EXPECT_EQ(nm.guard_check(0, 7, rich).second, 100'000);
  EXPECT_EQ(nm.guard_check(0, 8, rich).second, INFINITY);
  const Sim nj(make(R"({"state": "NJ"})"));
  EXPECT_EQ(nj.guard_check(0, 9, rich).second, 150'000);
  EXPECT_EQ(nj.guard_check(0, 12, rich).second, INFINITY);
}

// Each state-exclusion guard line against the state tax it guards: one dollar
// above the rule's own line the tax jumps by the exclusion lost, and that line
// sits `gap` dollars above the guard's. Where the gap is not 0 the guard stops
// short of the cliff by design: New Jersey's rule measures AGI less taxable
// Social Security, and Rhode Island's scales its line by the year's prices.
TEST(SimStep, StateGuardLinesMeetTheirCliffs) {
  struct Case {
    const char* state;
    bool joint;
    int code;
    int year; // plan year, whose price factor the rule reads
    double taxable_ss;
    double gap; // the rule's line less the guard's, whole dollars
  };
  const Case cases[] = {
      {"NJ", true, 7, 0, 0, 0},
      {"NJ", true, 8, 0, 0, 0},
      {"NJ", false, 9, 20, 0, 0}, // not indexed
      {"NJ", true, 7, 0, 30'000, 30'000},
      {"NJ", false, 8, 10, 20'000, 20'000},
      {"NM", false, 7, 0, 20'000, 0},
      {"NM", true, 7, 20, 20'000, 0}, // not indexed
      {"RI", false, 7, 0, 20'000, 0},
      {"RI", true, 7, 0, 20'000, 0},
      {"RI", false, 7, 10, 20'000, 29'969}, // 107,000 × 1.025^10 = 136,969.05
      {"RI", true, 7, 10, 20'000, 37'461},  // 133,750 × 1.025^10 = 171,211.31
      {"RI", false, 7, 20, 20'000, 68'331}, // 107,000 × 1.025^20 = 175,331.96
      {"RI", true, 7, 20, 20'000, 85'414},  // 133,750 × 1.025^20 = 219,164.95
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.state) + " guard " + std::to_string(c.code) + " year " +
                 std::to_string(c.year) + (c.joint ? " joint" : " single"));
    const Sim sim(
        make(std::string(R"({"state": ")") + c.state + R"(", "people": [{"birth_year": 1956}]})"));
    Probe probe;
    probe.joint = c.joint;
    const double guard = sim.guard_check(c.year, c.code, probe).second;
    const auto tax_at = [&](double agi) {
      StateIn in;
      in.joint = c.joint;
      in.alive = {true, c.joint};
      in.age = {70, c.joint ? 70 : 0};
      in.pension = {60'000, 0};
      in.social_security = c.taxable_ss / 0.85;
      in.taxable_ss = c.taxable_ss;
      in.price = sim.law(c.year).idx;
      in.agi = agi;
      return state_tax(state_index(c.state), in, StateOverride{}).tax;
    };
    const double cliff = guard + c.gap;
    EXPECT_GT(tax_at(cliff + 1) - tax_at(cliff), 100);
    EXPECT_LE(tax_at(cliff) - tax_at(cliff - 1), 1);
    if (c.gap != 0) {
      EXPECT_LE(tax_at(guard + 1) - tax_at(guard), 1);
    }
  }
}

TEST(SimStep, UnwindCap) {
  const auto unwound = [](const std::string& extra, double amount, bool nocap) {
    const Household h = make(R"({"people": [{"birth_year": 1958, "pretax": 100000}],
        "taxable": 1000000, "gain_share": 0.6, "spend_month": 3000,
        "advisor": {"active": true, "ceiling": )" +
                             extra + "}");
    const Sim sim(h);
    Plan plan;
    plan.unwind = {amount};
    plan.nocap = nocap;
    return year_at(sim, 0, plan).row;
  };
  EXPECT_EQ(unwound(R"("0"})", 0.5, false).unwound, 0);
  const YearOut capped = unwound(R"("0"})", 300'000, false);
  EXPECT_GT(capped.unwound, 0);
  EXPECT_LT(capped.unwound, 300'000);
  EXPECT_LE(capped.ti, 49'450);
  EXPECT_NEAR(unwound(R"("0"})", 300'000, true).unwound, 300'000, 1e-6);
  // Already past the fifth Medicare threshold: nothing to protect.
  EXPECT_NEAR(unwound(R"("irmaa"}, "events": [{"kind": "income", "year": 2026, "amount": 900000}])",
                      300'000, false)
                  .unwound,
              300'000, 1e-6);
}

TEST(Simulate, AnswersDeterministically) {
  const std::string input =
      R"({"household": )" + fixture("ken") + R"(, "plan": {"draw": [90000, 90000]}, "who": "a"})";
  const std::string first = simulate_answer(input);
  EXPECT_EQ(first, simulate_answer(input));
  const json::Json out = json::Json::parse(first);
  EXPECT_EQ(out["scenarios"].size(), 3U);
  EXPECT_EQ(out["scenarios"][1]["death"], (json::Json{2035, 2057}));
  EXPECT_EQ(out["years"].size(), 32U); // Janet lives to 2057
  EXPECT_EQ(out["years"][10]["alive"], (json::Json{false, true}));
  EXPECT_GE(out["steps"].get<int>(), 32);
  // From a historical start, prices follow that year's inflation.
  const json::Json hist = json::Json::parse(simulate_answer(R"({"history": 1970})"));
  EXPECT_DOUBLE_EQ(hist["years"][1]["idx"].get<double>(),
                   1 + history::table()[1970 - 1928].inflation);
  const std::string single = simulate_answer(R"({"household": {"married": false}})");
  EXPECT_NE(single.find(R"("death":[2056,null])"), std::string::npos);
}

} // namespace
} // namespace kestrova
