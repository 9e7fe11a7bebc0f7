#include "model.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "law.h"
#include "states.h"

namespace kestrova {
namespace {

constexpr double kMaxBalance = 10'000'000'000.0;
constexpr double kMaxFlow = 100'000'000.0;

// Clamps to [lo, hi]; a non-finite value becomes `otherwise`.
double clamp(double x, double lo, double hi, double otherwise = 0) {
  if (!std::isfinite(x)) return otherwise;
  return std::min(std::max(x, lo), hi);
}

std::int32_t clamp_int(std::int32_t x, std::int32_t lo, std::int32_t hi) {
  return std::min(std::max(x, lo), hi);
}

std::string upper_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

template <class T>
void keep_first(std::vector<T>& xs, std::size_t n) {
  if (xs.size() > n) xs.resize(n);
}

bool positive(double x) { return std::isfinite(x) && x > 0; }

UnwindCeiling unwind_ceiling(const std::string& text) {
  if (text == "0") return UnwindCeiling::Zero;
  if (text == "15") return UnwindCeiling::Fifteen;
  if (text == "niit") return UnwindCeiling::Niit;
  if (text == "irmaa") return UnwindCeiling::Irmaa;
  return UnwindCeiling::None;
}

void clean_person(Person& p, std::int32_t start) {
  p.birth_year = clamp_int(p.birth_year, start - 100, start - 18);
  if (p.birth_month == 0) p.birth_month = 1;
  p.birth_month = std::min<std::uint32_t>(p.birth_month, 12);
  p.pretax = clamp(p.pretax, 0, kMaxBalance);
  p.basis = clamp(p.basis, 0, p.pretax);
  p.roth = clamp(p.roth, 0, kMaxBalance);
  p.pia = clamp(p.pia, 0, 10'000);
  p.ss_now = clamp(p.ss_now, 0, 10'000);
  if (p.claim != 0) p.claim = std::clamp<std::uint32_t>(p.claim, 744, 840);
  p.wages = clamp(p.wages, 0, kMaxBalance);
  p.retire_age = clamp(p.retire_age, 0, 90);
  p.k401 = std::min(clamp(p.k401, 0, 80'000), p.wages);
  p.k457 = std::min(clamp(p.k457, 0, 80'000), p.wages - p.k401);
  p.hsa = std::min(clamp(p.hsa, 0, 12'000), p.wages - p.k401 - p.k457);
  p.p457 = clamp(p.p457, 0, p.pretax);
  const double age = start - p.birth_year;
  p.live_to = clamp(p.live_to, std::max(age, 50.0), 110, std::max(95.0, age));
}

void clean_pension(Pension& p, std::uint32_t last_owner) {
  p.owner = std::min(p.owner, last_owner);
  p.amount = clamp(p.amount, 0, kMaxFlow);
  p.start_age = clamp(p.start_age, 0, 100, 65);
  p.cola = clamp(p.cola, -0.05, 0.10);
  p.survivor = clamp(p.survivor, 0, 1);
  p.taxable = clamp(p.taxable, 0, 1, 1);
  p.supplement = clamp(p.supplement, 0, 1'000'000);
  p.source = upper_ascii(std::move(p.source));
  if (p.system == "fers" || p.system == "csrs" || p.system == "state" || p.system == "military")
    p.is_public = true;
  else
    p.system.clear();
  p.federal_system = p.system == "fers" || p.system == "csrs" || p.system == "military";
}

void clean_property(Property& p, std::uint32_t last_owner, std::int32_t start) {
  p.owner = std::min(p.owner, last_owner);
  p.value = clamp(p.value, 0, kMaxBalance);
  p.basis = clamp(p.basis, 0, kMaxBalance);
  p.depreciation = clamp(p.depreciation, 0, kMaxBalance);
  p.dep_year = clamp(p.dep_year, 0, kMaxFlow);
  p.rent = clamp(p.rent, -kMaxFlow, kMaxFlow);
  p.growth = clamp(p.growth, -0.10, 0.15, 0.03);
  p.sale_cost = clamp(p.sale_cost, 0, 0.15, 0.06);
  if (p.sell_year != 0) p.sell_year = clamp_int(p.sell_year, start, start + 60);
}

} // namespace

void clean(Household& h) {
  h.start_year = clamp_int(h.start_year, kBaseYear, 2060);
  const std::int32_t start = h.start_year;

  h.state = kStates[static_cast<std::size_t>(state_or_default(h.state))].code;

  keep_first(h.people, 2);
  if (h.people.empty()) h.people.emplace_back();
  if (!h.married) keep_first(h.people, 1);
  if (h.people.size() == 1) h.married = false;
  const auto last_owner = static_cast<std::uint32_t>(h.people.size() - 1);

  for (Person& p : h.people) clean_person(p, start);

  h.spend_month = clamp(h.spend_month, 0, kMaxFlow);
  h.giving = clamp(h.giving, 0, kMaxFlow);
  h.cash = clamp(h.cash, 0, kMaxBalance);
  h.taxable = clamp(h.taxable, 0, kMaxBalance);
  h.gain_share = clamp(h.gain_share, 0, 0.98, 0.4);

  std::erase_if(h.lots, [](const Lot& l) { return !positive(l.value) || !std::isfinite(l.basis); });
  for (Lot& l : h.lots) {
    l.value = std::min(l.value, kMaxBalance);
    l.basis = clamp(l.basis, 0, kMaxBalance);
    l.er = clamp(l.er, 0, 0.05);
  }
  keep_first(h.lots, 8);

  h.st_carry = clamp(h.st_carry, 0, kMaxBalance);
  h.lt_carry = clamp(h.lt_carry, 0, kMaxBalance);
  h.muni = clamp(h.muni, 0, kMaxFlow);

  keep_first(h.pensions, 6);
  for (Pension& p : h.pensions) clean_pension(p, last_owner);

  keep_first(h.property, 2);
  for (Property& p : h.property) clean_property(p, last_owner, start);
  std::erase_if(h.property, [](const Property& p) { return !(p.value > 0); });

  h.state_override.rate = clamp(h.state_override.rate, 0, 0.20);

  std::erase_if(h.inherited, [](const Inherited& a) { return !positive(a.balance); });
  keep_first(h.inherited, kMaxInherited);
  for (Inherited& a : h.inherited) {
    a.owner = std::min(a.owner, last_owner);
    a.balance = std::min(a.balance, kMaxBalance);
    a.death_year = clamp_int(a.death_year, start - 10, start);
  }

  Advisor& adv = h.advisor;
  adv.fee = clamp(adv.fee, 0, 0.05, 0.01);
  adv.er_old = clamp(adv.er_old, 0, 0.05, 0.0055);
  adv.er_new = clamp(adv.er_new, 0, 0.05, 0.0005);
  adv.cap = unwind_ceiling(adv.ceiling);
  if (adv.cap == UnwindCeiling::None) adv.ceiling.clear();
  adv.years = std::min<std::uint32_t>(adv.years, 10);

  keep_first(h.events, 40);
  for (Event& e : h.events) {
    if (e.years == 0) e.years = 1;
    e.years = std::min<std::uint32_t>(e.years, 60);
    e.year = clamp_int(e.year, start, start + 60);
    e.amount = clamp(e.amount, -1'000'000'000, 1'000'000'000);
    e.state = upper_ascii(std::move(e.state));
  }

  Health& health = h.health;
  health.cover = health.pre65 == "employer" ? Pre65Cover::Employer : Pre65Cover::Aca;
  if (health.cover == Pre65Cover::Aca) health.pre65 = "aca";
  health.aca_month = clamp(health.aca_month, 0, 100'000);
  health.employer_month = clamp(health.employer_month, 0, 100'000);
  health.medigap_month = clamp(health.medigap_month, 0, 10'000, 180);
  health.part_d_month = clamp(health.part_d_month, 0, 10'000, 40);

  Prior& prior = h.prior;
  prior.magi1 = clamp(prior.magi1, -1'000'000'000, kMaxBalance);
  prior.magi2 = clamp(prior.magi2, -1'000'000'000, kMaxBalance);
  prior.agi1 = clamp(prior.agi1, -1'000'000'000, kMaxBalance);
  prior.tax1 = clamp(prior.tax1, 0, kMaxBalance);
  prior.paid = clamp(prior.paid, 0, kMaxBalance);

  Assume& a = h.assume;
  a.inflation = clamp(a.inflation, -0.02, 0.15, 0.025);
  a.ret = clamp(a.ret, -0.05, 0.20, 0.06);
  a.stocks = clamp(a.stocks, 0, 1, 0.6);
  a.yield = clamp(a.yield, 0, 0.10, 0.018);
  a.qualified = clamp(a.qualified, 0, 1, 0.85);
  a.cash_rate = clamp(a.cash_rate, 0, 0.15, 0.035);
  a.health_infl = clamp(a.health_infl, -0.02, 0.20, 0.05);
  a.heir_rate = clamp(a.heir_rate, 0, 0.60, 0.30);
  a.heir_income = clamp(a.heir_income, 0, kMaxFlow);
  a.heir_state = clamp(a.heir_state, 0, 0.15);

  Opts& o = h.opts;
  o.widow_age = clamp(o.widow_age, 50, 100, 75);
  o.property_tax = clamp(o.property_tax, 0, kMaxFlow);
  o.mortgage = clamp(o.mortgage, 0, kMaxFlow);
  o.medical = clamp(o.medical, 0, kMaxFlow);
}

std::vector<Lot> split_lots(const Household& h) {
  std::vector<Lot> lots = h.lots;
  if (lots.empty() && h.taxable > 0) {
    const double g = h.gain_share;
    constexpr double kWeight[3] = {0.3, 0.4, 0.3};
    const double share[3] = {std::min(g * 0.35, 0.95), std::min(g, 0.95), std::min(g * 1.5, 0.95)};
    const double average = kWeight[0] * share[0] + kWeight[1] * share[1] + kWeight[2] * share[2];
    const double k = average > 0 ? g / average : 0;
    for (int i = 0; i < 3; ++i) {
      Lot lot;
      lot.value = h.taxable * kWeight[i];
      lot.basis = lot.value * (1 - std::min(share[i] * k, 0.97));
      lots.push_back(lot);
    }
  }
  if (h.advisor.active) {
    for (Lot& lot : lots) {
      const double gain = lot.value > 0 ? std::max(1 - lot.basis / lot.value, -1.0) : 0;
      if (lot.short_term || gain < -0.02 || gain > 0.02) lot.old = true;
    }
  }
  return lots;
}

} // namespace kestrova
