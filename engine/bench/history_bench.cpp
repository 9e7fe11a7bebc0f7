// Wall time of the historical backtest and the guardrails on the three sample
// households, each with the plan a quick search finds for it.

#include <benchmark/benchmark.h>

#include <string>

#include "fixtures.h"
#include "history.h"
#include "opt.h"

namespace kestrova {
namespace {

struct Sample {
  Household household;
  Plan plan;
};

Sample sample(const std::string& name) {
  Sample s{fixtures::household(fixtures::sample_text(name)), {}};
  const Sim sim(s.household);
  const Effort quick = plan_effort("quick");
  Opt opt(sim, quick.budget, quick.sweeps);
  s.plan = opt.optimize(std::nullopt).plan;
  return s;
}

void backtest(benchmark::State& state, const std::string& name) {
  const Sample s = sample(name);
  for (auto _ : state) benchmark::DoNotOptimize(history::run(s.household, s.plan));
}

void guardrails(benchmark::State& state, const std::string& name) {
  const Sample s = sample(name);
  for (auto _ : state) benchmark::DoNotOptimize(history::guardrails(s.household, s.plan));
}

#define KESTROVA_HISTORY_BENCH(name)                                                               \
  BENCHMARK_CAPTURE(backtest, name, std::string(#name))->Unit(benchmark::kMillisecond);            \
  BENCHMARK_CAPTURE(guardrails, name, std::string(#name))->Unit(benchmark::kMillisecond)

KESTROVA_HISTORY_BENCH(tom);
KESTROVA_HISTORY_BENCH(ken);
KESTROVA_HISTORY_BENCH(ruth);

} // namespace
} // namespace kestrova

BENCHMARK_MAIN();
