/*
 * Replays a plan from every historical start year and summarizes the runs. path_from turns the
 * table into a market path, blending stocks and bonds by the household's stock share and using its
 * steady assumptions outside the record, and a Sim on that path runs the plan. run gathers one Run
 * per start through last_start, reuses those outcomes in the post-crash test, bisects for the safe
 * monthly spending and replays four named episodes. guardrails repeats the spending search at four
 * scalings of the balances.
 */
#include "history.h"

#include <algorithm>
#include <cmath>

#include "rows.h"

namespace kestrova::history {
namespace {

// Rows run in year order from kFirstYear with none skipped, since path_from finds a year's row at
// index year - kFirstYear.
constexpr std::array<Row, kLastYear - kFirstYear + 1> kTable{{
#include "market_history.inc"
}};

struct EpisodeName {
  const char* key;
  const char* name;
  std::int32_t from;
};
constexpr std::array<EpisodeName, 4> kEpisodes{{
    {"1929", "1929 crash and Depression", 1929},
    {"1966", "1966 stagflation decade", 1966},
    {"2000", "2000 lost decade", 2000},
    {"2008", "2008 crash, starting now", 2008},
}};

// The value at index ⌊count / 2⌋ of `xs` sorted (the upper middle for an
// even count), 0 for none.
double median(std::vector<double> xs) {
  if (xs.empty()) return 0;
  std::sort(xs.begin(), xs.end());
  return xs[xs.size() / 2];
}

// A simulator on the path from `start`, for plans of `years` years.
Sim sim_from(const Household& h, std::int32_t start, int years) {
  const MarketPath path = path_from(h, start, years + 3);
  return Sim(h, &path);
}

// Largest fall of total year-end wealth (the four balances, through `today`) from its running
// peak, as a fraction: a peak of 1,000,000 followed by 700,000 gives 0.3. Until wealth is first
// positive the peak stays 0 and nothing is divided.
double worst_drop(const std::vector<YearOut>& rows) {
  double peak = 0, worst = 0;
  for (const YearOut& r : rows) {
    const double wealth = today(r.end_pretax + r.end_roth + r.end_taxable + r.end_cash, r);
    peak = std::max(peak, wealth);
    if (peak > 0) worst = std::max(worst, 1 - wealth / peak);
  }
  return worst;
}

// Plan years whose draw follows a year of stock-and-bond returns of -15% or
// worse on `path`.
std::vector<std::size_t> after_crashes(const Plan& plan, const MarketPath& path, int years) {
  std::vector<std::size_t> out;
  // Plan year k counts when the return of year k - 1 was at or below -0.15 and the plan draws a
  // positive amount in year k. `path` needs at least `years` returns, which path_from's years + 3
  // gives.
  for (std::size_t k = 1; k < static_cast<std::size_t>(years); ++k)
    if (path.ret[k - 1] <= -0.15 && k < plan.draw.size() && plan.draw[k] > 0) out.push_back(k);
  return out;
}

// Only starts with a post-crash draw count as windows. The bolder plan raises those draws by half
// and zeroes their guards where the plan has them. A shortfall dollar weighs three value dollars,
// so 10,000 more value with 4,000 more shortfall scores -2,000.
Bear bear_test(const Household& h, const Plan& plan, std::int32_t last, int years,
               const std::vector<Outcome>& outcomes) {
  std::vector<double> gains;
  Bear bear;
  for (std::int32_t y = kFirstYear; y <= last; ++y) {
    const MarketPath path = path_from(h, y, years + 3);
    const std::vector<std::size_t> crash_years = after_crashes(plan, path, years);
    if (crash_years.empty()) continue;
    Plan bolder = plan;
    for (std::size_t k : crash_years) {
      bolder.draw[k] *= 1.5;
      if (k < bolder.guard.size()) bolder.guard[k] = 0;
    }
    const Sim sim(h, &path);
    // `outcomes` holds run's outcomes in start order from kFirstYear, so start y sits at y -
    // kFirstYear.
    const Outcome& base = outcomes[static_cast<std::size_t>(y - kFirstYear)];
    const Outcome bold = sim.run(bolder, sim.deaths_for(Who::Both));
    const double gain = (bold.value - base.value) - 3 * (bold.shortfall - base.shortfall);
    gains.push_back(gain);
    ++bear.windows;
    if (gain > 0) ++bear.better;
  }
  bear.median_gain = median(gains);
  return bear;
}

bool survives(const Household& h, const Plan& plan, std::int32_t last, int years) {
  for (std::int32_t y = kFirstYear; y <= last; ++y) {
    const Sim sim = sim_from(h, y, years);
    if (!(sim.run(plan, sim.deaths_for(Who::Both)).shortfall < 1)) return false;
  }
  return true;
}

double floor50(double x) { return std::floor(x / 50) * 50; }

} // namespace

const std::array<Row, kLastYear - kFirstYear + 1>& table() { return kTable; }

MarketPath path_from(const Household& h, std::int32_t start, int count) {
  MarketPath path;
  const double stocks = h.assume.stocks;
  for (int k = 0; k < count; ++k) {
    const std::int64_t year = static_cast<std::int64_t>(start) + k;
    if (year >= kFirstYear && year <= kLastYear) {
      const Row& row = kTable[static_cast<std::size_t>(year - kFirstYear)];
      path.ret.push_back(stocks * row.stocks + (1 - stocks) * row.bonds);
      path.inflation.push_back(row.inflation);
      path.cash.push_back(row.cash);
    } else {
      path.ret.push_back(h.assume.ret);
      path.inflation.push_back(h.assume.inflation);
      path.cash.push_back(h.assume.cash_rate);
    }
  }
  return path;
}

// A 30-year plan gives 2025 + 1 - 30 = 1996, the last start whose years all lie in the table, and
// a 20-year plan gives 2006. Longer plans also stop at 1996 and run their later years on the
// assumptions.
std::int32_t last_start(int years) { return years > 30 ? 1996 : kLastYear + 1 - years; }

Backtest run(const Household& h, const Plan& plan) {
  Backtest bt;
  const int n = Sim(h).years();
  bt.years = n;
  bt.last = last_start(n);

  std::vector<Outcome> outcomes;
  std::vector<double> values;
  for (std::int32_t y = kFirstYear; y <= bt.last; ++y) {
    const Sim sim = sim_from(h, y, n);
    std::vector<YearOut> rows;
    const Outcome outcome = sim.run(plan, sim.deaths_for(Who::Both), &rows);
    Run r;
    r.start = y;
    r.value = outcome.value;
    r.runs_out = outcome.first_short;
    r.ok = outcome.shortfall < 1;
    r.worst_drop = worst_drop(rows);
    if (r.ok) ++bt.passed;
    if (bt.runs.empty() || r.value < bt.worst.value) bt.worst = r;
    bt.runs.push_back(r);
    outcomes.push_back(outcome);
    values.push_back(r.value);
  }
  bt.total = static_cast<std::int32_t>(bt.runs.size());
  bt.share = bt.total > 0 ? static_cast<double>(bt.passed) / bt.total : 0;
  bt.median_value = median(values);
  bt.safe_month = safe_month(h, plan, bt.last, n);
  bt.bear = bear_test(h, plan, bt.last, n, outcomes);

  for (const EpisodeName& e : kEpisodes) {
    const Sim sim = sim_from(h, e.from, n);
    std::vector<YearOut> rows;
    const Outcome outcome = sim.run(plan, sim.deaths_for(Who::Both), &rows);
    Episode episode{e.key, e.name, e.from, outcome.value, outcome.first_short, {}};
    for (const YearOut& r : rows)
      episode.series.push_back({today(r.end_pretax, r), today(r.end_roth, r),
                                today(r.end_taxable, r), today(r.end_cash, r)});
    bt.named.push_back(std::move(episode));
  }
  return bt;
}

double safe_month(const Household& h, const Plan& plan, std::int32_t last, int years) {
  Household trial = h;
  const auto funds = [&](double month) {
    trial.spend_month = month;
    return survives(trial, plan, last, years);
  };
  // The top of the search is twice today's spending but at least 2000, or 2000 when spending is
  // NaN. If even that top survives every start, it is the answer.
  const double upper = std::isnan(h.spend_month) ? 2000 : std::max(2 * h.spend_month, 2000.0);
  if (funds(upper)) return floor50(upper);
  double low = 0, high = upper;
  // Keeps `low` funded (or 0) and `high` unfunded, halving the gap until it is under 25 or 14
  // probes are spent. From 2000 it stops after 7 probes, at a gap of 15.625.
  for (int trial_count = 0; trial_count < 14 && high - low >= 25; ++trial_count) {
    const double mid = (low + high) / 2;
    (funds(mid) ? low : high) = mid;
  }
  // Rounds down to a multiple of 50: 1937.5 gives 1900.
  return floor50(low);
}

std::vector<Guard> guardrails(const Household& h, const Plan& plan) {
  const int n = Sim(h).years();
  const std::int32_t last = last_start(n);
  std::vector<Guard> out;
  for (const double scale : {0.75, 0.85, 1.0, 1.2}) {
    Household scaled = h;
    for (Person& p : scaled.people) {
      p.pretax *= scale;
      p.basis *= scale;
      p.roth *= scale;
      p.p457 *= scale;
    }
    scaled.cash *= scale;
    scaled.taxable *= scale;
    double lots = 0;
    for (Lot& lot : scaled.lots) {
      lot.value *= scale;
      lot.basis *= scale;
      lots += lot.value;
    }
    // Counts the taxable holdings once, as the larger of the stated total and the lots' sum, then
    // adds cash, each person's pretax and Roth balances and the inherited IRA balances.
    double savings = std::max(scaled.taxable, lots) + scaled.cash;
    for (const Person& p : scaled.people) savings += p.pretax + p.roth;
    for (Inherited& ira : scaled.inherited) {
      ira.balance *= scale;
      savings += ira.balance;
    }
    out.push_back({scale, savings, safe_month(scaled, plan, last, n)});
  }
  return out;
}

} // namespace kestrova::history
