// Nanoseconds per state tax computation, over all 51 states.

#include <benchmark/benchmark.h>

#include "states.h"

namespace kestrova {
namespace {

StateIn retired_couple() {
  StateIn in;
  in.joint = true;
  in.age = {68, 66};
  in.alive = {true, true};
  in.ira = {60'000, 20'000};
  in.conversion = {20'000, 0};
  in.pension = {12'000, 0};
  in.federal_pension = {12'000, 0};
  in.agi = 151'800;
  in.federal_taxable = 105'300;
  in.federal_tax = 11'900;
  in.federal_std = 35'500;
  in.taxable_interest = 5'000;
  in.dividends = 12'000;
  in.capital_gain = 20'000;
  in.lt_gain = 20'000;
  in.social_security = 48'000;
  in.taxable_ss = 40'800;
  in.price = 1.13;
  return in;
}

void all_states(benchmark::State& state) {
  StateIn in = retired_couple();
  const StateOverride off;
  for (auto _ : state) {
    for (int s = 0; s < kStateCount; ++s) {
      benchmark::DoNotOptimize(in);
      StateOut out = state_tax(s, in, off);
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(state.iterations() * kStateCount);
}

BENCHMARK(all_states);

} // namespace
} // namespace kestrova

BENCHMARK_MAIN();
