// Feeds arbitrary requests to the engine. The first line of an input is the
// method name ("clean", "fed", "state" and "simulate" answer as the command line's
// subcommands do); the rest is the request. Every answer must be one JSON
// value. "plan" and "whatif" are left out: they spend the optimizer's budgets
// (seconds an input), which would starve the run; the map, the year's forms
// and the playbook they build on are fuzzed through their own requests.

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
