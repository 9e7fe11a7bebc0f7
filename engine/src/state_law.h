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
    return law_data::line_in_effect(lines, year);
  }

  constexpr std::string_view state() const { return key.substr(0, 2); }
  constexpr std::string_view name() const { return key.substr(3); }
};

#include "state_law_figures.inc"

// Stops the build when the state law's rows don't fit its rules: reached in
// a compile-time evaluation, a call of this non-constexpr function is an error
// that names it and its reason (the engine is built without exceptions).
inline void refuse_state_law(const char* why) { (void)why; }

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

// A figure's base-year values as amounts.
consteval Amounts amounts_of(const Figure& f) {
  if (f.count > 3) refuse_state_law("a state figure read as amounts has more than three values");
  Amounts a;
  for (std::size_t i = 0; i < f.count; ++i) a.v[i] = f.in(law_data::kBaseYear).values[i];
  a.count = f.count;
  a.indexed = f.indexing == Indexing::Price;
  return a;
}

// The figures of one state, looked up by name. Presence is asked by position,
// never by comparing a figure's address with null: with the sanitizers GCC
// does not take that comparison as a constant expression.
struct Rows {
  std::array<const Figure*, 40> figures{};
  std::array<std::string_view, 40> names{};
  std::size_t count = 0;

  consteval void add(const Figure* f) {
    if (count == figures.size()) refuse_state_law("a state has too many figures");
    figures[count] = f;
    names[count] = f->name();
    ++count;
  }
  // The position of the figure `name`, or `count` when the state has none.
  constexpr std::size_t position(std::string_view name) const {
    const std::size_t size = name.size(); // checked first: cheap at compile time
    for (std::size_t i = 0; i < count; ++i)
      if (names[i].size() == size && names[i] == name) return i;
    return count;
  }
  constexpr bool has(std::string_view name) const { return position(name) < count; }
  // The figure `name`, which the state must have.
  consteval const Figure& get(std::string_view name) const {
    const std::size_t i = position(name);
    if (i == count) refuse_state_law("a state rule's figure is missing");
    return *figures[i];
  }
  // The figure's amounts, empty when the state has none.
  consteval Amounts amounts(std::string_view name) const {
    return has(name) ? amounts_of(get(name)) : Amounts{};
  }
};

// The figures of the state `code` (either letter case).
consteval Rows rows_of(std::string_view code) {
  Rows rows;
  for (const Figure* f : kFigures)
    if (same_code(f->state(), code)) rows.add(f);
  return rows;
}

// The base-year values of a state's own figure; the build stops when a figure
// the rule needs is missing or has another number of values than it reads.
template <std::size_t N>
consteval std::array<double, N> values(std::string_view code, std::string_view name) {
  const Figure& f = rows_of(code).get(name);
  if (f.count != N) refuse_state_law("a state rule's figure has the wrong count");
  std::array<double, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = f.in(law_data::kBaseYear).values[i];
  return out;
}

// A state's own figure whose dated lines the rule reads by the simulated year,
// required.
consteval const Figure& dated(std::string_view code, std::string_view name) {
  return rows_of(code).get(name);
}

// A state's own figure of up to three values, required.
consteval Amounts need(std::string_view code, std::string_view name) {
  const Amounts a = rows_of(code).amounts(name);
  if (!a.present()) refuse_state_law("a state rule's figure is missing");
  return a;
}

} // namespace kestrova::state_law
