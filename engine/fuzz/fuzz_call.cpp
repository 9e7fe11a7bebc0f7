// Feeds arbitrary requests to the engine. The first line of an input is the
// method name ("clean", "fed", "state" and "simulate" answer as the command line's
// subcommands do); the rest is the request. Every answer must be one JSON
// value. "plan", "whatif", "compare", "backtest" and "guardrails" are left
// out: they run the optimizer or hundreds to thousands of whole plans (seconds
// an input under the sanitizers), which would starve the run; the request
// reader, the map, the year's forms and the playbook they build on are fuzzed
// through the other requests.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "api.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = text.find('\n');
  const std::string_view method = text.substr(0, newline);
  const std::string_view input = newline == std::string_view::npos ? "" : text.substr(newline + 1);
  std::string answer;
  if (method == "plan" || method == "whatif") return 0;
  if (method == "clean")
    answer = kestrova::clean_household(input);
  else if (method == "fed")
    answer = kestrova::federal_return_answer(input);
  else if (method == "state")
    answer = kestrova::state_tax_answer(input);
  else if (method == "simulate")
    answer = kestrova::simulate_answer(input);
  else
    answer = kestrova::call(method, input);
  if (!nlohmann::json::accept(answer)) std::abort();
  return 0;
}
