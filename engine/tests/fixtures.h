#pragma once
// Households for tests and benchmarks: read from JSON text and cleaned, and
// the three sample households kept in tests/households/.

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "fed.h"
#include "json.h"
#include "model.h"

namespace kestrova::fixtures {

// A cleaned household from JSON text; aborts on text that does not read.
inline Household household(const std::string& text) {
  Household h;
  std::string error;
  if (!json::read_text(text, h, error)) {
    std::fprintf(stderr, "fixture does not read: %s\n", error.c_str());
    std::abort();
  }
  clean(h);
  return h;
}

// The JSON text of a sample household: "tom", "ken" or "ruth".
inline std::string sample_text(const std::string& name) {
  std::ifstream file(std::string(KESTROVA_HOUSEHOLDS) + "/" + name + ".json");
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The federal return's worked year: married filing jointly, both 67, no
// deductions to itemize.
inline FedIn worked_year() {
  FedIn in;
  in.joint = true;
  in.seniors = 2;
  in.social_security = 48'000;
  in.ira = in.ira_taxable = 60'000;
  in.taxable_interest = 5'000;
  in.ordinary_dividends = 12'000;
  in.qualified_dividends = 10'000;
  in.lt_gain = 20'000;
  return in;
}

} // namespace kestrova::fixtures
