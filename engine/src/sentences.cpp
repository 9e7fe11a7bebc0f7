#include "sentences.h"

#include <cmath>
#include <cstdio>

#include "rounding.h"

namespace kestrova {

std::string money(double v) {
  const double whole = round_half_away(v);
  const std::string digits = std::to_string(static_cast<long long>(std::fabs(whole)));
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return (whole < 0 ? "-$" : "$") + grouped;
}

std::string percent(double rate) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f%%", rate * 100);
  return text;
}

} // namespace kestrova
