// Sealing and opening times: with a cold key cache (Argon2id, 64 MiB, 3
// passes) and with the key cached.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "vault.h"

namespace kestrova {
namespace {

const std::string kPlain(20'000, 'x'); // about a household's size
const std::array<std::uint8_t, 16> kSalt{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const std::array<std::uint8_t, 12> kNonce{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

void seal(benchmark::State& state, bool cached) {
  vault_forget();
  vault_seal(kPlain, "correct horse", kSalt, kNonce);
  for (auto _ : state) {
    if (!cached) vault_forget();
    benchmark::DoNotOptimize(vault_seal(kPlain, "correct horse", kSalt, kNonce));
  }
}

void open(benchmark::State& state, bool cached) {
  vault_forget();
  const std::string file =
      nlohmann::json::parse(vault_seal(kPlain, "correct horse", kSalt, kNonce))["file"];
  for (auto _ : state) {
    if (!cached) vault_forget();
    benchmark::DoNotOptimize(vault_open(file, "correct horse"));
  }
}

BENCHMARK_CAPTURE(seal, cold, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(seal, cached, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(open, cold, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(open, cached, true)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace kestrova

BENCHMARK_MAIN();
