#include "opt.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>
#include <type_traits>

#include "rounding.h"
#include "sim_math.h"

namespace kestrova {
namespace {

// A change is kept only when it raises the score by more than this.
constexpr double kMargin = 0.5;
// A round of sweeps counts as progress only above this.
constexpr double kRoundMargin = 1.0;

// Work limits: simulated years and sweeps, by effort.
constexpr Effort kQuick{600'000, 2};
constexpr Effort kStandard{3'000'000, 30};
constexpr Effort kDeep{8'000'000, 12};
constexpr Effort kCompare{900'000, 3};

// A seed's unwinding before the advisor ceiling caps it: everything.
constexpr double kSellEverything = 1e12;
// Halvings of a seed's draw bracket; 40 reach a dollar from any balance.
constexpr int kSeedHalvings = 40;

// The candidate grid: even steps up to the largest common draw, then
// geometric steps beyond it.
constexpr double kGridStep = 10'000;
constexpr double kGridEvenTop = 400'000;
constexpr double kGridWideStart = 450'000;
constexpr double kGridGrowth = 1.25;
// Halvings of a grid cell to find where a line is crossed: under a dollar
// from a 10,000 cell.
constexpr int kCrossingHalvings = 14;

// Steps of the sweep: single years, then pairs of years moving money at
// kPairRate a year (about the assumed return).
constexpr double kSteps[] = {8'000.0, 3'000.0, 1'000.0};
constexpr double kPairSteps[] = {40'000.0, 15'000.0, 5'000.0};
constexpr double kPairRate = 1.06;
// Rounds of sweeps refine() runs at most.
constexpr int kRefineRounds = 30;

double& entry(std::vector<double>& xs, int i) { return xs[static_cast<std::size_t>(i)]; }

std::vector<double>& vector_of(Plan& plan, int coord) {
  return coord == kDraw ? plan.draw : coord == kInherited ? plan.inh : plan.unwind;
}

template <class T>
void pad_to(std::vector<T>& xs, int length, T with) {
  if (static_cast<int>(xs.size()) < length) xs.resize(static_cast<std::size_t>(length), with);
}

constexpr int kNoSharedYear = std::numeric_limits<int>::max();

bool same_entry(double a, double b) { return same_bits(a, b); }
bool same_entry(std::uint8_t a, std::uint8_t b) { return a == b; }

// One past the last entry where two yearly vectors differ.
template <class T>
int past_last_difference(const std::vector<T>& a, const std::vector<T>& b) {
  if (a.size() != b.size()) return kNoSharedYear;
  for (std::size_t i = a.size(); i > 0; --i)
    if (!same_entry(a[i - 1], b[i - 1])) return static_cast<int>(i);
  return 0;
}

// The first year from which two plans run alike: every yearly entry from
// there on the same and the plan-wide choices the same.
int first_shared_year(const Plan& a, const Plan& b) {
  if (a.claim != b.claim || !same_bits(a.keep, b.keep) || a.harvest != b.harvest ||
      a.keep_advisor != b.keep_advisor || a.nocap != b.nocap)
    return kNoSharedYear;
  return std::max({past_last_difference(a.draw, b.draw), past_last_difference(a.guard, b.guard),
                   past_last_difference(a.inh, b.inh), past_last_difference(a.unwind, b.unwind)});
}

// Start-of-year states equal byte for byte; padding can only make equal
// states look different, which costs a year's work and never an answer.
bool same_state(const St& a, const St& b) {
  static_assert(std::is_trivially_copyable_v<St>);
  return std::memcmp(&a, &b, sizeof(St)) == 0;
}

// The measures of a year's income whose lines the candidates look for.
enum Metric { kOrdinary, kTaxable, kMagi, kAgi, kAcaMagi, kCombined, kSsGap };

double metric_of(Metric m, const Probe& p) {
  switch (m) {
  case kOrdinary:
    return p.ordinary_income;
  case kTaxable:
    return p.taxable_income;
  case kMagi:
    return p.magi;
  case kAgi:
    return p.agi;
  case kAcaMagi:
    return p.aca_magi;
  case kCombined:
    return p.combined_income;
  case kSsGap:
    return p.taxable_ss - 0.85 * p.gross_ss;
  }
  return 0.0;
}

// A line a year's value may cross, and the guard that keeps it there.
struct Target {
  Metric metric;
  double line;
  int guard;
};

bool same_amounts(const Plan& a, const Plan& b) {
  return a.draw == b.draw && a.inh == b.inh && a.unwind == b.unwind;
}

// The sweep's moves from a year's value, in the order tried: each step down,
// then up. Single years move by kSteps, pairs of years by kPairSteps.
using Move = std::pair<double, int>;
constexpr std::array<Move, 6> moves_of(const double (&steps)[3]) {
  return {{{steps[0], -1},
           {steps[0], 1},
           {steps[1], -1},
           {steps[1], 1},
           {steps[2], -1},
           {steps[2], 1}}};
}
constexpr std::array<Move, 6> kStepMoves = moves_of(kSteps);
constexpr std::array<Move, 6> kPairMoves = moves_of(kPairSteps);

// A sweep's trial of one year and coordinate: the year's value and guard and
// the next year's value, the rest of the plan as it stands, with its score
// once worked out.
struct YearTrial {
  double value = 0;
  std::uint8_t guard = 0;
  double next = 0;
  Trial trial;

  bool same(double v, std::uint8_t g, double n) const {
    return same_bits(value, v) && guard == g && same_bits(next, n);
  }
};

} // namespace

Effort plan_effort(const std::string& effort) {
  if (effort == "quick") return kQuick;
  if (effort == "deep") return kDeep;
  return kStandard;
}

Effort compare_effort(const std::string& effort) {
  if (effort == "full") return kStandard;
  if (effort == "deep") return kDeep;
  return kCompare;
}

// Each thread's own copy of the simulator (its year counter apart) and an
// optimizer searching alone on it.
struct Opt::Crew {
  struct Seat {
    Seat(const Sim& from, std::uint64_t budget, int sweeps)
        : sim(from), opt(sim, budget, sweeps, 1) {}
    Sim sim;
    Opt opt;
  };

  Crew(const Sim& sim, std::uint64_t budget, int sweeps, unsigned threads) : pool(threads) {
    for (unsigned seat = 0; seat < pool.size(); ++seat)
      seats.push_back(std::make_unique<Seat>(sim, budget, sweeps));
  }

  TaskPool pool;
  std::vector<std::unique_ptr<Seat>> seats;
};

Opt::Opt(const Sim& sim, std::uint64_t budget, int sweeps, unsigned threads)
    : sim_(sim), budget_(budget), sweeps_(sweeps), scenarios_(sim.scenarios()) {
  if (threads > 1) crew_ = std::make_unique<Crew>(sim, budget, sweeps, threads);
}

Opt::~Opt() = default;

std::vector<Trial> Opt::trials(std::size_t count,
                               const std::function<double(std::size_t, const Opt&)>& trial) const {
  std::vector<Trial> out(count);
  crew_->pool.run(count, [&](std::size_t i, unsigned seat) {
    const Crew::Seat& own = *crew_->seats[seat];
    const std::uint64_t before = own.sim.steps();
    out[i].score = trial(i, own.opt);
    out[i].years = own.sim.steps() - before;
  });
  return out;
}

double Opt::score(const Plan& plan) const {
  double total = 0;
  for (const Scenario& s : scenarios_) total += s.weight * sim_.run(plan, s.death).score;
  return total;
}

Opt::Saved Opt::states(const Plan& plan) const {
  Saved saved;
  saved.plan = plan;
  const std::size_t count = scenarios_.size();
  saved.states.resize(count);
  saved.counted.resize(count);
  saved.scores.resize(count);
  if (crew_ && count > 1) {
    const std::vector<Trial> runs = trials(count, [&](std::size_t s, const Opt& seat) {
      seat.record_states(plan, s, saved);
      return 0.0;
    });
    for (const Trial& run : runs) taken(run);
  } else {
    for (std::size_t s = 0; s < count; ++s) record_states(plan, s, saved);
  }
  return saved;
}

void Opt::record_states(const Plan& plan, std::size_t s, Saved& into) const {
  const Deaths& deaths = scenarios_[s].death;
  std::vector<St>& list = into.states[s];
  // Counts from this simulator's counter: only their differences are read.
  std::vector<std::uint64_t>& counted = into.counted[s];
  const int horizon = sim_.horizon(deaths);
  St st = sim_.init();
  for (int i = 0; i < horizon; ++i) {
    list.push_back(st);
    counted.push_back(sim_.steps());
    sim_.step(i, st, plan, deaths, nullptr);
  }
  counted.push_back(sim_.steps());
  into.scores[s] = sim_.outcome(st, horizon).score;
}

double Opt::score_from(int k, const Saved& saved, const Plan& plan) const {
  // From the first year the two plans share to the end, a scenario whose
  // start of year matches the saved one's runs as it did and ends as it did.
  const int shared_from = std::max(k + 1, first_shared_year(saved.plan, plan));
  double total = 0;
  for (std::size_t s = 0; s < scenarios_.size(); ++s) {
    const std::vector<St>& list = saved.states[s];
    double scenario_score = saved.scores[s];
    if (k < static_cast<int>(list.size())) {
      St st = list[static_cast<std::size_t>(k)];
      const Deaths& deaths = scenarios_[s].death;
      const int horizon = sim_.horizon(deaths);
      bool rejoined = false;
      for (int i = k; i < horizon && !rejoined; ++i) {
        if (i >= shared_from && same_state(st, list[static_cast<std::size_t>(i)])) {
          const std::vector<std::uint64_t>& counted = saved.counted[s];
          sim_.count_years(counted.back() - counted[static_cast<std::size_t>(i)]);
          rejoined = true;
        } else {
          sim_.step(i, st, plan, deaths, nullptr);
        }
      }
      if (!rejoined) scenario_score = sim_.outcome(st, horizon).score;
    }
    total += scenarios_[s].weight * scenario_score;
  }
  return total;
}

void Opt::pad(Plan& plan) const {
  const int years = sim_.years();
  pad_to(plan.draw, years, 0.0);
  pad_to(plan.guard, years, std::uint8_t{0});
  pad_to(plan.inh, years, 0.0);
  pad_to(plan.unwind, years, 0.0);
}

Plan Opt::baseline(Baseline mode, int bracket, const std::array<std::uint32_t, 2>& claims) const {
  const Household& h = sim_.household();
  const int years = sim_.years();
  Plan plan;
  plan.claim = claims;
  plan.draw.assign(static_cast<std::size_t>(years), 0);
  plan.guard.assign(static_cast<std::size_t>(years), 0);
  plan.inh.assign(static_cast<std::size_t>(years), 0);
  plan.unwind.assign(static_cast<std::size_t>(years), 0);
  if (h.advisor.active)
    for (int i = 0; i < std::min<int>(years, static_cast<int>(h.advisor.years)); ++i)
      entry(plan.unwind, i) = kSellEverything;
  if (mode == Baseline::RequiredOnly) return plan;

  const Deaths deaths = sim_.deaths_for(Who::Both);
  St st = sim_.init();
  for (int i = 0; i < sim_.horizon(deaths); ++i) {
    const auto trial = [&](double draw) {
      St copy = st;
      YearIn in = year_in(plan, i);
      in.draw = draw;
      return sim_.year(i, copy, in, plan, deaths, nullptr);
    };
    // The largest draw in [0, high] whose probe stays inside `inside`.
    const auto bisect = [&](double high, auto inside) {
      double low = 0;
      for (int t = 0; t < kSeedHalvings && high - low >= 1; ++t) {
        const double mid = (low + high) / 2;
        (inside(trial(mid)) ? low : high) = mid;
      }
      return low;
    };
    const Probe none = trial(0);
    const int status = none.joint ? 1 : 0;
    const double line =
        sim_.law(i).tops[static_cast<std::size_t>(status)][static_cast<std::size_t>(bracket)];
    const auto below_line = [&](const Probe& p) { return p.ordinary_income < line; };
    double draw = 0;
    const double pretax = (st.pretax[0] + st.pretax[1]) / sim_.price(i);
    if (below_line(none) && pretax > 0)
      draw = below_line(trial(pretax)) ? pretax : bisect(pretax, below_line);
    if (mode == Baseline::FillUnderMedicare && draw > 0) {
      const double medicare_line = sim_.irmaa_law(i).irmaa_thr[static_cast<std::size_t>(status)][0];
      const auto under = [&](const Probe& p) { return p.magi <= medicare_line; };
      if (!under(trial(draw))) draw = under(none) ? bisect(draw, under) : 0;
    }
    entry(plan.draw, i) = draw;
    YearIn in = year_in(plan, i);
    sim_.year(i, st, in, plan, deaths, nullptr);
  }
  return plan;
}

std::vector<std::uint32_t> Opt::claim_options(int k) const {
  const Person& p = sim_.household().people[static_cast<std::size_t>(k)];
  if (p.claim != 0 || p.ss_now > 0 || !(p.pia > 0))
    return {p.claim != 0 ? p.claim : static_cast<std::uint32_t>(sim_.fra(k))};
  const double age_months = std::ceil((sim_.start() - sim_.birth_time(k)) * 12);
  const auto now = static_cast<std::uint32_t>(std::max(age_months, 744.0));
  if (now >= 840) return {840};
  std::vector<std::uint32_t> options;
  if (now % 12 != 0) options.push_back(now);
  for (std::uint32_t m = 744; m <= 840; m += 12)
    if (m >= now && std::find(options.begin(), options.end(), m) == options.end())
      options.push_back(m);
  return options;
}

double Opt::search_claims(Plan& plan, double best) const {
  const std::vector<std::uint32_t> first = claim_options(0);
  const std::vector<std::uint32_t> second =
      sim_.people() == 2 ? claim_options(1) : std::vector<std::uint32_t>{plan.claim[1]};
  if (first.size() * second.size() < 2) return best;
  std::vector<Trial> ahead;
  if (crew_)
    ahead = trials(first.size() * second.size(), [&](std::size_t i, const Opt& seat) {
      Plan trial = plan;
      trial.claim = {first[i / second.size()], second[i % second.size()]};
      return seat.score(trial);
    });
  std::array<std::uint32_t, 2> kept = plan.claim;
  for (std::size_t a = 0; a < first.size(); ++a) {
    for (std::size_t b = 0; b < second.size(); ++b) {
      if (spent()) break;
      plan.claim = {first[a], second[b]};
      const double s = crew_ ? taken(ahead[a * second.size() + b]) : score(plan);
      if (s > best + kMargin) {
        best = s;
        kept = plan.claim;
      }
    }
  }
  plan.claim = kept;
  return best;
}

double Opt::search_switches(Plan& plan, double best) const {
  const Household& h = sim_.household();
  if (!(h.taxable > 0) && h.lots.empty()) return best;
  static constexpr double kKeeps[] = {1.0, 0.8, 0.6, 0.4, 0.2, 0.0};
  const double keep0 = plan.keep;
  const bool harvest0 = plan.harvest;
  std::vector<std::pair<double, bool>> tries;
  for (double keep : kKeeps)
    for (bool harvest : {false, true})
      if (keep != keep0 || harvest != harvest0) tries.emplace_back(keep, harvest);
  std::vector<Trial> ahead;
  if (crew_)
    ahead = trials(tries.size(), [&](std::size_t i, const Opt& seat) {
      Plan trial = plan;
      std::tie(trial.keep, trial.harvest) = tries[i];
      return seat.score(trial);
    });
  double kept_keep = keep0;
  bool kept_harvest = harvest0;
  std::size_t tried = 0;
  for (double keep : kKeeps) {
    for (bool harvest : {false, true}) {
      if (keep == keep0 && harvest == harvest0) continue;
      const std::size_t i = tried++;
      if (spent()) break;
      plan.keep = keep;
      plan.harvest = harvest;
      const double s = crew_ ? taken(ahead[i]) : score(plan);
      if (s > best + kMargin) {
        best = s;
        kept_keep = keep;
        kept_harvest = harvest;
      }
    }
  }
  plan.keep = kept_keep;
  plan.harvest = kept_harvest;
  return best;
}

Probe Opt::trial_year(int y, const St& st, const Plan& plan, const Deaths& deaths, int coord,
                      double value) const {
  St copy = st;
  YearIn in = year_in(plan, y);
  (coord == kDraw ? in.draw : coord == kInherited ? in.inh : in.unwind) = value;
  return sim_.year(y, copy, in, plan, deaths, nullptr);
}

double Opt::available(int y, const St& st, int coord) const {
  const double P = sim_.price(y);
  if (coord == kDraw) return (st.pretax[0] + st.pretax[1]) / P;
  if (coord == kInherited) return (st.inherited[0] + st.inherited[1] + st.inherited[2]) / P;
  double old = 0;
  for (int l = 0; l < st.lot_count; ++l)
    if (st.lots[static_cast<std::size_t>(l)].old) old += st.lots[static_cast<std::size_t>(l)].value;
  return old / P;
}

bool Opt::live(int y, const St& st, int coord) const {
  const Household& h = sim_.household();
  if (coord == kDraw) return true;
  if (coord == kInherited) {
    if (!(available(y, st, coord) > 1)) return false;
    const int year = sim_.start() + y;
    for (const Inherited& acct : h.inherited)
      if (acct.death_year > year - 10) return true;
    return false;
  }
  const Advisor& adv = h.advisor;
  return adv.active && (adv.years == 0 || y < static_cast<int>(adv.years)) &&
         available(y, st, coord) > 1;
}

std::vector<Candidate> Opt::candidates(int y, const St& st, const Plan& plan, const Deaths& deaths,
                                       int coord) const {
  const double A = available(y, st, coord);
  const std::vector<double>& values = coord == kDraw        ? plan.draw
                                      : coord == kInherited ? plan.inh
                                                            : plan.unwind;
  const double u = std::min(plan_entry(values, y), A);
  const int current_guard = coord == kDraw && y < static_cast<int>(plan.guard.size())
                                ? plan.guard[static_cast<std::size_t>(y)]
                                : 0;
  std::vector<Candidate> list{{0, 0}, {u, current_guard}};
  if (A < 1) return list;
  list.push_back({A, 0});

  // The grid, one trial year each.
  std::vector<double> grid{0};
  for (double v = kGridStep; v <= kGridEvenTop && v < A; v += kGridStep) grid.push_back(v);
  for (double v = kGridWideStart; v < A; v *= kGridGrowth) grid.push_back(v);
  grid.push_back(A);
  std::vector<Probe> probes(grid.size());
  // The grid in one share a thread: each trial year alone is too short to
  // hand out.
  const std::size_t shares = crew_ ? crew_->pool.size() : 1;
  const auto probe_share = [&](std::size_t share, const Opt& opt) {
    for (std::size_t g = share; g < grid.size(); g += shares)
      probes[g] = opt.trial_year(y, st, plan, deaths, coord, grid[g]);
    return 0.0;
  };
  if (shares > 1) {
    for (const Trial& run : trials(shares, probe_share)) taken(run);
  } else {
    probe_share(0, *this);
  }

  // Targets: (metric, line, guard code).
  const Probe& first = probes.front();
  const auto s = static_cast<std::size_t>(first.joint ? 1 : 0);
  const Law& law = sim_.law(y);
  const Law& ahead = sim_.irmaa_law(y);
  std::vector<Target> targets;
  for (double top : law.tops[s]) targets.push_back({kOrdinary, top, 0});
  targets.push_back({kTaxable, law.cg0[s], 0});
  targets.push_back({kTaxable, law.cg15[s], 0});
  for (int t = 0; t < 5; ++t)
    targets.push_back(
        {kMagi, ahead.irmaa_thr[s][static_cast<std::size_t>(t)], kFirstIrmaaGuard + t});
  targets.push_back({kMagi, law.niit_thr[s], 0});
  if (law.senior > 0) {
    targets.push_back({kAgi, law.senior_thr[s], 0});
    targets.push_back({kAgi, law.senior_thr[s] + law.senior / 0.06, 0});
  }
  if (first.aca_premium > 0)
    targets.push_back({kAcaMagi, aca_cliff_line(law, first.joint), kAcaGuard});
  if (first.gross_ss > 0) {
    targets.push_back({kCombined, law.ss_base[s], 0});
    targets.push_back({kCombined, law.ss_adj[s], 0});
    targets.push_back({kSsGap, -1, 0});
  }
  const ExclusionLimits& limits = exclusion_limits(sim_.state_at(y));
  for (int k = 0; k < limits.count; ++k)
    targets.push_back({kAgi, limits.line(first.joint, k), kFirstStateGuard + k});

  // Each target crossed on the grid: the largest value still below its line,
  // and for lines without a guard the first dollar over it.
  std::vector<std::pair<const Target*, std::size_t>> crossed; // with the grid cell's top
  for (const Target& t : targets) {
    std::size_t g = 1;
    while (g < grid.size() && !(metric_of(t.metric, probes[g - 1]) < t.line &&
                                metric_of(t.metric, probes[g]) >= t.line))
      ++g;
    if (g < grid.size()) crossed.emplace_back(&t, g);
  }
  std::vector<double> lows(crossed.size());
  const auto bisect = [&](std::size_t i, const Opt& opt) {
    const auto [t, g] = crossed[i];
    double low = grid[g - 1], high = grid[g];
    for (int trial = 0; trial < kCrossingHalvings && high - low >= 1; ++trial) {
      const double mid = (low + high) / 2;
      (metric_of(t->metric, opt.trial_year(y, st, plan, deaths, coord, mid)) < t->line ? low
                                                                                       : high) =
          mid;
    }
    lows[i] = low;
    return 0.0;
  };
  if (crew_ && crossed.size() > 1) {
    for (const Trial& run : trials(crossed.size(), bisect)) taken(run);
  } else {
    for (std::size_t i = 0; i < crossed.size(); ++i) bisect(i, *this);
  }
  for (std::size_t i = 0; i < crossed.size(); ++i) {
    const int guard = crossed[i].first->guard;
    list.push_back({lows[i], coord == kDraw ? guard : 0});
    if (guard == 0) list.push_back({lows[i] + 1, 0});
  }

  std::vector<Candidate> kept;
  for (const Candidate& c : list)
    if (std::isfinite(c.value) && c.value <= A + 0.5) kept.push_back(c);
  std::stable_sort(kept.begin(), kept.end(), [](const Candidate& a, const Candidate& b) {
    return a.value < b.value || (a.value == b.value && a.guard < b.guard);
  });
  std::vector<Candidate> out;
  for (const Candidate& c : kept)
    if (out.empty() || std::fabs(c.value - out.back().value) > 1.0) out.push_back(c);
  return out;
}

double Opt::sweep(Plan& plan, double best, int k) const {
  pad(plan);
  const Household& h = sim_.household();
  std::vector<int> coords{kDraw};
  if (!h.inherited.empty()) coords.push_back(kInherited);
  if (h.advisor.active) coords.push_back(kUnwind);
  Saved saved = states(plan);
  const Deaths& base = scenarios_.front().death;

  for (int y = k; y < sim_.years(); ++y) {
    for (int c : coords) {
      const std::vector<St>& first_states = saved.states.front();
      if (y >= static_cast<int>(first_states.size()) || spent()) return best;
      const St& S = first_states[static_cast<std::size_t>(y)];
      if (!live(y, S, c)) continue;
      std::vector<double>& values = vector_of(plan, c);
      double& value = entry(values, y);
      std::uint8_t& guard = plan.guard[static_cast<std::size_t>(y)];
      const double value0 = value;
      const std::uint8_t guard0 = guard;
      const double A = available(y, S, c);
      const int next_year = y + 1;
      const bool has_next = next_year < static_cast<int>(values.size());
      const auto next_value = [&] { return has_next ? entry(values, next_year) : 0.0; };

      // With a crew, the trials the passes below are about to make are
      // scored ahead on its threads, guessing that no earlier trial of the
      // pass is kept; a trial not scored ahead is scored when it comes.
      std::vector<YearTrial> ahead;
      const auto score_ahead = [&](std::vector<YearTrial> wanted) {
        std::erase_if(wanted, [&](const YearTrial& w) {
          return std::any_of(ahead.begin(), ahead.end(),
                             [&](const YearTrial& a) { return a.same(w.value, w.guard, w.next); });
        });
        const std::vector<Trial> done = trials(wanted.size(), [&](std::size_t i, const Opt& seat) {
          Plan trial = plan;
          std::vector<double>& xs = vector_of(trial, c);
          entry(xs, y) = wanted[i].value;
          trial.guard[static_cast<std::size_t>(y)] = wanted[i].guard;
          if (has_next) entry(xs, next_year) = wanted[i].next;
          return seat.score_from(y, saved, trial);
        });
        for (std::size_t i = 0; i < wanted.size(); ++i) {
          wanted[i].trial = done[i];
          ahead.push_back(wanted[i]);
        }
      };
      const auto score_now = [&] {
        const double next = next_value();
        for (const YearTrial& a : ahead)
          if (a.same(value, guard, next)) return taken(a.trial);
        return score_from(y, saved, plan);
      };

      // Tries the year's value (and guard); keeps it when the score improves.
      const auto attempt = [&](double v, std::uint8_t g) {
        const double kept_value = value;
        const std::uint8_t kept_guard = guard;
        value = v;
        if (c == kDraw) guard = g;
        const double s = score_now();
        if (s > best + kMargin) {
          best = s;
          return true;
        }
        value = kept_value;
        guard = kept_guard;
        return false;
      };

      // The next value in a direction, or nothing when the move is too small:
      // a blocked step down turns into a step up.
      const auto moved = [&](const Move& move) -> std::optional<double> {
        const auto [step, direction] = move;
        double v = std::clamp(value + direction * step, 0.0, A);
        if (std::fabs(v - value) < 0.5) {
          if (direction > 0) return std::nullopt;
          v = std::clamp(value + step, 0.0, A);
          if (std::fabs(v - value) < 0.5) return std::nullopt;
        }
        return v;
      };
      // A pair move's next-year value: the money moved, grown a year.
      const auto paired_next = [&](double v) {
        return std::max(next_value() - kPairRate * (v - value), 0.0);
      };
      const bool pairs = has_next && next_year < static_cast<int>(first_states.size()) &&
                         live(next_year, first_states[static_cast<std::size_t>(next_year)], c);
      // The step or pair trials still to come, from the value as it stands.
      const auto steps_from = [&](std::size_t from) {
        std::vector<YearTrial> wanted;
        for (std::size_t m = from; m < kStepMoves.size(); ++m)
          if (const auto v = moved(kStepMoves[m])) wanted.push_back({*v, guard, next_value(), {}});
        return wanted;
      };
      const auto pairs_from = [&](std::size_t from) {
        std::vector<YearTrial> wanted;
        for (std::size_t m = from; m < kPairMoves.size(); ++m)
          if (const auto v = moved(kPairMoves[m]))
            wanted.push_back({*v, guard, paired_next(*v), {}});
        return wanted;
      };

      // Candidate pass.
      const std::vector<Candidate> listed = candidates(y, S, plan, base, c);
      const auto differs = [&](const Candidate& cand) {
        return std::fabs(cand.value - value) >= 0.5 || (c == kDraw && cand.guard != guard);
      };
      if (crew_) {
        std::vector<YearTrial> wanted;
        for (const Candidate& cand : listed)
          if (differs(cand))
            wanted.push_back({cand.value,
                              c == kDraw ? static_cast<std::uint8_t>(cand.guard) : guard,
                              next_value(),
                              {}});
        score_ahead(std::move(wanted));
      }
      for (const Candidate& cand : listed) {
        if (spent()) break;
        if (differs(cand)) attempt(cand.value, static_cast<std::uint8_t>(cand.guard));
      }
      if (crew_) score_ahead(steps_from(0));

      // Step pass.
      for (std::size_t m = 0; m < kStepMoves.size(); ++m) {
        if (spent()) break;
        if (const auto v = moved(kStepMoves[m]); v && attempt(*v, guard) && crew_)
          score_ahead(steps_from(m + 1));
      }

      // Pair pass: move money between this year and the next.
      if (pairs) {
        if (crew_) score_ahead(pairs_from(0));
        double& next = entry(values, next_year);
        for (std::size_t m = 0; m < kPairMoves.size(); ++m) {
          if (spent()) break;
          const auto v = moved(kPairMoves[m]);
          if (!v) continue;
          const double next0 = next;
          next = paired_next(*v);
          if (!attempt(*v, guard)) {
            next = next0;
          } else if (crew_) {
            score_ahead(pairs_from(m + 1));
          }
        }
      }

      if (std::fabs(value - value0) > 0.5 || guard != guard0) saved = states(plan);
    }
  }
  return best;
}

void Opt::refine(Plan& plan, int k) {
  pad(plan);
  double best = score(plan);
  for (int round = 0; round < kRefineRounds; ++round) {
    if (spent()) break;
    const double before = best;
    best = sweep(plan, best, k);
    if (!(best > before + kRoundMargin)) break;
  }
}

Plan Opt::warm_start(const Plan& warm) const {
  Plan copy = warm;
  const int years = sim_.years();
  pad_to(copy.draw, years, copy.draw.empty() ? 0.0 : copy.draw.back());
  pad_to(copy.guard, years, std::uint8_t{0});
  pad_to(copy.inh, years, 0.0);
  pad_to(copy.unwind, years, 0.0);
  const int window = static_cast<int>(sim_.household().advisor.years);
  if (window > 0 && window < years)
    for (int i = window; i < years; ++i) entry(copy.unwind, i) = 0;
  return copy;
}

OptResult Opt::optimize(const std::optional<Plan>& warm) {
  const Household& h = sim_.household();
  std::array<std::uint32_t, 2> claims = Plan{}.claim;
  for (int k = 0; k < sim_.people(); ++k) {
    const std::uint32_t own = h.people[static_cast<std::size_t>(k)].claim;
    claims[static_cast<std::size_t>(k)] = own != 0 ? own : static_cast<std::uint32_t>(sim_.fra(k));
  }

  // The four named strategies, then the 22% bracket kept under Medicare's
  // first surcharge line.
  constexpr std::array<std::pair<Baseline, int>, 5> kSeeds{{{Baseline::RequiredOnly, 0},
                                                            {Baseline::FillBracket, 1},
                                                            {Baseline::FillBracket, 2},
                                                            {Baseline::FillBracket, 3},
                                                            {Baseline::FillUnderMedicare, 2}}};
  std::vector<Plan> seeds(kSeeds.size());
  const auto make_seed = [&](std::size_t i, const Opt& opt) {
    seeds[i] = opt.baseline(kSeeds[i].first, kSeeds[i].second, claims);
    return 0.0;
  };
  if (crew_) {
    for (const Trial& made : trials(seeds.size(), make_seed)) taken(made);
  } else {
    for (std::size_t i = 0; i < seeds.size(); ++i) make_seed(i, *this);
  }
  OptResult result;
  result.named = {{"nothing", "Required withdrawals only", seeds[0]},
                  {"fill12", "Fill the 12% bracket", seeds[1]},
                  {"fill22", "Fill the 22% bracket", seeds[2]},
                  {"fill24", "Fill the 24% bracket", seeds[3]}};
  if (!h.inherited.empty()) {
    for (std::size_t from_seed : {std::size_t{0}, std::size_t{1}}) {
      Plan spread = seeds[from_seed];
      for (const Inherited& acct : h.inherited) {
        const int from = std::max(sim_.start(), acct.death_year + 1);
        const int to = acct.death_year + 10;
        const double each = acct.balance / std::max(1, to - from + 1);
        for (int year = from; year <= to; ++year) {
          const int i = year - sim_.start();
          if (i >= 0 && i < static_cast<int>(spread.inh.size())) entry(spread.inh, i) += each;
        }
      }
      seeds.push_back(spread);
    }
  }

  std::vector<Trial> ahead;
  if (crew_)
    ahead =
        trials(seeds.size(), [&](std::size_t i, const Opt& seat) { return seat.score(seeds[i]); });
  std::vector<std::pair<double, Plan>> scored;
  for (std::size_t i = 0; i < seeds.size(); ++i)
    scored.emplace_back(crew_ ? taken(ahead[i]) : score(seeds[i]), seeds[i]);
  std::stable_sort(scored.begin(), scored.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<Plan> starts{scored[0].second, scored[1].second};

  if (warm) {
    const Plan copy = warm_start(*warm);
    if (!same_amounts(copy, starts[0]) && !same_amounts(copy, starts[1])) starts.push_back(copy);
  }

  Plan best_plan;
  double best_score = 0;
  for (std::size_t n = 0; n < starts.size(); ++n) {
    Plan plan = starts[n];
    double s = score(plan);
    s = search_claims(plan, s);
    s = search_switches(plan, s);
    for (int r = 0; r < sweeps_; ++r) {
      if (spent()) break;
      const double before = s;
      s = sweep(plan, s, 0);
      if (r == 0 || r % 3 == 2) {
        s = search_claims(plan, s);
        s = search_switches(plan, s);
      }
      if (!(s > before + kRoundMargin)) break;
    }
    if (n == 0 || s > best_score) {
      best_plan = plan;
      best_score = s;
    }
  }

  // Whole dollars where that costs nothing.
  const double exact = score(best_plan);
  result.plan = best_plan;
  result.score = exact;
  for (const bool down : {false, true}) {
    Plan rounded = best_plan;
    for (std::vector<double>* xs : {&rounded.draw, &rounded.inh, &rounded.unwind})
      for (double& x : *xs) x = down ? std::floor(x) : round_half_away(x);
    const double s = score(rounded);
    if (s >= exact - 1.0) {
      result.plan = rounded;
      result.score = s;
      break;
    }
  }
  return result;
}

} // namespace kestrova
