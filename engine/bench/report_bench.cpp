// Wall time of whole "plan" requests ("quick", "full") on the three sample
// households, and of the report's own runs around the optimizer's answer.

#include <benchmark/benchmark.h>

#include <string>

#include "api.h"
#include "fixtures.h"
#include "report.h"

namespace kestrova {
namespace {

void plan_request(benchmark::State& state, const std::string& name, const std::string& effort) {
  const std::string input =
      R"({"effort": ")" + effort + R"(", "household": )" + fixtures::sample_text(name) + "}";
  for (auto _ : state) benchmark::DoNotOptimize(call("plan", input));
}

void report_only(benchmark::State& state, const std::string& name, const std::string& effort) {
  const Household h = fixtures::household(fixtures::sample_text(name));
  const Effort e = plan_effort(effort);
  const Sim searched(h);
  Opt opt(searched, e.budget, e.sweeps);
  const OptResult best = opt.optimize(std::nullopt);
  for (auto _ : state) {
    const Sim sim(h);
    benchmark::DoNotOptimize(report_of(sim, best));
  }
}

#define KESTROVA_REPORT_BENCH(name)                                                                \
  BENCHMARK_CAPTURE(plan_request, name##_quick, std::string(#name), std::string("quick"))          \
      ->Unit(benchmark::kMillisecond);                                                             \
  BENCHMARK_CAPTURE(plan_request, name##_full, std::string(#name), std::string("full"))            \
      ->Unit(benchmark::kMillisecond);                                                             \
  BENCHMARK_CAPTURE(report_only, name##_quick, std::string(#name), std::string("quick"))           \
      ->Unit(benchmark::kMillisecond);                                                             \
  BENCHMARK_CAPTURE(report_only, name##_full, std::string(#name), std::string("full"))             \
      ->Unit(benchmark::kMillisecond)

KESTROVA_REPORT_BENCH(tom);
KESTROVA_REPORT_BENCH(ken);
KESTROVA_REPORT_BENCH(ruth);

} // namespace
} // namespace kestrova

BENCHMARK_MAIN();
