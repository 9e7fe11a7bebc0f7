#pragma once
// The federal law as dated figures: one table of lines per figure, generated
// at build time from engine/data/law/federal.law (each line with its tax year,
// its source, and the figure's unit and indexing rule), and the law's tables
// by age.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

namespace kestrova::law_data {

inline constexpr std::size_t kMaxValues = 7;
inline constexpr double kNoLimit = std::numeric_limits<double>::infinity();

// How a base-year figure is carried into a later simulated year.
enum class Indexing : std::uint8_t {
  Fixed,  // the dated lines as they are
  Round,  // times the price factor, to the nearest multiple
  Health, // times the health-cost factor
};

// The line of `lines` (in ascending years) in effect in `year`: the latest
// dated no later, else the first.
template <class Line>
constexpr const Line& line_in_effect(std::span<const Line> lines, std::int32_t year) {
  const Line* found = &lines.front();
  for (const Line& line : lines)
    if (line.year <= year) found = &line;
  return *found;
}

// One line of a figure: the values in effect from `year`.
struct Dated {
  std::int32_t year;
  std::array<double, kMaxValues> values;
  std::string_view source;
};

struct Figure {
  std::string_view key;
  std::size_t count; // values per line
  std::string_view unit;
  Indexing indexing;
  double multiple;           // of Round
  std::int32_t indexed_from; // of Round: fixed before this year (0: always indexed)
  std::span<const Dated> lines;

  // The line in effect in `year`: the latest dated no later, else the first.
  constexpr const Dated& in(std::int32_t year) const { return line_in_effect(lines, year); }

  // The first N values in effect in `year`.
  template <std::size_t N>
  constexpr std::array<double, N> values(std::int32_t year) const {
    std::array<double, N> out{};
    for (std::size_t i = 0; i < N; ++i) out[i] = in(year).values[i];
    return out;
  }

  constexpr double value(std::int32_t year) const { return in(year).values[0]; }
};

// A table of values by whole age, in effect from `year`; ages outside it read
// its first or last value.
struct Table {
  std::string_view key;
  std::int32_t year;
  std::int32_t first_age;
  std::string_view unit;
  std::span<const double> values;
  std::string_view source;

  constexpr std::int32_t last_age() const {
    return first_age + static_cast<std::int32_t>(values.size()) - 1;
  }
  constexpr double at(std::int32_t age) const {
    const std::int32_t clamped = age < first_age ? first_age : age > last_age() ? last_age() : age;
    return values[static_cast<std::size_t>(clamped - first_age)];
  }
};

#include "law_figures.inc"

// The tax year whose law the engine carries into later years.
inline constexpr std::int32_t kBaseYear = static_cast<std::int32_t>(base_year.lines[0].values[0]);

} // namespace kestrova::law_data
