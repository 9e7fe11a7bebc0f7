#pragma once
// The year-by-year simulator and the plan it runs.

#include <array>
#include <cstdint>
#include <vector>

#include "json.h"

namespace kestrova {

// The decision variables of one drawdown plan. Per-year vectors are indexed by
// plan year (0 = start year); a year beyond a vector takes 0.
struct Plan {
  std::array<std::uint32_t, 2> claim{804, 804}; // claiming age in months, per person
  std::vector<double> draw;                     // pre-tax withdrawal target, start-year dollars
  double keep = 1.0;                            // gain-fraction threshold for selling taxable lots
  bool harvest = false;                         // realize long-term gains up to the 0% band
  std::vector<std::uint8_t> guard;              // income guard code per year
  std::vector<double> inh;                      // inherited-IRA withdrawal target
  std::vector<double> unwind;                   // advisor-held lots to sell
  bool keep_advisor = false;
  bool nocap = false;

  template <class Self, class F>
  static void fields(Self& s, F&& f) {
    f("claim", s.claim);
    f("draw", s.draw);
    f("keep", s.keep);
    f("harvest", s.harvest);
    f("guard", s.guard);
    f("inh", s.inh);
    f("unwind", s.unwind);
    f("keep_advisor", s.keep_advisor);
    f("nocap", s.nocap);
  }
};

// A plan is read from an object, or from its nine values as an array.
void read_json(json::Reader& r, const json::Value& v, Plan& plan);

} // namespace kestrova
