#pragma once
// The state income tax law as dated figures: one table of lines per figure,
// generated at build time from engine/data/law/states.law (each line with its
// tax year and source, each figure with its unit and indexing rule), and the
// compile-time look-ups the state rules read them through.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

#include "law_data.h"

namespace kestrova::state_law {

inline constexpr std::size_t kMaxValues = 12;
inline constexpr double kNoLimit = std::numeric_limits<double>::infinity();

// How a base-year figure is carried into a later simulated year.
enum class Indexing : std::uint8_t {
  Fixed, // as it is
  Price, // times the year's price factor, not rounded
};

// One line of a figure: the values in effect from `year`.
struct Dated {
  std::int32_t year;
  std::array<double, kMaxValues> values;
  std::string_view source;
};

struct Figure {
  std::string_view key; // the state's lower-case code, "_", the figure's name
  std::size_t count;    // values per line
  std::string_view unit;
  Indexing indexing;
  std::span<const Dated> lines;

  // The line in effect in `year`: the latest dated no later, else the first.
  constexpr const Dated& in(std::int32_t year) const {
    const Dated* found = &lines.front();
    for (const Dated& line : lines)
      if (line.year <= year) found = &line;
    return *found;
  }

  constexpr std::string_view state() const { return key.substr(0, 2); }
  constexpr std::string_view name() const { return key.substr(3); }
};

#include "state_law_figures.inc"

// A figure of at most three values in force in the base year, as the rules
// read it; `count` 0 when the state has no such figure.
struct Amounts {
  std::array<double, 3> v{};
  std::size_t count = 0;
  bool indexed = false;

  constexpr bool present() const { return count > 0; }
  // The value of the filing status: a single value serves both.
  constexpr double of(bool joint) const { return v[joint && count > 1 ? 1 : 0]; }
  // Value i in a year of price factor p.
  constexpr double at(std::size_t i, double p) const { return indexed ? v[i] * p : v[i]; }
  // The value of the filing status in a year of price factor p.
  constexpr double of(bool joint, double p) const { return indexed ? of(joint) * p : of(joint); }
};

constexpr bool same_code(std::string_view lower, std::string_view code) {
  if (lower.size() != code.size()) return false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c =
        code[i] >= 'A' && code[i] <= 'Z' ? static_cast<char>(code[i] - 'A' + 'a') : code[i];
    if (lower[i] != c) return false;
  }
  return true;
}

// The figure `name` of the state `code` (either letter case), or null.
consteval const Figure* find(std::string_view code, std::string_view name) {
  for (const Figure* f : kFigures)
    if (same_code(f->state(), code) && f->name() == name) return f;
  return nullptr;
}

// The base-year values of a figure; the build stops when a figure the rule
// needs is missing or has another number of values than it reads.
template <std::size_t N>
consteval std::array<double, N> values(std::string_view code, std::string_view name) {
  const Figure* f = find(code, name);
  if (f == nullptr || f->count != N)
    throw "a state rule's figure is missing or has the wrong count";
  std::array<double, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = f->in(law_data::kBaseYear).values[i];
  return out;
}

// A figure of up to three values, empty when the state has none.
consteval Amounts amounts(std::string_view code, std::string_view name) {
  const Figure* f = find(code, name);
  if (f == nullptr) return {};
  if (f->count > 3) throw "a state figure read as amounts has more than three values";
  Amounts a;
  for (std::size_t i = 0; i < f->count; ++i) a.v[i] = f->in(law_data::kBaseYear).values[i];
  a.count = f->count;
  a.indexed = f->indexing == Indexing::Price;
  return a;
}

// The same, required.
consteval Amounts need(std::string_view code, std::string_view name) {
  const Amounts a = amounts(code, name);
  if (!a.present()) throw "a state rule's figure is missing";
  return a;
}

} // namespace kestrova::state_law
