#pragma once
// Households for tests and benchmarks: read from JSON text and cleaned, and
// the three sample households kept in tests/households/.

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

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

} // namespace kestrova::fixtures
