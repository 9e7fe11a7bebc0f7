#pragma once
// Amounts and rates as the user's sentences show them.

#include <string>

namespace kestrova {

// Whole dollars with thousands commas, "$" in front and "-" before it when
// negative: -1234.5 → "-$1,235".
std::string money(double v);

// A rate as a percentage with one decimal: 0.2215 → "22.2%".
std::string percent(double rate);

} // namespace kestrova
