// The simulator: setup from the household, the year step with its guards and
// unwind cap, whole runs and their outcome. The simulated year itself is in
// sim_year.cpp, the settlement of its taxes in sim_settle.cpp.

#include "sim.h"
#include "sim_math.h"

#include <algorithm>
#include <cmath>

namespace kestrova {
namespace {

// Full retirement age in months by year of birth.
int full_retirement_months(int birth_year) {
  if (birth_year <= 1954) return 792;
  if (birth_year >= 1960) return 804;
  return 792 + 2 * (birth_year - 1954);
}

} // namespace

void read_json(json::Reader& r, const json::Value& v, Plan& plan) {
  if (v.kind == json::Value::Kind::Array)
    r.read_tuple(v, plan);
  else if (v.kind == json::Value::Kind::Object)
    r.read_object(v, plan);
  else
    r.fail_type(v, "a plan object or array");
}

void invest(St& st, double amount) {
  if (!(amount > 0)) return;
  for (int i = 0; i < st.lot_count; ++i) {
    SimLot& lot = st.lots[static_cast<std::size_t>(i)];
    if (!lot.short_term && !lot.old && !lot.nostep && lot.er == 0 && lot.value > 0 &&
        gain_fraction(lot) < 0.02) {
      lot.value += amount;
      lot.basis += amount;
      return;
    }
  }
  if (st.lot_count < kMaxLots) {
    st.lots[static_cast<std::size_t>(st.lot_count++)] =
        SimLot{amount, amount, 0, false, false, false};
    return;
  }
  int best = -1;
  for (int i = 0; i < st.lot_count; ++i) {
    const SimLot& lot = st.lots[static_cast<std::size_t>(i)];
    if (lot.old || lot.nostep) continue;
    if (best < 0 || gain_fraction(lot) < gain_fraction(st.lots[static_cast<std::size_t>(best)]))
      best = i;
  }
  SimLot& lot = st.lots[static_cast<std::size_t>(best < 0 ? 0 : best)];
  lot.value += amount;
  lot.basis += amount;
}

Sim::Sim(const Household& household, const MarketPath* path) : h_(household) {
  const Household& h = h_;
  people_ = static_cast<int>(std::min<std::size_t>(h.people.size(), 2));
  start_ = h.start_year;
  int last_death = start_;
  for (int k = 0; k < people_; ++k) {
    const Person& p = h.people[static_cast<std::size_t>(k)];
    planned_[static_cast<std::size_t>(k)] =
        p.birth_year + static_cast<std::int32_t>(std::floor(p.live_to));
    last_death = k == 0 ? planned_[0] : std::max(last_death, planned_[1]);
  }
  years_ = std::clamp(last_death - start_ + 1, 1, kMaxYears);
  slots_ = years_ + 3;
  set_rates(path);
  set_laws();
  set_states();
  set_events();
  for (const Lot& lot : split_lots(h)) {
    if (lot_count_ == kMaxLots) break;
    lots_[static_cast<std::size_t>(lot_count_++)] =
        SimLot{lot.value, lot.basis, lot.er, lot.short_term, lot.old, lot.nostep};
  }
  set_people();
}

// Rate series, then the price and health indices.
void Sim::set_rates(const MarketPath* path) {
  const Household& h = h_;
  const auto series = [&](std::array<double, kSlots>& out, const std::vector<double>* given,
                          double steady) {
    for (int i = 0; i < slots_; ++i) {
      if (given == nullptr)
        out[static_cast<std::size_t>(i)] = steady;
      else if (given->empty())
        out[static_cast<std::size_t>(i)] = 0;
      else
        out[static_cast<std::size_t>(i)] =
            (*given)[std::min<std::size_t>(static_cast<std::size_t>(i), given->size() - 1)];
    }
  };
  series(ret_, path ? &path->ret : nullptr, h.assume.ret);
  series(inflation_, path ? &path->inflation : nullptr, h.assume.inflation);
  series(cash_rate_, path ? &path->cash : nullptr, h.assume.cash_rate);
  price_[0] = health_[0] = 1;
  for (int i = 0; i + 1 < slots_; ++i) {
    const auto s = static_cast<std::size_t>(i);
    price_[s + 1] = price_[s] * (1 + inflation_[s]);
    health_[s + 1] = health_[s] * (1 + h.assume.health_infl + (inflation_[s] - h.assume.inflation));
  }
}

// Law rows, carried from the base year to the start year by the assumptions.
void Sim::set_laws() {
  const Household& h = h_;
  const double carry = std::max(start_ - kBaseYear, 0);
  const double price_carry = std::pow(1 + h.assume.inflation, carry);
  const double health_carry = std::pow(1 + h.assume.health_infl, carry);
  for (int i = 0; i < slots_; ++i) {
    const auto s = static_cast<std::size_t>(i);
    law_[s] = law_row(start_ + i, price_[s] * price_carry, health_[s] * health_carry);
  }
}

// State per slot, then the moves in year order.
void Sim::set_states() {
  const Household& h = h_;
  state_.fill(state_or_default(h.state));
  std::vector<const Event*> moves;
  for (const Event& e : h.events)
    if (e.kind == "move") moves.push_back(&e);
  std::stable_sort(moves.begin(), moves.end(),
                   [](const Event* a, const Event* b) { return a->year < b->year; });
  for (const Event* e : moves) {
    const int to = state_index(e->state);
    if (to < 0) continue;
    for (int i = std::max(e->year - start_, 0); i < slots_; ++i)
      state_[static_cast<std::size_t>(i)] = to;
  }
}

void Sim::set_events() {
  for (const Event& e : h_.events) {
    int kind = -1;
    double amount = pos(e.amount);
    if (e.kind == "expense")
      kind = kExpense;
    else if (e.kind == "inflow")
      kind = kInflow;
    else if (e.kind == "giving")
      kind = kGiving;
    else if (e.kind == "income")
      kind = kIncome, amount = e.amount;
    if (kind < 0) continue;
    const int first = e.year - start_;
    const int count = static_cast<int>(std::max<std::uint32_t>(e.years, 1));
    for (int i = std::max(first, 0); i < std::min(first + count, slots_); ++i)
      events_[static_cast<std::size_t>(kind)][static_cast<std::size_t>(i)] += amount;
  }
}

// Each person's birth time, benefit and distribution ages and retirement
// year, and how many share the marketplace premium.
void Sim::set_people() {
  pre65_ = 0;
  for (int k = 0; k < people_; ++k) {
    const auto s = static_cast<std::size_t>(k);
    const Person& p = h_.people[s];
    birth_time_[s] = p.birth_year + (p.birth_month - 0.5) / 12;
    fra_[s] = full_retirement_months(p.birth_year);
    sfra_[s] = full_retirement_months(p.birth_year - 2);
    rmd_age_[s] = rmd_start_age(p.birth_year);
    if (p.wages > 0 && p.retire_age > 0)
      retire_year_[s] = static_cast<int>(std::floor(birth_time_[s] + p.retire_age));
    if (start_ - birth_time_[s] < 65) ++pre65_;
  }
  pre65_ = std::max(pre65_, 1);
}

double Sim::medicare_people(const Deaths& deaths, int year) const {
  double count = 0;
  for (int k = 0; k < people_; ++k) {
    const auto s = static_cast<std::size_t>(k);
    if (year <= deaths[s]) count += clamp01(year - birth_time_[s] + 1 - 65);
  }
  return count;
}

St Sim::init() const {
  const Household& h = h_;
  St st;
  st.lots = lots_;
  st.lot_count = lot_count_;
  st.cash = h.cash;
  st.st_carry = h.st_carry;
  st.lt_carry = h.lt_carry;
  for (int k = 0; k < people_; ++k) {
    const auto s = static_cast<std::size_t>(k);
    const Person& p = h.people[s];
    st.pretax[s] = p.pretax;
    st.roth[s] = p.roth;
    st.basis[s] = std::min(p.basis, p.pretax);
    st.p457[s] = std::min(p.p457, p.pretax);
  }
  for (std::size_t j = 0; j < std::min(h.inherited.size(), kMaxInherited); ++j)
    st.inherited[j] = h.inherited[j].balance;
  for (std::size_t j = 0; j < std::min<std::size_t>(h.property.size(), 2); ++j) {
    st.prop_value[j] = h.property[j].value;
    st.prop_basis[j] = h.property[j].basis;
    st.prop_dep[j] = h.property[j].depreciation;
  }
  st.magi_before = {h.prior.magi2, h.prior.magi1};
  st.joint_before = {h.married, h.married};
  return st;
}

std::vector<Scenario> Sim::scenarios() const {
  std::vector<Scenario> out{Scenario{planned_, 1.0}};
  if (people_ < 2 || !h_.opts.widow) return out;
  out[0].weight = 0.5;
  for (int k = 0; k < 2; ++k)
    if (const auto early = widow_scen(k)) out.push_back(Scenario{*early, 0.25});
  double total = 0;
  for (const Scenario& s : out) total += s.weight;
  for (Scenario& s : out) s.weight /= total;
  return out;
}

std::optional<Deaths> Sim::widow_scen(int k) const {
  if (people_ < 2) return std::nullopt;
  const auto s = static_cast<std::size_t>(k);
  const std::int32_t early =
      static_cast<std::int32_t>(std::floor(h_.opts.widow_age)) + h_.people[s].birth_year;
  if (early < start_ || early >= planned_[s]) return std::nullopt;
  Deaths d = planned_;
  d[s] = early;
  return d;
}

Deaths Sim::deaths_for(Who who) const {
  if (who == Who::Both) return planned_;
  return widow_scen(who == Who::A ? 0 : 1).value_or(planned_);
}

double Sim::claim_time(int k, const Plan& plan) const {
  const auto s = static_cast<std::size_t>(k);
  const std::uint32_t own = h_.people[s].claim;
  const double months = std::clamp<std::uint32_t>(own != 0 ? own : plan.claim[s], 744, 840);
  return std::max(birth_time_[s] + months / 12, static_cast<double>(start_));
}

double Sim::heirs_keep(double amount, double deflator) const {
  if (!(amount > 0)) return 0;
  const Assume& a = h_.assume;
  if (!(a.heir_income > 0)) return amount * (1 - a.heir_rate);
  const Law& law = law_[0];
  const double inherited = amount / deflator;
  const double base = std::max(a.heir_income - law.std_ded[0], 0.0);
  const auto tax = [&](double x) { return bracket_tax(x, law.tops[0]); };
  const double kept =
      inherited - (10 * (tax(base + inherited / 10) - tax(base)) + inherited * a.heir_state);
  return deflator * std::max(kept, 0.0);
}

Outcome Sim::outcome(const St& st, int years) const {
  const double deflator = price_[static_cast<std::size_t>(std::min(years, slots_ - 1))];
  double taxable = 0;
  double gains_tax = 0;
  for (int i = 0; i < st.lot_count; ++i) {
    const SimLot& lot = st.lots[static_cast<std::size_t>(i)];
    taxable += pos(lot.value);
    if (lot.nostep) gains_tax += 0.15 * pos(lot.value - lot.basis);
  }
  double pretax = st.pretax[0] + st.pretax[1];
  double roth_inherited = 0;
  for (std::size_t j = 0; j < std::min(h_.inherited.size(), kMaxInherited); ++j)
    (h_.inherited[j].roth ? roth_inherited : pretax) += st.inherited[j];
  const double property = st.prop_value[0] + st.prop_value[1];
  Outcome out;
  out.value = (property + roth_inherited + heirs_keep(pretax, deflator) + st.cash + taxable -
               gains_tax + st.roth[0] + st.roth[1]) /
              deflator;
  out.score = out.value - kShortfallWeight * st.shortfall;
  out.fees = st.fees;
  out.shortfall = st.shortfall;
  out.first_short = st.first_short;
  out.end_pretax = (st.pretax[0] + st.pretax[1]) / deflator;
  out.end_roth = (st.roth[0] + st.roth[1]) / deflator;
  out.end_taxable = taxable / deflator;
  out.end_cash = st.cash / deflator;
  out.years = years;
  return out;
}

Outcome Sim::run(const Plan& plan, const Deaths& deaths, std::vector<YearOut>* rows,
                 std::vector<St>* states) const {
  St st = init();
  const int last_year = horizon(deaths);
  for (int i = 0; i < last_year; ++i) {
    if (states) states->push_back(st);
    if (rows) {
      YearOut row;
      step(i, st, plan, deaths, &row);
      rows->push_back(row);
    } else {
      step(i, st, plan, deaths, nullptr);
    }
  }
  return outcome(st, last_year);
}

int Sim::horizon(const Deaths& deaths) const {
  std::int32_t last = deaths[0];
  if (people_ == 2) last = std::max(last, deaths[1]);
  return std::min(years_, std::max(last - start_ + 1, 1));
}

std::pair<double, double> Sim::guard_check(int i, int code, const Probe& probe) const {
  constexpr double kNoLimit = INFINITY;
  const auto s = static_cast<std::size_t>(probe.joint ? 1 : 0);
  if (code >= kFirstIrmaaGuard && code <= kLastIrmaaGuard) {
    const double line =
        irmaa_law(i).irmaa_thr[s][static_cast<std::size_t>(code - kFirstIrmaaGuard)];
    return {probe.magi, code == kLastIrmaaGuard ? line - 1 : line};
  }
  if (code == kAcaGuard) return {probe.aca_magi, aca_cliff_line(law(i), probe.joint)};
  if (code >= kFirstStateGuard && code <= kLastStateGuard) {
    const int k = code - kFirstStateGuard;
    const ExclusionLimits& limits = exclusion_limits(state_[static_cast<std::size_t>(i)]);
    return {probe.agi, k < limits.count ? limits.line(probe.joint, k) : kNoLimit};
  }
  return {0, kNoLimit};
}

double Sim::guarded_draw(int i, const St& st, const Plan& plan, const Deaths& deaths, double draw,
                         int code, bool over, Trial* kept) const {
  YearIn base = year_in(plan, i);
  base.draw = draw;
  Trial last;
  const auto holds = [&](double d) {
    last.st = st;
    YearIn in = base;
    in.draw = d;
    last.probe = year(i, last.st, in, plan, deaths, nullptr);
    const auto [value, limit] = guard_check(i, code, last.probe);
    const bool inside = value <= limit;
    if (inside && kept) *kept = last;
    return inside;
  };
  if (over)
    ++steps_;
  else if (holds(draw))
    return draw;
  if (!holds(0)) {
    if (kept) *kept = last;
    return 0;
  }
  double low = 0, high = draw;
  for (int t = 0; t < 30 && high - low >= 1; ++t) {
    const double mid = (low + high) / 2;
    (holds(mid) ? low : high) = mid;
  }
  return low;
}

// The advisor ceiling's metric of a year.
double Sim::unwind_metric(const Probe& probe) const {
  switch (h_.advisor.cap) {
  case UnwindCeiling::Zero:
  case UnwindCeiling::Fifteen:
    return probe.taxable_income;
  case UnwindCeiling::Niit:
    return probe.agi;
  default:
    return probe.magi;
  }
}

std::optional<double> Sim::ceiling_line(int i, bool joint, double metric) const {
  const auto s = static_cast<std::size_t>(joint ? 1 : 0);
  const Law& year_law = law(i);
  switch (h_.advisor.cap) {
  case UnwindCeiling::Zero:
    return year_law.cg0[s];
  case UnwindCeiling::Fifteen:
    return year_law.cg15[s];
  case UnwindCeiling::Niit:
    return year_law.niit_thr[s];
  case UnwindCeiling::Irmaa: {
    // The next surcharge line at or above the metric; none above the top one.
    const auto& thr = irmaa_law(i).irmaa_thr[s];
    if (metric >= thr[4]) return std::nullopt;
    for (std::size_t k = 0; k < 4; ++k)
      if (thr[k] >= metric) return thr[k];
    return thr[4] - 1;
  }
  case UnwindCeiling::None:
    break;
  }
  return std::nullopt;
}

double Sim::capped_unwind(int i, const St& st, const YearIn& in, const Plan& plan,
                          const Deaths& deaths) const {
  const double price = price_[static_cast<std::size_t>(i)];
  double old_value = 0;
  for (int l = 0; l < st.lot_count; ++l)
    if (st.lots[static_cast<std::size_t>(l)].old)
      old_value += st.lots[static_cast<std::size_t>(l)].value;
  const double wanted = std::min(in.unwind, old_value / price);
  if (wanted <= 1.0) return 0;
  const auto metric_with = [&](double unwind) {
    St trial = st;
    YearIn t = in;
    t.unwind = unwind;
    return unwind_metric(year(i, trial, t, plan, deaths, nullptr));
  };
  St trial = st;
  YearIn none = in;
  none.unwind = 0;
  const Probe zero = year(i, trial, none, plan, deaths, nullptr);
  double metric_under = unwind_metric(zero);
  const std::optional<double> line = ceiling_line(i, zero.joint, metric_under);
  if (!line) return wanted;
  if (metric_under >= *line) return 0;
  double metric_over = metric_with(wanted);
  if (!(metric_over > *line)) return wanted;
  // Secant steps between the last amounts under and over the line.
  double lower = 0, upper = wanted;
  for (int trial_count = 0; trial_count < 8 && upper - lower >= 25; ++trial_count) {
    const double fraction =
        metric_over > metric_under
            ? std::clamp((*line - metric_under) / (metric_over - metric_under), 0.02, 0.98)
            : 0.5;
    const double next = lower + (upper - lower) * fraction;
    const double metric = metric_with(next);
    if (metric <= *line) {
      lower = next;
      metric_under = metric;
    } else {
      upper = next;
      metric_over = metric;
    }
  }
  return std::floor(lower);
}

Probe Sim::step(int i, St& st, const Plan& plan, const Deaths& deaths, YearOut* row) const {
  YearIn in = year_in(plan, i);
  const int code =
      i < static_cast<int>(plan.guard.size()) ? plan.guard[static_cast<std::size_t>(i)] : 0;
  const Advisor& adv = h_.advisor;

  if (!plan.nocap && adv.active && adv.cap != UnwindCeiling::None && in.unwind > 0) {
    if (code != kNoGuard)
      in.draw = guarded_draw(i, st, plan, deaths, in.draw, code, false, nullptr);
    in.unwind = capped_unwind(i, st, in, plan, deaths);
    return year(i, st, in, plan, deaths, row);
  }

  if (code != kNoGuard) {
    St trial = st;
    const Probe probe = year(i, trial, in, plan, deaths, nullptr);
    const auto [value, limit] = guard_check(i, code, probe);
    if (value <= limit) {
      if (row) return year(i, st, in, plan, deaths, row);
      st = trial;
      return probe;
    }
    // The search's trial at the draw it returns is that year, counted once more.
    Trial kept;
    in.draw = guarded_draw(i, st, plan, deaths, in.draw, code, true, &kept);
    if (!row) {
      ++steps_;
      st = kept.st;
      return kept.probe;
    }
  }
  return year(i, st, in, plan, deaths, row);
}

void to_json(json::Json& j, const YearOut& r) {
  j = json::Json{
      {"year", r.year},
      {"t", r.t},
      {"age", r.age},
      {"alive", r.alive},
      {"joint", r.joint},
      {"state", r.state},
      {"idx", r.idx},
      {"pretax", r.pretax},
      {"roth", r.roth},
      {"taxable", r.taxable},
      {"cash", r.cash},
      {"wages", r.wages},
      {"pension", r.pension},
      {"ss", r.ss},
      {"ss_each", r.ss_each},
      {"interest", r.interest},
      {"dividends", r.dividends},
      {"muni", r.muni},
      {"other_income", r.other_income},
      {"inflow", r.inflow},
      {"rmd", r.rmd},
      {"qcd", r.qcd},
      {"withdraw", r.withdraw},
      {"convert", r.convert},
      {"conv_each", r.conv_each},
      {"sold", r.sold},
      {"gains", r.gains},
      {"harvest", r.harvest},
      {"roth_out", r.roth_out},
      {"cash_out", r.cash_out},
      {"spending", r.spending},
      {"giving", r.giving},
      {"expense", r.expense},
      {"fed", r.fed},
      {"niit", r.niit},
      {"state_tax", r.state_tax},
      {"local_tax", r.local_tax},
      {"fica", r.fica},
      {"medicare", r.medicare},
      {"irmaa", r.irmaa},
      {"irmaa_tier", r.irmaa_tier},
      {"irmaa_line", r.irmaa_line},
      {"aca_premium", r.aca_premium},
      {"aca_credit", r.aca_credit},
      {"employer_health", r.employer_health},
      {"agi", r.agi},
      {"magi", r.magi},
      {"ti", r.ti},
      {"aca_magi", r.aca_magi},
      {"rate", r.rate},
      {"state_rate", r.state_rate},
      {"shortfall", r.shortfall},
      {"saved", r.saved},
      {"end_pretax", r.end_pretax},
      {"end_roth", r.end_roth},
      {"end_taxable", r.end_taxable},
      {"end_cash", r.end_cash},
      {"inherited", r.inherited},
      {"inherited_req", r.inherited_req},
      {"inherited_left", r.inherited_left},
      {"inherited_each", r.inherited_each},
      {"inherited_req_each", r.inherited_req_each},
      {"unwound", r.unwound},
      {"unwind_gains", r.unwind_gains},
      {"fees", r.fees},
      {"deferrals", r.deferrals},
      {"rent", r.rent},
      {"prop_gain", r.prop_gain},
      {"sec1250", r.sec1250},
      {"prop_value", r.prop_value},
      {"supplement", r.supplement},
      {"old_left", r.old_left},
      {"pension_gov", r.pension_gov},
  };
}

} // namespace kestrova
