#pragma once
// The plan run over history: one run per start year since 1928 on the
// markets and inflation that followed, the spending that would have survived
// every start, four named episodes, a test of converting more after a crash,
// and the safe spending at scaled savings.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "json.h"
#include "sim.h"

namespace kestrova::history {

using kestrova::to_json; // records here write themselves like the engine's others

// One year of the published record, rates as fractions.
struct Row {
  std::int32_t year;
  double stocks;    // total return of US stocks, dividends included
  double bonds;     // total return of 10-year US Treasuries
  double cash;      // 3-month Treasury bill rate
  double inflation; // consumer prices
};

inline constexpr std::int32_t kFirstYear = 1928;
inline constexpr std::int32_t kLastYear = 2025;

// The table, 1928 through 2025.
const std::array<Row, kLastYear - kFirstYear + 1>& table();

// The market path of `count` years from `start`: the household's stock share
// of stocks and the rest in bonds; years after the record take the
// household's steady assumptions.
MarketPath path_from(const Household& h, std::int32_t start, int count);

// The last start year whose runs are (up to 30-year plans) all history.
std::int32_t last_start(int years);

struct Run {
  std::int32_t start = 0;
  double value = 0;
  std::int32_t runs_out = 0;
  bool ok = false;
  double worst_drop = 0;

  template <class Self, class F>
  static void fields(Self& s, F&& f) {
    f("start", s.start);
    f("value", s.value);
    f("runs_out", s.runs_out);
    f("ok", s.ok);
    f("worst_drop", s.worst_drop);
  }
};

struct Episode {
  std::string key, name;
  std::int32_t from = 0;
  double value = 0;
  std::int32_t runs_out = 0;
  std::vector<std::array<double, 4>> series; // year-end pretax, Roth, taxable, cash

  template <class Self, class F>
  static void fields(Self& s, F&& f) {
    f("key", s.key);
    f("name", s.name);
    f("from", s.from);
    f("value", s.value);
    f("runs_out", s.runs_out);
    f("series", s.series);
  }
};

// Converting half again as much in the year after a crash.
struct Bear {
  std::int32_t windows = 0;
  std::int32_t better = 0;
  double median_gain = 0;

  template <class Self, class F>
  static void fields(Self& s, F&& f) {
    f("windows", s.windows);
    f("better", s.better);
    f("median_gain", s.median_gain);
  }
};

struct Backtest {
  std::int32_t first = kFirstYear;
  std::int32_t last = 0;
  std::int32_t years = 0;
  std::vector<Run> runs;
  std::int32_t passed = 0;
  std::int32_t total = 0;
  double share = 0;
  double safe_month = 0;
  Run worst;
  double median_value = 0;
  std::vector<Episode> named;
  Bear bear;

  template <class Self, class F>
  static void fields(Self& s, F&& f) {
    f("first", s.first);
    f("last", s.last);
    f("years", s.years);
    f("runs", s.runs);
    f("passed", s.passed);
    f("total", s.total);
    f("share", s.share);
    f("safe_month", s.safe_month);
    f("worst", s.worst);
    f("median_value", s.median_value);
    f("named", s.named);
    f("bear", s.bear);
  }
};

// The plan over every historical start of a cleaned household.
Backtest run(const Household& h, const Plan& plan);

// The largest monthly spending, a multiple of 50, that the plan would have
// funded from every start year through `last`, searched up to twice today's
// spending.
double safe_month(const Household& h, const Plan& plan, std::int32_t last, int years);

// One row of the guardrails: savings scaled by `scale`, and the spending
// they would safely fund.
struct Guard {
  double scale = 0;
  double savings = 0;
  double safe_month = 0;

  template <class Self, class F>
  static void fields(Self& s, F&& f) {
    f("scale", s.scale);
    f("savings", s.savings);
    f("safe_month", s.safe_month);
  }
};

// Safe spending at 0.75, 0.85, 1.0 and 1.2 times today's savings.
std::vector<Guard> guardrails(const Household& h, const Plan& plan);

} // namespace kestrova::history
