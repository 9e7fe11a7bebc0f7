// Wall time of whole optimizations ("quick", "full", "deep") on the three
// sample households, with the simulated years they ran.

#include <benchmark/benchmark.h>

#include <string>

#include "fixtures.h"
#include "opt.h"

namespace kestrova {
namespace {

Household sample(const std::string& name) {
  return fixtures::household(fixtures::sample_text(name));
}

void optimize(benchmark::State& state, const std::string& name, const std::string& effort) {
  const Household h = sample(name);
  const Effort e = plan_effort(effort);
  double years = 0;
  for (auto _ : state) {
    const Sim sim(h);
    Opt opt(sim, e.budget, e.sweeps);
    const OptResult result = opt.optimize(std::nullopt);
    benchmark::DoNotOptimize(result);
    years += static_cast<double>(sim.steps());
  }
  state.counters["years"] = years / static_cast<double>(state.iterations());
  state.counters["ns_per_year"] =
      benchmark::Counter(years, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

#define KESTROVA_OPT_BENCH(name)                                                                   \
  BENCHMARK_CAPTURE(optimize, name##_quick, std::string(#name), std::string("quick"))              \
      ->Unit(benchmark::kMillisecond);                                                             \
  BENCHMARK_CAPTURE(optimize, name##_full, std::string(#name), std::string("full"))                \
      ->Unit(benchmark::kMillisecond);                                                             \
  BENCHMARK_CAPTURE(optimize, name##_deep, std::string(#name), std::string("deep"))                \
      ->Unit(benchmark::kMillisecond)

KESTROVA_OPT_BENCH(tom);
KESTROVA_OPT_BENCH(ken);
KESTROVA_OPT_BENCH(ruth);

} // namespace
} // namespace kestrova

BENCHMARK_MAIN();
