// Nanoseconds per simulated year in the quick (probe) form, on the three
// sample households.

#include <benchmark/benchmark.h>

#include <string>

#include "fixtures.h"
#include "sim.h"

namespace kestrova {
namespace {

Household sample(const std::string& name) {
  return fixtures::household(fixtures::sample_text(name));
}

void simulated_year(benchmark::State& state, const std::string& name) {
  const Sim sim(sample(name));
  Plan plan;
  plan.draw.assign(60, 90'000);
  const Deaths deaths = sim.deaths_for(Who::Both);
  const std::uint64_t before = sim.steps();
  for (auto _ : state) {
    const Outcome out = sim.run(plan, deaths);
    benchmark::DoNotOptimize(out);
  }
  const double years = static_cast<double>(sim.steps() - before);

  state.counters["ns_per_year"] =
      benchmark::Counter(years, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK_CAPTURE(simulated_year, tom, std::string("tom"));
BENCHMARK_CAPTURE(simulated_year, ken, std::string("ken"));
BENCHMARK_CAPTURE(simulated_year, ruth, std::string("ruth"));

} // namespace
} // namespace kestrova

BENCHMARK_MAIN();
