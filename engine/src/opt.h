#pragma once
// The plan optimizer: simple seed strategies, searches over claiming ages and
// the taxable-account switches, and coordinate sweeps over the yearly amounts
// that try the incomes where the score jumps (bracket tops, surcharge lines,
// cliffs) rather than a blind grid.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim.h"
#include "task_pool.h"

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

// A score worked out ahead on one of the search's threads, with the
// simulated years it took.
struct Trial {
  double score = 0;
  std::uint64_t years = 0;
};

class Opt {
public:
  // `threads` share the trial runs. The search takes the trials' results in
  // the order it would have run them and counts their years then, so the
  // plan, the budget's cut-off and every figure are the same for any number.
  Opt(const Sim& sim, std::uint64_t budget, int sweeps, unsigned threads = search_threads());
  ~Opt();
  Opt(const Opt&) = delete;
  Opt& operator=(const Opt&) = delete;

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
  // Fills scenario s of `into` (sized for every scenario).
  void record_states(const Plan& plan, std::size_t s, Saved& into) const;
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
  struct Crew; // the threads, each with its own simulator and optimizer

  bool spent() const { return sim_.steps() > budget_; }
  // Runs trial(i, optimizer) for i in [0, count) on the crew's threads, each
  // with its own simulator, and gives each score with its years.
  std::vector<Trial> trials(std::size_t count,
                            const std::function<double(std::size_t, const Opt&)>& trial) const;
  // A trial's score taken as if run here: its years are counted now.
  double taken(const Trial& trial) const {
    sim_.count_years(trial.years);
    return trial.score;
  }
  double available(int y, const St& st, int coord) const;
  // Year y run from `st` with the coordinate's value set: its probe.
  Probe trial_year(int y, const St& st, const Plan& plan, const Deaths& deaths, int coord,
                   double value) const;
  void pad(Plan& plan) const;

  const Sim& sim_;
  std::uint64_t budget_;
  int sweeps_;
  std::vector<Scenario> scenarios_;
  std::unique_ptr<Crew> crew_; // none when searching alone
};

} // namespace kestrova
