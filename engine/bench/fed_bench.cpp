// Nanoseconds per federal return for a few typical years.

#include <benchmark/benchmark.h>

#include "fed.h"
#include "fixtures.h"

namespace kestrova {
namespace {

FedIn working_itemizer() {
  FedIn in;
  in.joint = true;
  in.wages = 260'000;
  in.taxable_interest = 2'000;
  in.salt = 18'000;
  in.mortgage = 22'000;
  in.charity = 5'000;
  return in;
}

FedIn property_sale() {
  FedIn in;
  in.seniors = 1;
  in.social_security = 30'000;
  in.ira = in.ira_taxable = 150'000;
  in.lt_gain = 250'000;
  in.sec1250_gain = 60'000;
  in.other_nii = 12'000;
  return in;
}

FedIn loss_year() {
  FedIn in;
  in.pensions = in.pensions_taxable = 40'000;
  in.st_gain = -4'000;
  in.lt_gain = -9'000;
  in.lt_carry = 2'000;
  return in;
}

void federal(benchmark::State& state, FedIn in) {
  const Law law = law_row(2031, 1.13, 1.3);
  for (auto _ : state) {
    benchmark::DoNotOptimize(in);
    FedOut out = federal_return(in, law);
    benchmark::DoNotOptimize(out);
  }
}

BENCHMARK_CAPTURE(federal, retired_couple, fixtures::worked_year());
BENCHMARK_CAPTURE(federal, working_itemizer, working_itemizer());
BENCHMARK_CAPTURE(federal, property_sale, property_sale());
BENCHMARK_CAPTURE(federal, loss_year, loss_year());

} // namespace
} // namespace kestrova

BENCHMARK_MAIN();
