#include "opt.h"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "api.h"
#include "fixtures.h"
#include "sim_math.h"
#include "task_pool.h"

namespace kestrova {
namespace {

Household make(const std::string& text) { return fixtures::household(text); }
std::string fixture(const std::string& name) { return fixtures::sample_text(name); }

TEST(Opt, ClaimOptions) {
  // Born July 1961: 773.5 months old at the start.
  const Sim sim(make(R"({"people": [{"birth_year": 1961, "birth_month": 7, "pia": 2000},
      {"birth_year": 1958, "pia": 1500, "claim": 800}]})"));
  const Opt opt(sim, 1'000'000, 2);
  EXPECT_EQ(opt.claim_options(0), (std::vector<std::uint32_t>{774, 780, 792, 804, 816, 828, 840}));
  EXPECT_EQ(opt.claim_options(1), (std::vector<std::uint32_t>{800})); // fixed
  const struct {
    const char* person;
    std::vector<std::uint32_t> options;
  } cases[] = {
      {R"({"birth_year": 1970, "pia": 1000})",
       {744, 756, 768, 780, 792, 804, 816, 828, 840}}, // not yet 62
      {R"({"birth_year": 1950, "pia": 1000})", {840}}, // past 70
      {R"({"birth_year": 1964, "birth_month": 1, "pia": 1000})",
       {744, 756, 768, 780, 792, 804, 816, 828, 840}},
      {R"({"birth_year": 1960, "ss_now": 900, "pia": 1000})", {804}}, // already paid
      {R"({"birth_year": 1960})", {804}},                             // no benefit
  };
  for (const auto& c : cases) {
    const Sim s(make(std::string(R"({"people": [)") + c.person + "]}"));
    EXPECT_EQ(Opt(s, 1, 1).claim_options(0), c.options) << c.person;
  }
}

TEST(Opt, SearchesThatHaveNothingToTry) {
  // One person, fixed claim, no taxable money: no claim or switch trial runs.
  const Sim sim(make(R"({"people": [{"birth_year": 1960, "pia": 2000, "claim": 800,
      "pretax": 500000}]})"));
  const Opt opt(sim, 10'000'000, 2);
  Plan plan;
  const double s = opt.score(plan);
  const std::uint64_t before = sim.steps();
  EXPECT_EQ(opt.search_claims(plan, s), s);
  EXPECT_EQ(opt.search_switches(plan, s), s);
  EXPECT_EQ(sim.steps(), before);
}

TEST(Opt, Candidates) {
  const Sim tiny(make(R"({"people": [{"birth_year": 1960, "pretax": 0.5}]})"));
  const Opt small(tiny, 1'000'000, 2);
  Plan plan;
  plan.draw = {0.25};
  plan.guard = {3};
  const std::vector<Candidate> two =
      small.candidates(0, tiny.init(), plan, tiny.deaths_for(Who::Both), kDraw);
  ASSERT_EQ(two.size(), 2U);
  EXPECT_EQ(two[1].value, 0.25);
  EXPECT_EQ(two[1].guard, 3);

  const auto guards = [](const char* state, int coord) {
    const Sim sim(make(std::string(R"({"state": ")") + state + R"(", "people": [
        {"birth_year": 1960, "pretax": 3000000}], "spend_month": 1000, "cash": 500000,
        "inherited": [{"balance": 900000, "death_year": 2024}]})"));
    const Opt opt(sim, 10'000'000, 2);
    std::vector<int> out;
    std::vector<double> values;
    for (const Candidate& c :
         opt.candidates(0, sim.init(), Plan{}, sim.deaths_for(Who::Both), coord)) {
      out.push_back(c.guard);
      values.push_back(c.value);
    }
    for (std::size_t i = 1; i < values.size(); ++i) EXPECT_GT(values[i] - values[i - 1], 1.0);
    return out;
  };
  const auto count = [](const std::vector<int>& xs, int g) {
    return std::count(xs.begin(), xs.end(), g);
  };
  const std::vector<int> nm = guards("NM", kDraw);
  EXPECT_EQ(count(nm, 7), 1); // one AGI line in New Mexico
  EXPECT_EQ(count(nm, 8) + count(nm, 9), 0);
  const std::vector<int> nj = guards("NJ", kDraw);
  EXPECT_EQ(count(nj, 7) + count(nj, 8) + count(nj, 9), 3);
  EXPECT_GE(count(nj, 1) + count(nj, 2) + count(nj, 3), 1); // Medicare lines with their guards
  const std::vector<int> inherited = guards("NJ", kInherited);
  EXPECT_GT(inherited.size(), 10U);
  EXPECT_EQ(count(inherited, 0), static_cast<long>(inherited.size())); // guards dropped
}

TEST(Opt, WarmStartPadding) {
  const Sim sim(make(R"({"people": [{"birth_year": 1960, "pretax": 900000}],
      "advisor": {"active": true, "years": 3}, "taxable": 100000})"));
  const Opt opt(sim, 1, 1);
  Plan warm;
  warm.draw = {10, 20};
  warm.unwind = {5, 5, 5, 5, 5};
  const Plan padded = opt.warm_start(warm);
  ASSERT_EQ(padded.draw.size(), static_cast<std::size_t>(sim.years()));
  EXPECT_EQ(padded.draw[1], 20);
  EXPECT_EQ(padded.draw.back(), 20); // the last draw, not 0
  EXPECT_EQ(padded.guard.back(), 0);
  EXPECT_EQ(padded.unwind[2], 5);
  EXPECT_EQ(padded.unwind[3], 0); // beyond the advisor's window
  EXPECT_EQ(padded.unwind.back(), 0);
}

TEST(Opt, OptimizesAndAnswersDeterministically) {
  const std::string input = R"({"household": )" + fixture("ruth") + R"(, "effort": "quick"})";
  const std::string first = optimize_answer(input);
  EXPECT_EQ(first, optimize_answer(input));
  const json::Json out = json::Json::parse(first);
  ASSERT_EQ(out["named"].size(), 4U);
  EXPECT_EQ(out["named"][0]["key"], "nothing");
  EXPECT_EQ(out["named"][3]["name"], "Fill the 24% bracket");
  EXPECT_LE(out["steps"].get<double>(), 600'000 + 100'000);

  // Never below the best seed.
  const Household h = make(fixture("ruth"));
  const Sim sim(h);
  Opt opt(sim, 600'000, 2);
  const OptResult result = opt.optimize(std::nullopt);
  for (const Named& n : result.named) EXPECT_GE(result.score, opt.score(n.plan) - 1.0) << n.key;

  // A warm plan equal in its yearly amounts to a start adds no third start:
  // the best named seed is always one of the two starts.
  const Named* best_named = &result.named[0];
  for (const Named& n : result.named)
    if (opt.score(n.plan) > opt.score(best_named->plan)) best_named = &n;
  const Sim plain(h), again(h), other(h);
  Opt(plain, 600'000, 2).optimize(std::nullopt);
  Opt(again, 600'000, 2).optimize(best_named->plan);
  EXPECT_EQ(again.steps(), plain.steps());
  Plan different = best_named->plan;
  different.draw[0] += 5'000;
  Opt(other, 600'000, 2).optimize(different);
  EXPECT_GT(other.steps(), plain.steps());
}

TEST(Opt, ConvertsWhileTheLowBracketsAreOpen) {
  // A large pre-tax balance, no other income, years before Social Security:
  // drawing in the low brackets now beats larger required withdrawals later.
  const Sim sim(make(R"({"people": [{"birth_year": 1966, "pretax": 2500000, "pia": 2500}],
      "spend_month": 3000, "cash": 200000})"));
  Opt opt(sim, 600'000, 2);
  const OptResult result = opt.optimize(std::nullopt);
  EXPECT_GT(result.plan.draw[0], 30'000);
  EXPECT_GT(result.plan.draw[1], 30'000);
  EXPECT_GT(result.score, opt.score(result.named[0].plan) + 10'000);
}

TEST(Opt, BudgetStopsTheSearch) {
  const Household h = make(fixture("tom"));
  const Sim sim(h);
  Opt opt(sim, 0, 30); // spent before any search: the best seed, rounded
  const OptResult result = opt.optimize(std::nullopt);
  double best_seed = -1e300;
  for (const Named& n : result.named) best_seed = std::max(best_seed, opt.score(n.plan));
  EXPECT_GE(result.score, best_seed - 1.0);
}

TEST(Opt, QuickStopsAfterTwoRounds) {
  const Household h = make(fixture("tom"));
  const Sim two(h), many(h);
  Opt(two, 600'000, 2).optimize(std::nullopt);
  Opt(many, 600'000, 30).optimize(std::nullopt);
  EXPECT_LT(two.steps(), many.steps()); // the round limit ends the search first
  EXPECT_GE(many.steps(), 600'000U);    // the budget ends it ...
  EXPECT_LT(many.steps(), 700'000U);    // ... soon after it is spent
}

TEST(Opt, RefineChangesOnlyLaterYears) {
  const Household h = make(fixture("ruth"));
  const Sim sim(h);
  Opt opt(sim, 300'000, 2);
  const OptResult quick = opt.optimize(std::nullopt);
  Plan plan = quick.named[0].plan; // nothing drawn
  const double before = opt.score(plan);
  Opt refiner(sim, sim.steps() + 200'000, 30);
  refiner.refine(plan, 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(plan.draw[static_cast<std::size_t>(i)], 0) << i;
  EXPECT_GT(refiner.score(plan), before);
}

// A trial scored from year k gives the score and the simulated-year count of
// re-simulating every scenario's years from k, whether or not the trial
// rejoins the saved plan's states on the way.
TEST(Opt, ScoreFromMatchesTheWholeTail) {
  const Household h = make(fixture("tom"));
  const Sim sim(h);
  const Opt opt(sim, 1'000'000, 2);
  // Guarded years run several trial years each, so the counts tell whether
  // the years after a rejoin are counted as they were run.
  Plan saved_plan = opt.baseline(Baseline::FillBracket, 3, {804, 804});
  std::fill(saved_plan.guard.begin(), saved_plan.guard.end(), kFirstIrmaaGuard);
  const Opt::Saved saved = opt.states(saved_plan);
  const std::vector<Scenario> scenarios = sim.scenarios();

  const auto whole_tail = [&](int k, const Plan& plan, std::uint64_t& years) {
    const Sim fresh(h);
    double total = 0;
    for (std::size_t s = 0; s < scenarios.size(); ++s) {
      St st = saved.states[s][static_cast<std::size_t>(k)];
      const int horizon = fresh.horizon(scenarios[s].death);
      for (int i = k; i < horizon; ++i) fresh.step(i, st, plan, scenarios[s].death, nullptr);
      total += scenarios[s].weight * fresh.outcome(st, horizon).score;
    }
    years = fresh.steps();
    return total;
  };

  const int k = 3;
  const auto at = [](std::vector<double>& xs, int i) -> double& {
    return xs[static_cast<std::size_t>(i)];
  };
  const struct {
    const char* change;
    std::function<void(Plan&)> apply;
  } cases[] = {
      {"nothing", [](Plan&) {}},
      {"the year's draw", [&](Plan& p) { at(p.draw, k) += 5'000; }},
      {"a draw beyond the balance", [&](Plan& p) { at(p.draw, k) = 1e9; }},
      {"a pair of years", [&](Plan& p) { at(p.draw, k) += 5'000, at(p.draw, k + 1) = 0; }},
      {"a looser guard", [&](Plan& p) { p.guard[k] = kFirstIrmaaGuard + 4; }},
      {"no guard", [&](Plan& p) { p.guard[k] = kNoGuard; }},
      {"a later year only", [&](Plan& p) { at(p.draw, k + 6) += 20'000; }},
      {"the claiming ages",
       [](Plan& p) {
         p.claim = {840, 744};
       }},
  };
  for (const auto& c : cases) {
    Plan plan = saved_plan;
    c.apply(plan);
    std::uint64_t expected_years = 0;
    const double expected = whole_tail(k, plan, expected_years);
    const std::uint64_t before = sim.steps();
    EXPECT_EQ(opt.score_from(k, saved, plan), expected) << c.change;
    EXPECT_EQ(sim.steps() - before, expected_years) << c.change;
  }
}

// Trials scored ahead on other threads are taken in the order the search
// would have run them: the plan, its score and the years counted are the
// same bit for bit, where the budget cuts a sweep short too, with every
// coordinate the sweep walks (draws, inherited IRAs, the advisor's lots).
TEST(Opt, ThreadsAnswerTheSame) {
  const Household h = make(R"({"state": "NJ", "married": true, "people": [
      {"birth_year": 1959, "pretax": 1500000, "pia": 2600},
      {"birth_year": 1962, "pretax": 400000, "pia": 1300}],
      "taxable": 300000, "cash": 80000, "spend_month": 7000,
      "inherited": [{"balance": 400000, "death_year": 2023}],
      "advisor": {"active": true, "years": 3}})");
  const auto same_plan = [](const Plan& a, const Plan& b) {
    const auto bits = [](const std::vector<double>& xs, const std::vector<double>& ys) {
      return xs.size() == ys.size() &&
             std::equal(xs.begin(), xs.end(), ys.begin(),
                        [](double x, double y) { return same_bits(x, y); });
    };
    return bits(a.draw, b.draw) && bits(a.inh, b.inh) && bits(a.unwind, b.unwind) &&
           a.guard == b.guard && a.claim == b.claim && same_bits(a.keep, b.keep) &&
           a.harvest == b.harvest;
  };
  for (const std::uint64_t budget : {120'000ULL, 500'000ULL}) {
    const Sim alone(h);
    Opt one(alone, budget, 30, 1);
    const OptResult expected = one.optimize(std::nullopt);
    Plan refined_alone = expected.named[0].plan;
    Opt(alone, alone.steps() + budget / 4, 30, 1).refine(refined_alone, 4);
    for (const unsigned threads : {2U, 3U}) {
      const Sim shared(h);
      Opt many(shared, budget, 30, threads);
      const OptResult got = many.optimize(std::nullopt);
      EXPECT_TRUE(same_plan(got.plan, expected.plan)) << budget << " " << threads;
      EXPECT_TRUE(same_bits(got.score, expected.score)) << budget << " " << threads;
      Plan refined = expected.named[0].plan;
      Opt(shared, shared.steps() + budget / 4, 30, threads).refine(refined, 4);
      EXPECT_TRUE(same_plan(refined, refined_alone)) << budget << " " << threads;
      EXPECT_EQ(shared.steps(), alone.steps()) << budget << " " << threads;
    }
  }
}

TEST(TaskPool, RunsEveryTaskOnceAndPassesAFailureOn) {
  TaskPool pool(3);
  ASSERT_EQ(pool.size(), 3U);
  for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{50}}) {
    std::vector<int> runs(count, 0);
    std::vector<unsigned> seats(count, 99);
    pool.run(count, [&](std::size_t i, unsigned seat) {
      ++runs[i];
      seats[i] = seat;
    });
    EXPECT_EQ(std::count(runs.begin(), runs.end(), 1), static_cast<long>(count)) << count;
    EXPECT_TRUE(std::all_of(seats.begin(), seats.end(), [](unsigned s) { return s < 3; }));
  }
  EXPECT_THROW(pool.run(20,
                        [](std::size_t i, unsigned) {
                          if (i == 7) throw std::runtime_error("task 7");
                        }),
               std::runtime_error);
  int after = 0;
  pool.run(1, [&](std::size_t, unsigned) { ++after; }); // still usable
  EXPECT_EQ(after, 1);
}

TEST(Effort, Budgets) {
  EXPECT_EQ(plan_effort("quick").budget, 600'000U);
  EXPECT_EQ(plan_effort("quick").sweeps, 2);
  EXPECT_EQ(plan_effort("deep").budget, 8'000'000U);
  EXPECT_EQ(plan_effort("full").budget, 3'000'000U);
  EXPECT_EQ(plan_effort("").sweeps, 30);
  EXPECT_EQ(compare_effort("full").budget, 3'000'000U);
  EXPECT_EQ(compare_effort("deep").sweeps, 12);
  EXPECT_EQ(compare_effort("quick").budget, 900'000U);
  EXPECT_EQ(compare_effort("").sweeps, 3);
}

} // namespace
} // namespace kestrova
