// The simulator: setup from the household, one simulated year, the year step
// with its guards and unwind cap, whole runs and their outcome.

#include "sim.h"
#include "rounding.h"

#include <algorithm>
#include <cmath>

namespace kestrova {
namespace {

double clamp01(double x) { return std::clamp(x, 0.0, 1.0); }

// max(x, 0) that takes a value that is not a number as 0.
double pos(double x) { return x > 0 ? x : 0; }

// Full retirement age in months by year of birth.
int full_retirement_months(int birth_year) {
  if (birth_year <= 1954) return 792;
  if (birth_year >= 1960) return 804;
  return 792 + 2 * (birth_year - 1954);
}

// Own-benefit factor for claiming at `months` with full retirement age `fra`.
double own_factor(double months, double fra) {
  if (months >= fra) return 1 + (months - fra) * (2.0 / 3.0) / 100;
  const double early = fra - months;
  if (early <= 36) return 1 - 5 * early / 900;
  return 0.8 - 5 * (early - 36) / 1200;
}

// Spousal-benefit factor for a spousal start at `months`.
double spousal_factor(double months, double fra) {
  if (months >= fra) return 1;
  const double early = fra - months;
  if (early <= 36) return 1 - 25 * early / 3600;
  return 0.75 - 5 * (early - 36) / 1200;
}

// Marketplace benchmark age curve (the federal default), by whole age.
double aca_age_factor(int age) {
  static constexpr double kCurve[] = {1.278, 1.302, 1.325, 1.357, 1.397, 1.444, 1.5,  1.563, 1.635,
                                      1.706, 1.786, 1.865, 1.952, 2.04,  2.135, 2.23, 2.333, 2.437,
                                      2.548, 2.603, 2.714, 2.81,  2.873, 2.952, 3.0}; // 40..64
  if (age <= 21) return 1.0;
  if (age < 40) return 1 + (age - 21) * 0.014631578947368423;
  // A person born late in the year can still need a pre-Medicare month at a
  // whole age of 65; the curve's last figure serves.
  return kCurve[std::min(age, 64) - 40];
}

// 1 − basis ÷ value clamped to −1..1; 0 for a lot without value.
double gain_fraction(const SimLot& lot) {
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

bool is_federal_system(const std::string& system) {
  return system == "fers" || system == "csrs" || system == "military";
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

  // Rate series, then the price and health indices.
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

  // Law rows, carried from the base year to the start year by the assumptions.
  const double carry = std::max(start_ - kBaseYear, 0);
  const double price_carry = std::pow(1 + h.assume.inflation, carry);
  const double health_carry = std::pow(1 + h.assume.health_infl, carry);
  for (int i = 0; i < slots_; ++i) {
    const auto s = static_cast<std::size_t>(i);
    law_[s] = law_row(start_ + i, price_[s] * price_carry, health_[s] * health_carry);
  }

  // State per slot, then the moves in year order.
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

  // Event sums.
  for (const Event& e : h.events) {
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

  for (const Lot& lot : split_lots(h)) {
    if (lot_count_ == kMaxLots) break;
    lots_[static_cast<std::size_t>(lot_count_++)] =
        SimLot{lot.value, lot.basis, lot.er, lot.short_term, lot.old, lot.nostep};
  }

  pre65_ = 0;
  for (int k = 0; k < people_; ++k) {
    const auto s = static_cast<std::size_t>(k);
    const Person& p = h.people[s];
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

double Sim::event_sum(int kind, int slot) const {
  return events_[static_cast<std::size_t>(kind)][static_cast<std::size_t>(slot)];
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
  for (std::size_t j = 0; j < std::min<std::size_t>(h.inherited.size(), 3); ++j)
    st.inherited[j] = h.inherited[j].balance;
  for (std::size_t j = 0; j < std::min<std::size_t>(h.property.size(), 2); ++j) {
    st.prop_value[j] = h.property[j].value;
    st.prop_basis[j] = h.property[j].basis;
    st.prop_dep[j] = h.property[j].depreciation;
  }
  st.magi[0] = h.prior.magi2;
  st.magi[1] = h.prior.magi1;
  st.joint.fill(h.married);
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
  for (std::size_t j = 0; j < std::min<std::size_t>(h_.inherited.size(), 3); ++j)
    (h_.inherited[j].roth ? roth_inherited : pretax) += st.inherited[j];
  const double property = st.prop_value[0] + st.prop_value[1];
  Outcome out;
  out.value = (property + roth_inherited + heirs_keep(pretax, deflator) + st.cash + taxable -
               gains_tax + st.roth[0] + st.roth[1]) /
              deflator;
  out.score = out.value - 3.0 * st.shortfall;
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

Probe Sim::year(int i, St& st, const YearIn& in, const Plan& plan, const Deaths& deaths,
                YearOut* row) const {
  ++steps_;
  const Household& h = h_;
  const auto slot = static_cast<std::size_t>(i);
  const int y = start_ + i;
  const Law& law = law_[slot];
  const double P = price_[slot];
  const double Hf = law.hidx;
  const int state = state_[slot];
  const Info& state_info = kStates[static_cast<std::size_t>(state)];
  const int n = people_;

  std::array<bool, 2> alive{};
  std::array<double, 2> a{};       // age at the start of the year
  std::array<std::int32_t, 2> A{}; // whole age
  for (int k = 0; k < n; ++k) {
    const auto s = static_cast<std::size_t>(k);
    alive[s] = y <= deaths[s];
    a[s] = y - birth_time_[s];
    A[s] = y - h.people[s].birth_year;
  }
  const bool joint = h.married && n == 2 && alive[0] && alive[1];
  const int status = joint ? 1 : 0;
  const bool anyone_alive = alive[0] || alive[1];

  if (row) {
    row->year = y;
    row->t = i;
    row->age = A;
    row->alive = alive;
    row->joint = joint;
    row->state = state_info.code;
    row->state_index = state;
    row->idx = P;
    row->pretax = st.pretax[0] + st.pretax[1];
    row->roth = st.roth[0] + st.roth[1];
    row->cash = st.cash;
    row->taxable = st.lots_value();
  }

  // 1. Wages and payroll.
  std::array<double, 2> W{}, pre_def{}, roth_def{}, hsa{};
  double payroll = 0, take_home = 0;
  for (int k = 0; k < n; ++k) {
    const auto s = static_cast<std::size_t>(k);
    const Person& p = h.people[s];
    if (!alive[s] || !(p.wages > 0) || !(p.retire_age > a[s])) continue;
    const double f = 1 - clamp01(a[s] + 1 - p.retire_age);
    W[s] = p.wages * P * f;
    const double D = std::min(W[s], (p.k401 + p.k457) * P * f);
    pre_def[s] = D;
    if (y >= 2026 && A[s] >= 50 && p.wages * P > law.roth_catchup_wages)
      pre_def[s] = std::min(D, std::min(p.k401 * P * f, law.deferral_base) +
                                   std::min(p.k457 * P * f, law.deferral_base));
    roth_def[s] = D - pre_def[s];
    hsa[s] = std::min(p.hsa * P * f, W[s] - D);
    payroll += 0.0145 * (W[s] - hsa[s]) + 0.062 * std::min(W[s] - hsa[s], law.wage_base);
    take_home += W[s] - D - hsa[s];
  }

  // 2. Social Security.
  std::array<double, 2> ss{};
  for (int k = 0; k < n; ++k) {
    const auto s = static_cast<std::size_t>(k);
    if (!alive[s]) continue;
    const Person& p = h.people[s];
    const double b = birth_time_[s];
    const double fra = fra_[s];
    const double my_claim = claim_time(k, plan);
    double own = 0;
    if (p.ss_now > 0) {
      own = p.ss_now * 12 * P;
    } else {
      double m = std::clamp(round_half_away((my_claim - b) * 12), 744.0, 840.0);
      if (b + fra / 12 <= y && st.withheld[s] > 0)
        m = round_half_away(std::min(m + st.withheld[s], fra));
      own = clamp01(y + 1 - my_claim) * P * p.pia * own_factor(m, fra) * 12;
    }
    double spousal = 0;
    const int j = 1 - k;
    const auto sj = static_cast<std::size_t>(j);
    if (h.married && n == 2) {
      const Person& other = h.people[sj];
      if (!(p.ss_now > 0) && alive[sj]) {
        const double excess = 0.5 * other.pia - p.pia;
        if (excess > 0) {
          const double other_claim = other.ss_now > 0 ? -INFINITY : claim_time(j, plan);
          const double begins = std::max(my_claim, other_claim);
          const double months = std::max(round_half_away((begins - b) * 12), 744.0);
          spousal = clamp01(y + 1 - begins) * P * excess * 12 * spousal_factor(months, fra);
        }
      }
      const std::int32_t d = deaths[sj];
      if (d < y && d >= start_ - 1) {
        const double bj = birth_time_[sj];
        const double fra_j = fra_[sj];
        const double their_claim = claim_time(j, plan);
        double base = 0;
        if (other.ss_now > 0) {
          base = other.ss_now;
        } else if (their_claim <= d + 1) {
          const double mj = std::clamp(round_half_away((their_claim - bj) * 12), 744.0, 840.0);
          base = other.pia * own_factor(mj, fra_j);
          if (mj < fra_j) base = std::max(base, 0.825 * other.pia);
        } else {
          const double md = round_half_away((d + 1 - bj) * 12);
          base = md <= fra_j ? other.pia
                             : other.pia * (1 + (std::min(md, 840.0) - fra_j) * (2.0 / 3.0) / 100);
        }
        const double begins = std::max(static_cast<double>(d + 1), b + 60);
        const double months = round_half_away((begins - b) * 12);
        const double sfra = sfra_[s];
        const double factor =
            months < sfra ? 1 - 0.285 * (sfra - std::max(months, 720.0)) / (sfra - 720) : 1;
        own = std::max(own, clamp01(y + 1 - begins) * P * base * 12 * factor);
      }
    }
    const double total = own + spousal;
    double withheld = 0;
    if (W[s] > 0 && total > 0) {
      const double fra_time = b + fra / 12;
      if (y + 1 <= fra_time)
        withheld = std::max(0.0, (W[s] - law.et_low) * 0.5);
      else if (fra_time > y)
        withheld = std::max(0.0, (W[s] * clamp01(fra_time - y) - law.et_high) / 3);
      withheld = std::min(withheld, total);
      st.withheld[s] += withheld / (total / 12);
    }
    ss[s] = total - withheld;
  }

  // 3. Pensions.
  std::array<double, 2> pension{}, pension_taxable{}, federal_pen{}, instate_pen{}, bailey_pen{};
  double supplements = 0, pension_gov = 0;
  for (const Pension& pen : h.pensions) {
    const auto owner = static_cast<std::size_t>(std::min<int>(static_cast<int>(pen.owner), n - 1));
    const double start_time = birth_time_[owner] + pen.start_age;
    const double g = clamp01(y + 1 - start_time);
    if (g == 0) continue;
    const double since = y - start_time; // whole years of raises, from the first full year
    const double raises = since > 0 ? static_cast<double>(static_cast<std::int64_t>(since)) : 0;
    const double amount = pen.amount * std::pow(1 + pen.cola, raises) * g;
    int to = -1;
    double received = 0;
    if (alive[owner]) {
      to = static_cast<int>(owner);
      received = amount;
      if (pen.supplement > 0) {
        const double before62 = std::max(g - clamp01(a[owner] + 1 - 62), 0.0);
        const double sup =
            std::max(0.0, before62 * pen.supplement - 0.5 * std::max(0.0, W[owner] - law.et_low));
        received += sup;
        supplements += sup;
      }
    } else if (n == 2 && alive[1 - owner] && h.married && pen.survivor > 0) {
      to = static_cast<int>(1 - owner);
      received = amount * pen.survivor;
    }
    if (to < 0) continue;
    const auto r = static_cast<std::size_t>(to);
    pension[r] += received;
    const double taxable = received * pen.taxable;
    pension_taxable[r] += taxable;
    if (taxable > 0 && pen.is_public) {
      if (is_federal_system(pen.system))
        federal_pen[r] += taxable;
      else if (pen.source.empty() || pen.source == state_info.code)
        instate_pen[r] += taxable;
      if (pen.bailey) bailey_pen[r] += taxable;
      pension_gov += taxable;
    }
  }

  // 4. Properties.
  double net_rent = 0, prop_cash = 0, prop_gain = 0, sec1250 = 0;
  if (anyone_alive) {
    for (std::size_t j = 0; j < std::min<std::size_t>(h.property.size(), 2); ++j) {
      if (!(st.prop_value[j] > 0)) continue;
      const Property& prop = h.property[j];
      const double dep = std::min(prop.dep_year, pos(st.prop_basis[j]));
      st.prop_basis[j] -= dep;
      st.prop_dep[j] += dep;
      const double rent = prop.rent * P;
      net_rent += rent - dep;
      prop_cash += rent;
      if (prop.sell_year == y) {
        const double proceeds = st.prop_value[j] * (1 - prop.sale_cost);
        const double gain = proceeds - st.prop_basis[j];
        if (gain <= 0) {
          net_rent += gain;
        } else {
          prop_gain += gain;
          sec1250 += std::min(st.prop_dep[j], gain);
        }
        st.prop_value[j] = st.prop_basis[j] = st.prop_dep[j] = 0;
        prop_cash += proceeds;
      }
    }
  }

  // 5. Portfolio income on the lots as they stand.
  double yield = 0;
  for (int l = 0; l < st.lot_count; ++l) yield += pos(st.lots[static_cast<std::size_t>(l)].value);
  yield *= h.assume.yield;
  const double muni = std::min(h.muni * P, yield);
  const double dividends = yield - muni;
  const double qualified = dividends * h.assume.qualified;
  const double interest = pos(st.cash) * cash_rate_[slot];

  // 6. Required minimum distributions.
  std::array<double, 2> rmd{};
  for (int k = 0; k < n; ++k) {
    const auto s = static_cast<std::size_t>(k);
    if (alive[s] && A[s] >= rmd_age_[s] && st.pretax[s] > 0)
      rmd[s] = st.pretax[s] / rmd_divisor(A[s]);
  }

  // 7. Inherited IRAs.
  const std::size_t accounts = std::min<std::size_t>(h.inherited.size(), 3);
  std::array<double, 3> inh_req{}, inh_dist{}, inh_left{};
  std::array<int, 3> heir{};
  for (std::size_t j = 0; j < accounts; ++j) {
    const Inherited& acct = h.inherited[j];
    heir[j] = std::min<int>(static_cast<int>(acct.owner), n - 1);
    const double balance = st.inherited[j];
    if (!(balance > 0)) continue;
    const int since = y - acct.death_year;
    if (since > 9) {
      inh_req[j] = balance;
    } else if (acct.after_rbd && y >= 2025 && since >= 1 && !acct.roth) {
      const double L =
          single_life(acct.death_year + 1 - h.people[static_cast<std::size_t>(heir[j])].birth_year);
      inh_req[j] = std::min(balance, balance / std::max(L - (since - 1), 1.0));
    }
  }
  {
    std::array<double, 3> room{};
    for (std::size_t j = 0; j < accounts; ++j) room[j] = pos(st.inherited[j] - inh_req[j]);
    const double target = pos(in.inh) * P - sum(inh_req);
    const double extra = std::min(pos(target), sum(room));
    const std::array<double, 3> share = shared(extra, room);
    for (std::size_t j = 0; j < accounts; ++j) {
      inh_dist[j] = inh_req[j] + share[j];
      inh_left[j] = pos(st.inherited[j] - inh_dist[j]);
    }
  }

  // 8. Unwinding advisor-held lots.
  double unwound = 0, unwind_st = 0, unwind_lt = 0;
  if (h.advisor.active && in.unwind * P > 0) {
    std::array<int, kMaxLots> order{};
    std::array<double, kMaxLots> key{};
    int count = 0;
    for (int l = 0; l < st.lot_count; ++l) {
      const SimLot& lot = st.lots[static_cast<std::size_t>(l)];
      if (!lot.old || !(lot.value > 0)) continue;
      const double gf = gain_fraction(lot);
      double k = 0;
      if (gf <= 0) {
        k = 1'000'000'000 - gf;
      } else {
        const double er = lot.er > 0 ? lot.er : h.advisor.er_old;
        k = std::max(er - h.advisor.er_new, 0.0) / std::max(gf, 0.005);
      }
      if (lot.short_term) k *= 0.01;
      // Insert keeping descending keys, equal keys in lot order.
      int at = count;
      while (at > 0 && key[static_cast<std::size_t>(at - 1)] < k) {
        order[static_cast<std::size_t>(at)] = order[static_cast<std::size_t>(at - 1)];
        key[static_cast<std::size_t>(at)] = key[static_cast<std::size_t>(at - 1)];
        --at;
      }
      order[static_cast<std::size_t>(at)] = l;
      key[static_cast<std::size_t>(at)] = k;
      ++count;
    }
    double remaining = in.unwind * P;
    for (int o = 0; o < count && remaining > 0; ++o) {
      SimLot& lot = st.lots[static_cast<std::size_t>(order[static_cast<std::size_t>(o)])];
      const double gf = gain_fraction(lot);
      const double sale = std::min(remaining, lot.value);
      lot.basis -= lot.basis * (sale / lot.value);
      lot.value -= sale;
      remaining -= sale;
      unwound += sale;
      (lot.short_term ? unwind_st : unwind_lt) += sale * gf;
    }
    invest(st, unwound);
  }

  // 9. Giving and charitable distributions.
  const double giving = (h.giving + events_[kGiving][slot]) * P;
  std::array<double, 2> qcd{};
  double cash_charity = giving;
  if (giving > 0 && h.opts.qcd) {
    const int first = n == 2 && a[1] > a[0] ? 1 : 0;
    double left = giving;
    for (int o = 0; o < n; ++o) {
      const auto s = static_cast<std::size_t>(o == 0 ? first : 1 - first);
      if (!alive[s] || !(a[s] + 1 >= 70.5)) continue;
      qcd[s] = pos(std::min({left, law.qcd, st.pretax[s]}));
      left -= qcd[s];
    }
    cash_charity = left;
  }

  // 10. Planned pre-tax distributions.
  std::array<double, 2> required{}, planned{}, spendable_each{};
  {
    std::array<double, 2> room{};
    for (int k = 0; k < n; ++k) {
      const auto s = static_cast<std::size_t>(k);
      required[s] = std::min(std::max(rmd[s], qcd[s]), pos(st.pretax[s]));
      room[s] = pos(st.pretax[s] - required[s]);
    }
    const double target = pos(in.draw) * P - sum(required);
    const std::array<double, 2> share =
        target > 0 ? shared(std::min(target, sum(room)), room) : std::array<double, 2>{};
    for (int k = 0; k < n; ++k) {
      const auto s = static_cast<std::size_t>(k);
      planned[s] = required[s] + share[s];
      spendable_each[s] = planned[s] - qcd[s];
    }
  }
  const double spendable = sum(spendable_each);
  const double req_money = std::min(pos(rmd[0] - qcd[0]) + pos(rmd[1] - qcd[1]), spendable);

  // 11. Penalty flags and basis ratios.
  std::array<bool, 2> flagged{};
  std::array<double, 2> basis_ratio{};
  for (int k = 0; k < n; ++k) {
    const auto s = static_cast<std::size_t>(k);
    const Person& p = h.people[s];
    const bool separated =
        p.wages > 0 && p.retire_age >= (p.public_safety ? 50 : 55) && a[s] >= p.retire_age - 1;
    flagged[s] = alive[s] && a[s] + 0.5 < 59.5 && !separated;
    basis_ratio[s] = st.pretax[s] > 0 ? clamp01(st.basis[s] / st.pretax[s]) : 0;
  }

  // 12. Medicare and coverage before 65.
  const auto& thresholds = law.irmaa_thr;
  int tier = irmaa_tier(st.magi[slot], thresholds[st.joint[slot] ? 1 : 0]);
  if (h.opts.ssa44) {
    bool event = false;
    for (int k = 0; k < n; ++k) {
      const auto s = static_cast<std::size_t>(k);
      if (retire_year_[s] >= 0 && (retire_year_[s] + 1 == y || retire_year_[s] + 2 == y))
        event = true;
      if (n == 2 && deaths[s] >= start_ && (deaths[s] == y - 1 || deaths[s] == y - 2)) event = true;
    }
    if (event)
      tier = std::min(tier, irmaa_tier(st.magi[slot + 1], thresholds[st.joint[slot + 1] ? 1 : 0]));
  }
  const auto tier_index = static_cast<std::size_t>(tier);
  double medicare = 0, surcharges = 0, medicare_years = 0, employer = 0;
  std::array<double, 12> aca_bucket{};
  bool any_aca_month = false;
  for (int k = 0; k < n; ++k) {
    const auto s = static_cast<std::size_t>(k);
    if (!alive[s]) continue;
    const double q = clamp01(a[s] + 1 - 65);
    const double months = 12 * q;
    medicare_years += q;
    surcharges += (law.irmaa_b[tier_index] + law.irmaa_d[tier_index]) * months;
    medicare += (law.part_b + Hf * (h.health.medigap_month + h.health.part_d_month)) * months;
    const Person& p = h.people[s];
    for (int m = 0; m < 12; ++m) {
      const double age = a[s] + (m + 0.5) / 12;
      const bool working = p.wages > 0 && age < p.retire_age;
      if (age >= 65 || working) continue;
      if (h.health.pre65 == "employer") {
        employer += Hf * h.health.employer_month / pre65_;
      } else {
        aca_bucket[static_cast<std::size_t>(m)] += h.health.aca_month > 0
                                                       ? Hf * h.health.aca_month / pre65_
                                                       : Hf * 625 * aca_age_factor(A[s]) / 1.278;
        any_aca_month = true;
      }
    }
  }
  const double aca_premium = sum(aca_bucket);

  // 13. The year's cash needs.
  const double spending = h.spend_month * 12 * P;
  const double expense = events_[kExpense][slot] * P;
  const double inflow = events_[kInflow][slot] * P;
  const double income_events = events_[kIncome][slot] * P;
  const double outflows =
      spending + expense + cash_charity + medicare + surcharges + payroll + employer;
  const double inflows = take_home + sum(pension) + sum(ss) + interest + yield + inflow +
                         income_events + sum(inh_dist) + prop_cash;
  const double base_need = outflows - inflows;

  // 14. Lot order for spending: ascending gain fraction, advisor lots 3 points earlier.
  std::array<int, kMaxLots> lot_order{};
  {
    std::array<double, kMaxLots> key{};
    for (int l = 0; l < st.lot_count; ++l) {
      const SimLot& lot = st.lots[static_cast<std::size_t>(l)];
      const double k = gain_fraction(lot) - (lot.old ? 0.03 : 0);
      int at = l;
      while (at > 0 && key[static_cast<std::size_t>(at - 1)] > k) {
        lot_order[static_cast<std::size_t>(at)] = lot_order[static_cast<std::size_t>(at - 1)];
        key[static_cast<std::size_t>(at)] = key[static_cast<std::size_t>(at - 1)];
        --at;
      }
      lot_order[static_cast<std::size_t>(at)] = l;
      key[static_cast<std::size_t>(at)] = k;
    }
  }

  // 15. Funding with taxes, by passes.
  const bool state_cliff = exclusion_limits(state).count > 0;
  double g = any_aca_month || state_cliff ? 0 : pos(st.tax_guess);
  double harvest = 0;
  bool harvest_done = false;
  double prior_state = 0;

  // What the final pass leaves.
  std::array<double, kMaxLots> sale{};
  std::array<double, 2> extra{}, conv{}, spent_each{}, taxable_pre{}, taxable_conv{};
  std::array<double, 3> inh_extra{};
  double from_req = 0, from_cash = 0, from_planned = 0, from_roth = 0, shortfall = 0, surplus = 0;
  double sale_st = 0, sale_lt = 0, conversion = 0, penalty = 0, total = 0, credit = 0;
  FedOut fo;
  StateOut so;

  // What every pass reads unchanged: the lots' gain fractions, the balances
  // left for extra withdrawals, and the return figures that do not depend on
  // the funding.
  std::array<double, kMaxLots> gain{};
  for (int l = 0; l < st.lot_count; ++l)
    gain[static_cast<std::size_t>(l)] = gain_fraction(st.lots[static_cast<std::size_t>(l)]);
  std::array<double, 2> pre_left{};
  for (int k = 0; k < n; ++k)
    pre_left[static_cast<std::size_t>(k)] =
        pos(st.pretax[static_cast<std::size_t>(k)] - planned[static_cast<std::size_t>(k)]);
  const double pre_left_total = sum(pre_left);
  const double inh_left_total = sum(inh_left);
  const std::array<double, 2> roth_bal{pos(st.roth[0]), pos(st.roth[1])};
  const double roth_total = sum(roth_bal);

  FedIn fi;
  fi.wages = W[0] + W[1] - pre_def[0] - pre_def[1] - hsa[0] - hsa[1];
  fi.taxable_interest = interest;
  fi.exempt_interest = muni;
  fi.ordinary_dividends = dividends;
  fi.qualified_dividends = qualified;
  fi.pensions = sum(pension);
  fi.pensions_taxable = sum(pension_taxable);
  fi.social_security = sum(ss);
  fi.sec1250_gain = sec1250;
  fi.other_nii = net_rent;
  fi.st_carry = st.st_carry;
  fi.lt_carry = st.lt_carry;
  fi.other_income = net_rent + income_events;
  fi.mortgage = h.opts.mortgage * P;
  fi.charity = cash_charity;
  fi.medical = h.opts.medical * P;
  fi.seniors = static_cast<std::uint32_t>((alive[0] && A[0] > 64) + (alive[1] && A[1] > 64));
  fi.joint = joint;

  StateIn si;
  si.federal_pension = federal_pen;
  si.instate_pension = instate_pen;
  si.bailey_pension = bailey_pen;
  si.age = A;
  si.alive = alive;
  si.joint = joint;
  si.pension = pension_taxable;
  si.price = law.idx;

  int passes = 0;
  for (int r = 0;; ++r) {
    passes = r + 1;
    // 15.2 Funding.
    sale.fill(0);
    extra = {};
    inh_extra = {};
    from_req = from_cash = from_planned = from_roth = shortfall = surplus = 0;
    double left = base_need + g;
    if (left > 0) {
      const auto take = [&](double available) {
        const double t = std::min(left, pos(available));
        left -= t;
        return t;
      };
      const auto sell_lots = [&](bool low_gain) {
        for (int o = 0; o < st.lot_count && left > 0; ++o) {
          const auto l = static_cast<std::size_t>(lot_order[static_cast<std::size_t>(o)]);
          if ((gain[l] <= plan.keep) == low_gain) sale[l] = take(st.lots[l].value);
        }
      };
      from_req = take(req_money);
      from_cash = take(st.cash);
      sell_lots(true);
      from_planned = take(spendable - req_money);
      sell_lots(false);
      extra = shared(take(pre_left_total), pre_left);
      inh_extra = shared(take(inh_left_total), inh_left);
      from_roth = take(roth_total);
      shortfall = left;
    } else {
      surplus = -left;
    }

    // 15.3 Gains of the sales.
    sale_st = sale_lt = 0;
    for (int l = 0; l < st.lot_count; ++l) {
      const auto i_l = static_cast<std::size_t>(l);
      (st.lots[i_l].short_term ? sale_st : sale_lt) += sale[i_l] * gain[i_l];
    }

    // 15.5 to 15.7 Conversion, taxable distributions, penalty.
    const double spent = from_req + from_planned;
    conversion = pos(spendable - spent - (req_money - from_req));
    conv = shared(conversion, spendable_each);
    spent_each = shared(spent, spendable_each);
    penalty = 0;
    double ira_gross = 0, ira_taxable = 0;
    for (int k = 0; k < n; ++k) {
      const auto s = static_cast<std::size_t>(k);
      const double keep_ratio = 1 - basis_ratio[s];
      taxable_pre[s] = keep_ratio * (planned[s] - qcd[s] + extra[s]);
      taxable_conv[s] = keep_ratio * conv[s];
      if (flagged[s]) penalty += 0.10 * keep_ratio * pos(spent_each[s] + extra[s] - st.p457[s]);
      ira_gross += planned[s] + extra[s];
      ira_taxable += taxable_pre[s];
    }
    std::array<double, 2> inh_taxable_each{};
    for (std::size_t j = 0; j < accounts; ++j) {
      const double dist = inh_dist[j] + inh_extra[j];
      ira_gross += dist;
      if (!h.inherited[j].roth) inh_taxable_each[static_cast<std::size_t>(heir[j])] += dist;
    }
    ira_taxable += sum(inh_taxable_each);

    // 15.8 Federal return.
    fi.ira = ira_gross;
    fi.ira_taxable = ira_taxable;
    fi.st_gain = unwind_st + sale_st;
    fi.lt_gain = prop_gain + unwind_lt + harvest + sale_lt;
    fi.salt = h.opts.property_tax * P + prior_state;
    fi.additional_tax = penalty;
    federal_return(fi, law, fo);

    // 15.9 State tax.
    for (int k = 0; k < n; ++k) {
      const auto s = static_cast<std::size_t>(k);
      si.ira[s] = taxable_pre[s] + inh_taxable_each[s];
      si.conversion[s] = taxable_conv[s];
    }
    si.agi = fo.l11;
    si.federal_taxable = fo.l15;
    si.federal_tax = fo.l24;
    si.federal_std = fo.std_ded;
    si.taxable_interest = fo.l2b;
    si.dividends = fo.l3b;
    si.capital_gain = fo.l7;
    si.st_gain = pos(fo.sd.st);
    si.lt_gain = pos(fo.sd.lt);
    si.social_security = fo.l6a;
    si.taxable_ss = fo.l6b;
    so = state_tax(state, si, h.state_override);
    prior_state = so.tax + so.local;

    // 15.10 Marketplace credit.
    credit = 0;
    if (aca_premium > 0) {
      const double line = law.fpl[alive[0] && alive[1] ? 1 : 0];
      if (const auto share = aca_applicable_share(fo.aca_magi / line)) {
        const double contribution = fo.aca_magi * *share / 12;
        for (double bucket : aca_bucket) credit += pos(bucket - contribution);
      }
    }

    // 15.11 Settling.
    total = fo.l24 + so.tax + so.local + (aca_premium - credit);
    if (std::fabs(total - g) < 0.5 || r == 47) {
      // 15.12 One harvest into the 0% band, then the passes start again.
      if (plan.harvest && !harvest_done) {
        harvest_done = true;
        const double room = law.cg0[static_cast<std::size_t>(status)] - fo.l15;
        if (room > 100) {
          double gains = 0;
          for (int l = 0; l < st.lot_count; ++l) {
            const SimLot& lot = st.lots[static_cast<std::size_t>(l)];
            const double gf = gain_fraction(lot);
            if (!lot.short_term && lot.value > 0 && gf > 0 && gf <= plan.keep)
              gains += lot.value - lot.basis;
          }
          harvest = std::min(room, gains);
          if (harvest > 0) {
            r = -1;
            continue;
          }
        }
      }
      break;
    }
    g = r >= 25 ? std::max(g, total) : total;
  }

  // 16. Changes to St.
  const double kept = surplus + (req_money - from_req);
  for (int k = 0; k < n; ++k) {
    const auto s = static_cast<std::size_t>(k);
    st.p457[s] = pos(st.p457[s] - spent_each[s] - extra[s]);
    const double out = planned[s] + extra[s];
    st.pretax[s] = pos(st.pretax[s] - out);
    st.basis[s] = pos(st.basis[s] - basis_ratio[s] * (out - qcd[s]));
    st.roth[s] += conv[s];
  }
  {
    // Roth money used comes from the start-of-year balances in proportion.
    const std::array<double, 2> used = shared(from_roth, roth_bal);
    st.roth[0] -= used[0];
    st.roth[1] -= used[1];
  }
  double sold = 0;
  for (int l = 0; l < st.lot_count; ++l) {
    SimLot& lot = st.lots[static_cast<std::size_t>(l)];
    const double s = sale[static_cast<std::size_t>(l)];
    if (!(s > 0)) continue;
    lot.basis -= lot.basis * std::min(s / lot.value, 1.0); // the value before the sale
    lot.value -= s;
    sold += s;
  }
  if (harvest > 0) {
    double left = harvest;
    for (int o = st.lot_count - 1; o >= 0 && left > 0; --o) {
      SimLot& lot = st.lots[static_cast<std::size_t>(lot_order[static_cast<std::size_t>(o)])];
      const double gf = gain_fraction(lot);
      if (lot.short_term || !(lot.value > 0) || !(gf > 0) || gf > plan.keep) continue;
      const double raise = std::min(left, lot.value - lot.basis);
      lot.basis += raise;
      left -= raise;
    }
  }
  st.cash = (g - total) + (st.cash - from_cash);
  const double floor = 0.5 * spending;
  const double to_cash = std::min(kept, pos(floor - st.cash));
  st.cash += to_cash;
  invest(st, kept - to_cash);
  if (st.cash < 0) {
    shortfall += -st.cash;
    st.cash = 0;
  }
  if (shortfall > 1) {
    st.shortfall += shortfall / P;
    if (st.first_short == 0) st.first_short = y;
  }
  st.st_carry = fo.sd.st_out;
  st.lt_carry = fo.sd.lt_out;
  st.magi[slot + 2] = fo.magi;
  st.joint[slot + 2] = joint;
  st.tax_guess = total * (1 + inflation_[slot]);
  for (std::size_t j = 0; j < accounts; ++j)
    st.inherited[j] = pos(st.inherited[j] - inh_dist[j] - inh_extra[j]);
  for (int k = 0; k < n; ++k) {
    const auto s = static_cast<std::size_t>(k);
    st.pretax[s] += pre_def[s];
    st.roth[s] += roth_def[s] + hsa[s];
  }

  // 16.12 Growth, fees and fund expenses.
  const Advisor& adv = h.advisor;
  const bool keeps_advisor = adv.active && plan.keep_advisor;
  const double fee = keeps_advisor ? adv.fee : 0;
  const double fund = adv.active ? (keeps_advisor ? adv.er_old : adv.er_new) : 0;
  const double ret = ret_[slot];
  const double factor = 1 + ret - fee - fund;
  double fees = (fee + fund) * (st.pretax[0] + st.pretax[1] + st.roth[0] + st.roth[1] +
                                st.inherited[0] + st.inherited[1] + st.inherited[2]);
  for (int k = 0; k < 2; ++k) {
    const auto s = static_cast<std::size_t>(k);
    st.pretax[s] *= factor;
    st.roth[s] *= factor;
    st.p457[s] = std::min(st.p457[s] * factor, st.pretax[s]);
  }
  for (double& balance : st.inherited) balance *= factor;
  double old_left = 0;
  for (int l = 0; l < st.lot_count; ++l) {
    SimLot& lot = st.lots[static_cast<std::size_t>(l)];
    double expense_ratio = 0;
    if (adv.active)
      expense_ratio =
          lot.old ? (lot.er > 0 ? lot.er : adv.er_old) : (keeps_advisor ? adv.er_old : adv.er_new);
    fees += (fee + expense_ratio) * lot.value;
    lot.value *= 1 + ret - h.assume.yield - fee - expense_ratio;
    if (lot.old) old_left += lot.value;
  }
  for (std::size_t j = 0; j < std::min<std::size_t>(h.property.size(), 2); ++j)
    st.prop_value[j] *= 1 + h.property[j].growth;
  st.fees += fees / P;

  // 16.13 A death: balances move to the survivor and basis steps up.
  for (int k = 0; k < n; ++k) {
    const auto s = static_cast<std::size_t>(k);
    const auto o = static_cast<std::size_t>(1 - k);
    if (!alive[s] || deaths[s] != y || n < 2 || !(deaths[o] > y)) continue;
    st.pretax[o] += st.pretax[s];
    st.basis[o] += st.basis[s];
    st.roth[o] += st.roth[s];
    st.p457[o] += st.p457[s];
    st.pretax[s] = st.basis[s] = st.roth[s] = st.p457[s] = 0;
    const double step_up = state_info.community ? 1.0 : 0.5;
    for (int l = 0; l < st.lot_count; ++l) {
      SimLot& lot = st.lots[static_cast<std::size_t>(l)];
      lot.short_term = false;
      if (!lot.nostep) lot.basis += step_up * pos(lot.value - lot.basis);
    }
    for (std::size_t j = 0; j < 2; ++j) {
      st.prop_basis[j] += step_up * pos(st.prop_value[j] - st.prop_basis[j]);
      st.prop_dep[j] *= 1 - step_up;
    }
  }

  // 17. Report.
  Probe probe;
  probe.inherited = sum(inh_dist) + sum(inh_extra);
  probe.unwound = unwound;
  probe.taxable_income = fo.l15;
  probe.ordinary_income = fo.ordinary_ti;
  probe.agi = fo.l11;
  probe.magi = fo.magi;
  probe.aca_magi = fo.aca_magi;
  probe.combined_income = fo.ssw[5] - fo.ssw[6];
  probe.taxable_ss = fo.l6b;
  probe.gross_ss = fo.l6a;
  probe.federal_tax = fo.l24;
  probe.state_tax = so.tax + so.local;
  probe.net_premium = aca_premium - credit;
  probe.aca_premium = aca_premium;
  probe.converted = conversion;
  probe.pretax_out = sum(planned) + sum(extra);
  probe.medicare_years = medicare_years;
  probe.cg_rate_tax = fo.used_qdw ? fo.qdw[18] + fo.qdw[21] : 0;
  probe.senior = fo.senior;
  probe.niit = fo.niit;
  probe.joint = joint;

  if (row) {
    row->wages = W[0] + W[1];
    row->pension = sum(pension);
    row->ss = sum(ss);
    row->ss_each = ss;
    row->interest = interest;
    row->dividends = yield;
    row->muni = muni;
    row->other_income = income_events;
    row->inflow = inflow;
    row->rmd = sum(rmd);
    row->qcd = sum(qcd);
    row->withdraw = from_req + from_planned + sum(extra);
    row->convert = conversion;
    row->conv_each = conv;
    row->sold = sold;
    row->gains = sale_st + sale_lt;
    row->harvest = harvest;
    row->roth_out = from_roth;
    row->cash_out = from_cash;
    row->spending = spending;
    row->giving = giving;
    row->expense = expense;
    row->fed = fo.l24;
    row->niit = fo.niit;
    row->state_tax = so.tax;
    row->local_tax = so.local;
    row->fica = payroll;
    row->medicare = medicare;
    row->irmaa = surcharges;
    row->irmaa_tier = tier;
    row->irmaa_line = law_[static_cast<std::size_t>(std::min(i + 2, slots_ - 1))]
                          .irmaa_thr[static_cast<std::size_t>(status)][0];
    row->aca_premium = aca_premium;
    row->aca_credit = credit;
    row->employer_health = employer;
    row->agi = fo.l11;
    row->magi = fo.magi;
    row->ti = fo.l15;
    row->aca_magi = fo.aca_magi;
    row->rate = fo.rate;
    row->state_rate = so.rate;
    row->shortfall = shortfall;
    row->saved = kept;
    row->end_pretax = st.pretax[0] + st.pretax[1];
    row->end_roth = st.roth[0] + st.roth[1];
    row->end_cash = st.cash;
    row->end_taxable = st.lots_value();
    row->inherited = probe.inherited;
    row->inherited_req = sum(inh_req);
    row->inherited_left = st.inherited[0] + st.inherited[1] + st.inherited[2];
    for (std::size_t j = 0; j < 3; ++j) {
      row->inherited_each[j] = inh_dist[j] + inh_extra[j];
      row->inherited_req_each[j] = inh_req[j];
    }
    row->unwound = unwound;
    row->unwind_gains = unwind_st + unwind_lt;
    row->fees = fees;
    row->deferrals = sum(pre_def) + sum(roth_def) + sum(hsa);
    row->rent = net_rent;
    row->prop_gain = prop_gain;
    row->sec1250 = sec1250;
    row->prop_value = st.prop_value[0] + st.prop_value[1];
    row->supplement = supplements;
    row->old_left = old_left;
    row->pension_gov = pension_gov;
    row->fed_in = fi;
    row->state_in = si;
    row->passes = passes;
  }
  return probe;
}

std::pair<double, double> Sim::guard_check(int i, int code, const Probe& probe) const {
  constexpr double kNoLimit = INFINITY;
  const int status = probe.joint ? 1 : 0;
  const auto s = static_cast<std::size_t>(status);
  if (code >= 1 && code <= 5) {
    const Law& ahead = law_[static_cast<std::size_t>(std::min(i + 2, slots_ - 1))];
    const double line = ahead.irmaa_thr[s][static_cast<std::size_t>(code - 1)];
    return {probe.magi, code == 5 ? line - 1 : line};
  }
  if (code == 6) return {probe.aca_magi, 4 * law_[static_cast<std::size_t>(i)].fpl[s]};
  if (code >= 7 && code <= 9) {
    const int k = code - 7;
    const ExclusionLimits& limits = exclusion_limits(state_[static_cast<std::size_t>(i)]);
    return {probe.agi, k < limits.count ? limits.line(probe.joint, k) : kNoLimit};
  }
  return {0, kNoLimit};
}

double Sim::guarded_draw(int i, const St& st, const Plan& plan, const Deaths& deaths, double draw,
                         int code) const {
  YearIn base = year_in(plan, i);
  base.draw = draw;
  const auto holds = [&](double d) {
    St trial = st;
    YearIn in = base;
    in.draw = d;
    const auto [value, limit] = guard_check(i, code, year(i, trial, in, plan, deaths, nullptr));
    return value <= limit;
  };
  if (holds(draw)) return draw;
  if (!holds(0)) return 0;
  double low = 0, high = draw;
  for (int t = 0; t < 30 && high - low >= 1; ++t) {
    const double mid = (low + high) / 2;
    (holds(mid) ? low : high) = mid;
  }
  return low;
}

// The advisor ceiling's metric of a year.
double Sim::unwind_metric(int, const Probe& probe) const {
  const std::string& ceiling = h_.advisor.ceiling;
  if (ceiling == "0" || ceiling == "15") return probe.taxable_income;
  if (ceiling == "niit") return probe.agi;
  return probe.magi;
}

Probe Sim::step(int i, St& st, const Plan& plan, const Deaths& deaths, YearOut* row) const {
  YearIn in = year_in(plan, i);
  const int code =
      i < static_cast<int>(plan.guard.size()) ? plan.guard[static_cast<std::size_t>(i)] : 0;
  const Advisor& adv = h_.advisor;

  if (!plan.nocap && adv.active && !adv.ceiling.empty() && in.unwind > 0) {
    if (code != 0) in.draw = guarded_draw(i, st, plan, deaths, in.draw, code);
    const double P = price_[static_cast<std::size_t>(i)];
    double old_value = 0;
    for (int l = 0; l < st.lot_count; ++l)
      if (st.lots[static_cast<std::size_t>(l)].old)
        old_value += st.lots[static_cast<std::size_t>(l)].value;
    double U = std::min(in.unwind, old_value / P);
    const auto metric_with = [&](double unwind) {
      St trial = st;
      YearIn t = in;
      t.unwind = unwind;
      return unwind_metric(i, year(i, trial, t, plan, deaths, nullptr));
    };
    if (U <= 1.0) {
      U = 0;
    } else {
      St trial = st;
      YearIn t = in;
      t.unwind = 0;
      const Probe zero = year(i, trial, t, plan, deaths, nullptr);
      double m0 = unwind_metric(i, zero);
      const int s = zero.joint ? 1 : 0;
      const Law& law = law_[static_cast<std::size_t>(i)];
      double line = INFINITY;
      bool capped = true;
      if (adv.ceiling == "0") {
        line = law.cg0[static_cast<std::size_t>(s)];
      } else if (adv.ceiling == "15") {
        line = law.cg15[static_cast<std::size_t>(s)];
      } else if (adv.ceiling == "niit") {
        line = law.niit_thr[static_cast<std::size_t>(s)];
      } else if (adv.ceiling == "irmaa") {
        const auto& thr = law_[static_cast<std::size_t>(std::min(i + 2, slots_ - 1))]
                              .irmaa_thr[static_cast<std::size_t>(s)];
        if (m0 >= thr[4]) {
          capped = false;
        } else {
          line = thr[4] - 1;
          for (std::size_t k = 0; k < 4; ++k) {
            if (thr[k] >= m0) {
              line = thr[k];
              break;
            }
          }
        }
      } else {
        capped = false;
      }
      if (capped) {
        if (m0 >= line) {
          U = 0;
        } else {
          double m1 = metric_with(U);
          if (m1 > line) {
            double lower = 0, upper = U;
            for (int trial_count = 0; trial_count < 8 && upper - lower >= 25; ++trial_count) {
              const double fraction =
                  m1 > m0 ? std::clamp((line - m0) / (m1 - m0), 0.02, 0.98) : 0.5;
              const double next = lower + (upper - lower) * fraction;
              const double m = metric_with(next);
              if (m <= line) {
                lower = next;
                m0 = m;
              } else {
                upper = next;
                m1 = m;
              }
            }
            U = std::floor(lower);
          }
        }
      }
    }
    in.unwind = U;
    return year(i, st, in, plan, deaths, row);
  }

  if (code != 0) {
    St trial = st;
    const Probe probe = year(i, trial, in, plan, deaths, nullptr);
    const auto [value, limit] = guard_check(i, code, probe);
    if (value <= limit) {
      if (row) return year(i, st, in, plan, deaths, row);
      st = trial;
      return probe;
    }
    in.draw = guarded_draw(i, st, plan, deaths, in.draw, code);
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
