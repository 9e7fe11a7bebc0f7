#pragma once
// The plan optimizer: simple seed strategies, searches over claiming ages and
// the taxable-account switches, and coordinate sweeps over the yearly amounts
// that try the incomes where the score jumps (bracket tops, surcharge lines,
// cliffs) rather than a blind grid.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim.h"

namespace kestrova {

// A named simple strategy the report compares the plan with.
struct Named {
  std::string key;
  std::string name;
  Plan plan;

  template <class Self, class F>
  static void fields(Self& s, F&& f) {
    f("key", s.key);
    f("name", s.name);
    f("plan", s.plan);
  }
};

struct OptResult {
  Plan plan;
  std::vector<Named> named; // "nothing", "fill12", "fill22", "fill24"
  double score = 0;         // the plan's exact score
};

// Work limits by request: the budget in simulated years and the most sweeps.
struct Effort {
  std::uint64_t budget;
  int sweeps;
};
Effort plan_effort(const std::string& effort);
Effort compare_effort(const std::string& effort);

// A yearly amount worth trying, with the guard code that goes with it.
struct Candidate {
  double value = 0;
  int guard = 0;
};

// Seed plans: required withdrawals only, or each year's draw filling an
// ordinary bracket, or filling it but kept under the first Medicare
// surcharge line.
enum class Baseline : std::uint8_t { RequiredOnly, FillBracket, FillUnderMedicare };

// Plan vectors the sweep walks: pre-tax draws, inherited IRAs, advisor lots.
enum Coord : int { kDraw = 0, kInherited = 1, kUnwind = 2 };

class Opt {
public:
  Opt(const Sim& sim, std::uint64_t budget, int sweeps);

  OptResult optimize(const std::optional<Plan>& warm);

  // The page's previous plan made a start: its vectors padded to the horizon
  // (draws with the last draw) and unwinding cut at the advisor's window.
  Plan warm_start(const Plan& warm) const;

  // Improves the plan's years from k on.
  void refine(Plan& plan, int k);

  // The plan's score: the scenario scores weighted.
  double score(const Plan& plan) const;

  // Start-of-year states of every year under every scenario, and each
  // scenario's score, from which later years can be scored again.
  struct Saved {
    Plan plan; // the plan they were run with
    std::vector<std::vector<St>> states;
    // Simulated years counted before each year, and at the end.
    std::vector<std::vector<std::uint64_t>> counted;
    std::vector<double> scores;
  };
  Saved states(const Plan& plan) const;
  double score_from(int k, const Saved& saved, const Plan& plan) const;

  Plan baseline(Baseline mode, int bracket, const std::array<std::uint32_t, 2>& claims) const;
  std::vector<std::uint32_t> claim_options(int k) const;
  double search_claims(Plan& plan, double score) const;
  double search_switches(Plan& plan, double score) const;
  double sweep(Plan& plan, double score, int k) const;
  bool live(int y, const St& st, int coord) const;
  std::vector<Candidate> candidates(int y, const St& st, const Plan& plan, const Deaths& deaths,
                                    int coord) const;

private:
  bool spent() const { return sim_.steps() > budget_; }
  double available(int y, const St& st, int coord) const;
  void pad(Plan& plan) const;

  const Sim& sim_;
  std::uint64_t budget_;
  int sweeps_;
  std::vector<Scenario> scenarios_;
};

} // namespace kestrova
