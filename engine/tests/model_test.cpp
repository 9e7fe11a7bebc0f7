#include "model.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "json.h"

namespace kestrova {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");

Household read(const std::string& text) {
  Household h;
  std::string error;
  EXPECT_TRUE(json::read_text(text, h, error)) << error;
  return h;
}

Household cleaned(const std::string& text) {
  Household h = read(text);
  clean(h);
  return h;
}

TEST(Household, EmptyObjectIsTheDefaultCouple) {
  const Household h = cleaned("{}");
  EXPECT_EQ(h.start_year, 2026);
  EXPECT_EQ(h.state, "FL");
  EXPECT_TRUE(h.married);
  ASSERT_EQ(h.people.size(), 2U);
  for (const Person& p : h.people) {
    EXPECT_EQ(p.birth_year, 1961);
    EXPECT_EQ(p.birth_month, 6U);
    EXPECT_EQ(p.live_to, 95.0);
  }
  EXPECT_EQ(h.spend_month, 8000.0);
  EXPECT_EQ(h.gain_share, 0.4);
  EXPECT_EQ(h.health.medigap_month, 180.0);
  EXPECT_TRUE(h.opts.qcd);
}

TEST(Household, PartialNestedRecordsKeepTheirOtherDefaults) {
  const Household h =
      read(R"({"assume": {"ret": 0.05}, "pensions": [{"amount": 20000, "start_age": 65}]})");
  EXPECT_EQ(h.assume.ret, 0.05);
  EXPECT_EQ(h.assume.inflation, 0.025);
  ASSERT_EQ(h.pensions.size(), 1U);
  EXPECT_EQ(h.pensions[0].taxable, 0.0); // the page always sends 1
  EXPECT_EQ(h.pensions[0].survivor, 0.0);
}

TEST(Clean, PeopleAndMarriage) {
  const struct {
    const char* text;
    std::size_t people;
    bool married;
  } cases[] = {
      {R"({"people": [{}]})", 1, false},
      {R"({"people": [{}, {}, {}]})", 2, true},
      {R"({"people": [{}, {}, {}], "married": false})", 1, false},
      {R"({"people": []})", 1, false},
      {R"({"married": false})", 1, false},
  };
  for (const auto& c : cases) {
    const Household h = cleaned(c.text);
    EXPECT_EQ(h.people.size(), c.people) << c.text;
    EXPECT_EQ(h.married, c.married) << c.text;
    EXPECT_EQ(h.people[0].birth_year, 1961);
    EXPECT_EQ(h.people[0].live_to, 95.0);
  }
}

TEST(Clean, SinglePlannerTakesOverEveryOwnership) {
  const Household h = cleaned(R"({"married": false,
      "pensions": [{"owner": 1, "amount": 1}], "property": [{"owner": 7, "value": 1}],
      "inherited": [{"owner": 1, "balance": 1}]})");
  EXPECT_EQ(h.pensions[0].owner, 0U);
  EXPECT_EQ(h.property[0].owner, 0U);
  EXPECT_EQ(h.inherited[0].owner, 0U);
}

TEST(Clean, StateCodes) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"ny", "NY"}, {"Tx", "TX"}, {"XX", "FL"}, {"", "FL"}, {"NYC", "FL"}, {"dc", "DC"}};
  for (const auto& c : cases)
    EXPECT_EQ(cleaned(std::string(R"({"state": ")") + c.in + "\"}").state, c.out) << c.in;
}

TEST(Clean, PersonFields) {
  const struct {
    const char* person;
    double Person::*field;
    double expected;
  } reals[] = {
      {R"({"pretax": 100000, "basis": 150000})", &Person::basis, 100'000},
      {R"({"pretax": -5})", &Person::pretax, 0},
      {R"({"roth": 2e10})", &Person::roth, 1e10},
      {R"({"pia": 20000})", &Person::pia, 10'000},
      {R"({"ss_now": -1})", &Person::ss_now, 0},
      {R"({"retire_age": 95})", &Person::retire_age, 90},
      {R"({"wages": 50000, "k401": 40000, "k457": 20000, "hsa": 8000})", &Person::k457, 10'000},
      {R"({"wages": 50000, "k401": 40000, "k457": 20000, "hsa": 8000})", &Person::hsa, 0},
      {R"({"wages": 200000, "k401": 90000})", &Person::k401, 80'000},
      {R"({"wages": 200000, "hsa": 20000})", &Person::hsa, 12'000},
      {R"({"pretax": 1000, "p457": 5000})", &Person::p457, 1'000},
      {R"({"birth_year": 1959, "live_to": 40})", &Person::live_to, 67},
      {R"({"birth_year": 1990, "live_to": 40})", &Person::live_to, 50},
      {R"({"live_to": 120})", &Person::live_to, 110},
  };
  for (const auto& c : reals) {
    const Household h = cleaned(std::string(R"({"people": [)") + c.person + "]}");
    EXPECT_EQ(h.people[0].*c.field, c.expected) << c.person;
  }

  const struct {
    std::int32_t birth_year;
    std::uint32_t birth_month, claim;
    std::int32_t want_year;
    std::uint32_t want_month, want_claim;
  } ints[] = {
      {1900, 0, 700, 1926, 1, 744},
      {2020, 13, 900, 2008, 12, 840},
      {1961, 6, 0, 1961, 6, 0},
      {1961, 6, 800, 1961, 6, 800},
  };
  for (const auto& c : ints) {
    Household h;
    h.people[0].birth_year = c.birth_year;
    h.people[0].birth_month = c.birth_month;
    h.people[0].claim = c.claim;
    clean(h);
    EXPECT_EQ(h.people[0].birth_year, c.want_year);
    EXPECT_EQ(h.people[0].birth_month, c.want_month);
    EXPECT_EQ(h.people[0].claim, c.want_claim);
  }

  // The birth-year range and the first-year age follow the cleaned start year.
  const Household later =
      cleaned(R"({"start_year": 2070, "people": [{"birth_year": 1961, "live_to": 20}]})");
  EXPECT_EQ(later.start_year, 2060);
  EXPECT_EQ(later.people[0].birth_year, 1961);
  EXPECT_EQ(later.people[0].live_to, 99);
  EXPECT_EQ(cleaned(R"({"start_year": 2000})").start_year, 2026);
}

TEST(Clean, NonFiniteValuesTakeTheirStatedReplacement) {
  Household h;
  h.people[0].live_to = kNaN;
  h.people[0].birth_year = 1940; // 86 in 2026
  h.people[1].live_to = kInf;
  h.people[1].pretax = kInf;
  h.spend_month = kInf;
  h.gain_share = kNaN;
  h.pensions.resize(1);
  h.pensions[0].start_age = kNaN;
  h.pensions[0].taxable = -kInf;
  h.pensions[0].cola = kNaN;
  h.property.resize(1);
  h.property[0].value = 100;
  h.property[0].growth = kNaN;
  h.property[0].sale_cost = kInf;
  h.advisor.fee = kNaN;
  h.advisor.er_old = kNaN;
  h.advisor.er_new = kInf;
  h.health.medigap_month = kNaN;
  h.health.part_d_month = kNaN;
  h.health.aca_month = kInf;
  h.prior.magi1 = -kInf;
  h.state_override.rate = kNaN;
  h.opts.widow_age = kNaN;
  h.opts.medical = kInf;
  Assume& a = h.assume;
  for (double* x : {&a.inflation, &a.ret, &a.stocks, &a.yield, &a.qualified, &a.cash_rate,
                    &a.health_infl, &a.heir_rate, &a.heir_income, &a.heir_state})
    *x = kNaN;
  clean(h);

  EXPECT_EQ(h.people[0].live_to, 95);
  EXPECT_EQ(h.people[1].live_to, 95);
  EXPECT_EQ(h.people[1].pretax, 0);
  EXPECT_EQ(h.spend_month, 0);
  EXPECT_EQ(h.gain_share, 0.4);
  EXPECT_EQ(h.pensions[0].start_age, 65);
  EXPECT_EQ(h.pensions[0].taxable, 1);
  EXPECT_EQ(h.pensions[0].cola, 0);
  EXPECT_EQ(h.property[0].growth, 0.03);
  EXPECT_EQ(h.property[0].sale_cost, 0.06);
  EXPECT_EQ(h.advisor.fee, 0.01);
  EXPECT_EQ(h.advisor.er_old, 0.0055);
  EXPECT_EQ(h.advisor.er_new, 0.0005);
  EXPECT_EQ(h.health.medigap_month, 180);
  EXPECT_EQ(h.health.part_d_month, 40);
  EXPECT_EQ(h.health.aca_month, 0);
  EXPECT_EQ(h.prior.magi1, 0);
  EXPECT_EQ(h.state_override.rate, 0);
  EXPECT_EQ(h.opts.widow_age, 75);
  EXPECT_EQ(h.opts.medical, 0);
  EXPECT_EQ(a.inflation, 0.025);
  EXPECT_EQ(a.ret, 0.06);
  EXPECT_EQ(a.stocks, 0.6);
  EXPECT_EQ(a.yield, 0.018);
  EXPECT_EQ(a.qualified, 0.85);
  EXPECT_EQ(a.cash_rate, 0.035);
  EXPECT_EQ(a.health_infl, 0.05);
  EXPECT_EQ(a.heir_rate, 0.30);
  EXPECT_EQ(a.heir_income, 0);
  EXPECT_EQ(a.heir_state, 0);

  Household old;
  old.people[0].birth_year = 1927; // 99 in 2026: past the usual 95
  old.people[0].live_to = kNaN;
  clean(old);
  EXPECT_EQ(old.people[0].live_to, 99);
}

TEST(Clean, RangesOfHouseholdAmounts) {
  const Household h = cleaned(R"({
      "spend_month": -1, "giving": 2e8, "cash": 2e10, "taxable": -3, "gain_share": 1.5,
      "st_carry": -1, "lt_carry": 3e10, "muni": 5e8,
      "state_override": {"rate": 0.5},
      "prior": {"magi1": -5e9, "magi2": 5e10, "agi1": 12, "tax1": -4, "paid": 2e10},
      "assume": {"inflation": 0.5, "ret": -0.5, "stocks": 2, "yield_": 1, "qualified": -1,
                 "cash_rate": 1, "health_infl": -1, "heir_rate": 1, "heir_income": 1e9, "heir_state": 1},
      "opts": {"widow_age": 20, "property_tax": -1, "mortgage": 1e9, "medical": 5}})");
  EXPECT_EQ(h.spend_month, 0);
  EXPECT_EQ(h.giving, 1e8);
  EXPECT_EQ(h.cash, 1e10);
  EXPECT_EQ(h.taxable, 0);
  EXPECT_EQ(h.gain_share, 0.98);
  EXPECT_EQ(h.st_carry, 0);
  EXPECT_EQ(h.lt_carry, 1e10);
  EXPECT_EQ(h.muni, 1e8);
  EXPECT_EQ(h.state_override.rate, 0.20);
  EXPECT_EQ(h.prior.magi1, -1e9);
  EXPECT_EQ(h.prior.magi2, 1e10);
  EXPECT_EQ(h.prior.agi1, 12);
  EXPECT_EQ(h.prior.tax1, 0);
  EXPECT_EQ(h.prior.paid, 1e10);
  EXPECT_EQ(h.assume.inflation, 0.15);
  EXPECT_EQ(h.assume.ret, -0.05);
  EXPECT_EQ(h.assume.stocks, 1);
  EXPECT_EQ(h.assume.yield, 0.10);
  EXPECT_EQ(h.assume.qualified, 0);
  EXPECT_EQ(h.assume.cash_rate, 0.15);
  EXPECT_EQ(h.assume.health_infl, -0.02);
  EXPECT_EQ(h.assume.heir_rate, 0.60);
  EXPECT_EQ(h.assume.heir_income, 1e8);
  EXPECT_EQ(h.assume.heir_state, 0.15);
  EXPECT_EQ(h.opts.widow_age, 50);
  EXPECT_EQ(h.opts.property_tax, 0);
  EXPECT_EQ(h.opts.mortgage, 1e8);
  EXPECT_EQ(h.opts.medical, 5);
}

TEST(Clean, Lots) {
  std::string lots;
  for (int i = 1; i <= 9; ++i)
    lots += (i > 1 ? "," : "") + std::string(R"({"value": )") + std::to_string(i) + "}";
  Household h = cleaned(R"({"lots": [{"value": 0}, )" + lots + "]}");
  ASSERT_EQ(h.lots.size(), 8U); // the empty lot goes before the first eight are kept
  EXPECT_EQ(h.lots.front().value, 1);
  EXPECT_EQ(h.lots.back().value, 8);

  h = cleaned(R"({"lots": [{"value": -1}, {"value": 2e10, "basis": -4, "er": 0.2}]})");
  ASSERT_EQ(h.lots.size(), 1U);
  EXPECT_EQ(h.lots[0].value, 1e10);
  EXPECT_EQ(h.lots[0].basis, 0);
  EXPECT_EQ(h.lots[0].er, 0.05);

  Household odd;
  odd.lots = {Lot{kInf, 1}, Lot{5, kNaN}, Lot{5, 2}};
  clean(odd);
  ASSERT_EQ(odd.lots.size(), 1U);
  EXPECT_EQ(odd.lots[0].basis, 2);
}

TEST(Clean, PensionsPropertyInheritedAdvisor) {
  Household h = cleaned(R"({"pensions": [
      {"system": "fers", "source": "ny", "amount": 2e8, "cola": 0.5, "survivor": 2, "supplement": 5e6},
      {"system": "FERS", "public": false}, {"system": "pension", "public": true},
      {}, {}, {}, {"amount": 7}]})");
  ASSERT_EQ(h.pensions.size(), 6U);
  EXPECT_TRUE(h.pensions[0].is_public);
  EXPECT_EQ(h.pensions[0].source, "NY");
  EXPECT_EQ(h.pensions[0].amount, 1e8);
  EXPECT_EQ(h.pensions[0].cola, 0.10);
  EXPECT_EQ(h.pensions[0].survivor, 1);
  EXPECT_EQ(h.pensions[0].supplement, 1e6);
  EXPECT_TRUE(h.pensions[0].federal_system);
  EXPECT_EQ(h.pensions[1].system, "");
  EXPECT_FALSE(h.pensions[1].is_public);
  EXPECT_FALSE(h.pensions[1].federal_system);
  EXPECT_EQ(h.pensions[2].system, "");
  EXPECT_TRUE(h.pensions[2].is_public);
  for (const char* system : {"csrs", "military"})
    EXPECT_TRUE(cleaned(std::string(R"({"pensions": [{"system": ")") + system + "\"}]}")
                    .pensions[0]
                    .federal_system)
        << system;
  EXPECT_FALSE(cleaned(R"({"pensions": [{"system": "state"}]})").pensions[0].federal_system);

  // Two properties are kept before the worthless ones are dropped.
  h = cleaned(
      R"({"property": [{"value": 0}, {"value": 5, "sell_year": 1999, "growth": 1, "rent": -2e9},
      {"value": 9}]})");
  ASSERT_EQ(h.property.size(), 1U);
  EXPECT_EQ(h.property[0].sell_year, 2026);
  EXPECT_EQ(h.property[0].growth, 0.15);
  EXPECT_EQ(h.property[0].rent, -1e8);
  h = cleaned(
      R"({"start_year": 2030, "property": [{"value": 1}, {"value": 1, "sell_year": 2200}]})");
  EXPECT_EQ(h.property[0].sell_year, 0);
  EXPECT_EQ(h.property[1].sell_year, 2090);

  h = cleaned(
      R"({"inherited": [{"balance": 0}, {"balance": 1, "death_year": 1990}, {"balance": 2e10,
      "death_year": 2030}, {"balance": 3}, {"balance": 4}]})");
  ASSERT_EQ(h.inherited.size(), 3U);
  EXPECT_EQ(h.inherited[0].death_year, 2016);
  EXPECT_EQ(h.inherited[1].death_year, 2026);
  EXPECT_EQ(h.inherited[1].balance, 1e10);
  EXPECT_EQ(h.inherited[2].balance, 3);

  const struct {
    const char* text;
    UnwindCeiling cap;
  } ceilings[] = {{"0", UnwindCeiling::Zero},
                  {"15", UnwindCeiling::Fifteen},
                  {"niit", UnwindCeiling::Niit},
                  {"irmaa", UnwindCeiling::Irmaa}};
  for (const auto& c : ceilings) {
    const Advisor adv =
        cleaned(std::string(R"({"advisor": {"ceiling": ")") + c.text + "\"}}").advisor;
    EXPECT_EQ(adv.ceiling, c.text);
    EXPECT_EQ(adv.cap, c.cap) << c.text;
  }
  h = cleaned(R"({"advisor": {"ceiling": "IRMAA", "years": 20, "fee": 0.5}})");
  EXPECT_EQ(h.advisor.ceiling, "");
  EXPECT_EQ(h.advisor.cap, UnwindCeiling::None);
  EXPECT_EQ(h.advisor.years, 10U);
  EXPECT_EQ(h.advisor.fee, 0.05);
}

TEST(Clean, EventsAndHealth) {
  std::string many =
      R"({"events": [{"kind": "Move", "state": "tx", "year": 2020, "years": 0, "amount": -5e9},
      {"year": 2200, "years": 100, "amount": 5e9})";
  for (int i = 0; i < 45; ++i) many += R"(, {"kind": "expense"})";
  const Household h = cleaned(many + "]}");
  ASSERT_EQ(h.events.size(), 40U);
  EXPECT_EQ(h.events[0].kind, "Move");
  EXPECT_EQ(h.events[0].state, "TX");
  EXPECT_EQ(h.events[0].year, 2026);
  EXPECT_EQ(h.events[0].years, 1U);
  EXPECT_EQ(h.events[0].amount, -1e9);
  EXPECT_EQ(h.events[1].year, 2086);
  EXPECT_EQ(h.events[1].years, 60U);
  EXPECT_EQ(h.events[1].amount, 1e9);

  const struct {
    const char* in;
    const char* out;
    Pre65Cover cover;
  } coverage[] = {{"employer", "employer", Pre65Cover::Employer},
                  {"ACA", "aca", Pre65Cover::Aca},
                  {"Employer", "aca", Pre65Cover::Aca},
                  {"", "aca", Pre65Cover::Aca}};
  for (const auto& c : coverage) {
    const Health health = cleaned(std::string(R"({"health": {"pre65": ")") + c.in + "\"}}").health;
    EXPECT_EQ(health.pre65, c.out);
    EXPECT_EQ(health.cover, c.cover) << c.in;
  }
}

TEST(SplitLots, SplitsTheBrokerageTotalInThree) {
  Household h = cleaned(R"({"taxable": 1000000, "gain_share": 0.5})");
  const std::vector<Lot> lots = split_lots(h);
  ASSERT_EQ(lots.size(), 3U);
  const double values[] = {300'000, 400'000, 300'000};
  const double bases[] = {245'026, 190'576, 64'398};
  double value = 0, gain = 0;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(lots[i].value, values[i]);
    EXPECT_NEAR(lots[i].basis, bases[i], 1.0);
    EXPECT_FALSE(lots[i].short_term || lots[i].old || lots[i].nostep);
    value += lots[i].value;
    gain += lots[i].value - lots[i].basis;
  }
  EXPECT_NEAR(gain / value, 0.5, 1e-12); // the value-weighted gain share is kept
  EXPECT_TRUE(h.lots.empty());           // the household itself is not changed

  h.gain_share = 0;
  for (const Lot& lot : split_lots(h)) EXPECT_EQ(lot.basis, lot.value);
  h.taxable = 0;
  EXPECT_TRUE(split_lots(h).empty());
}

TEST(SplitLots, MarksAdvisorHoldingsThatCostTaxToSell) {
  const Household h = cleaned(R"({"advisor": {"active": true}, "lots": [
      {"value": 100, "basis": 99}, {"value": 100, "basis": 97}, {"value": 100, "basis": 101},
      {"value": 100, "basis": 103}, {"value": 100, "basis": 100, "short": true}, {"value": 100, "basis": 5000}]})");
  const std::vector<Lot> lots = split_lots(h);
  const bool old[] = {false, true, false, true, true, true};
  ASSERT_EQ(lots.size(), 6U);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(lots[i].old, old[i]) << i;

  const Household split = cleaned(R"({"advisor": {"active": true}, "taxable": 1000})");
  for (const Lot& lot : split_lots(split)) EXPECT_TRUE(lot.old);
}

} // namespace
} // namespace kestrova
