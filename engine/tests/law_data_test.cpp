#include "law.h"
#include "law_data.h"

#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

namespace kestrova {
namespace {

namespace ld = law_data;

// Every number of a law record with the key it sits under.
struct Number {
  std::string key;
  double value;
};

template <class T>
void flatten(const std::string& key, const T& v, std::vector<Number>& out) {
  if constexpr (std::is_arithmetic_v<T>) {
    out.push_back({key, static_cast<double>(v)});
  } else {
    for (std::size_t i = 0; i < v.size(); ++i)
      flatten(key + "[" + std::to_string(i) + "]", v[i], out);
  }
}

std::vector<Number> numbers(const Law& l) {
  std::vector<Number> out;
  Law::fields(l,
              [&out](std::string_view key, const auto& v) { flatten(std::string(key), v, out); });
  return out;
}

// Figures the law sets to zero in some years, and the SALT threshold, which is
// infinite when the cap does not phase down.
bool may_be_zero(const std::string& key) {
  return key == "senior" || key.starts_with("nonitem_charity") || key == "irmaa_b[0]" ||
         key == "irmaa_d[0]";
}

TEST(LawData, EveryFigureIsDatedNoLaterThanTheBaseYear) {
  for (const ld::Figure* f : ld::kFigures) {
    SCOPED_TRACE(std::string(f->key));
    ASSERT_FALSE(f->lines.empty());
    EXPECT_LE(f->lines.front().year, ld::kBaseYear);
    EXPECT_FALSE(f->unit.empty());
    for (const ld::Dated& line : f->lines) {
      EXPECT_FALSE(line.source.empty()) << line.year;
      for (std::size_t i = 0; i < f->count; ++i) EXPECT_FALSE(std::isnan(line.values[i]));
    }
  }
}

// An indexed figure is carried from the figure published for the base year:
// moving the base year without a line for it would carry a stale figure.
TEST(LawData, IndexedFiguresHaveABaseYearLine) {
  for (const ld::Figure* f : ld::kFigures) {
    if (f->indexing == ld::Indexing::Fixed || f->indexed_from > ld::kBaseYear) continue;
    EXPECT_EQ(f->in(ld::kBaseYear).year, ld::kBaseYear) << f->key;
  }
}

// Each year's law, dated or carried, has every figure of the record, none
// missing (zero) unless the law sets it to zero.
TEST(LawData, EveryFigureIsPresentForEveryYear) {
  for (std::int32_t year = ld::tops_single.lines.front().year; year <= ld::kBaseYear + 40; ++year) {
    const double p = std::pow(1.03, year - ld::kBaseYear);
    const double h = std::pow(1.05, year - ld::kBaseYear);
    for (const Law& l : {law_of_year(year), law_row(year, p, h)}) {
      for (const Number& n : numbers(l)) {
        SCOPED_TRACE(n.key + " in " + std::to_string(year));
        EXPECT_FALSE(std::isnan(n.value));
        EXPECT_GE(n.value, 0);
        if (!may_be_zero(n.key)) {
          EXPECT_GT(n.value, 0);
        }
        if (n.key != "salt_thr") {
          EXPECT_TRUE(std::isfinite(n.value));
        }
      }
    }
  }
}

// The look-back years carry their own dated figures where the law had them.
TEST(LawData, LookBackYearsReadTheirOwnLines) {
  for (const std::int32_t year : {2024, 2025}) {
    const Law l = law_of_year(year);
    EXPECT_EQ(l.year, year);
    EXPECT_EQ(l.std_ded, ld::std_ded.values<2>(year));
    EXPECT_EQ(l.tops[1], ld::tops_joint.values<6>(year));
    EXPECT_EQ(l.salt_cap, ld::salt_cap.value(year));
  }
  // Before the earliest dated brackets the base year's law is answered.
  EXPECT_EQ(law_of_year(ld::tops_single.lines.front().year - 1).year, ld::kBaseYear);
}

TEST(LawData, TablesByAgeAreSourcedAndComplete) {
  for (const ld::Table* t : ld::kTables) {
    SCOPED_TRACE(std::string(t->key));
    EXPECT_FALSE(t->source.empty());
    EXPECT_FALSE(t->unit.empty());
    EXPECT_LE(t->year, ld::kBaseYear);
    // Life expectancy falls with age.
    for (std::size_t i = 1; i < t->values.size(); ++i) EXPECT_LT(t->values[i], t->values[i - 1]);
  }
  EXPECT_EQ(ld::uniform_lifetime.first_age, 70);
  EXPECT_EQ(ld::uniform_lifetime.last_age(), 120);
  EXPECT_EQ(ld::single_life.first_age, 20);
  EXPECT_EQ(ld::single_life.last_age(), 90);
}

// The simulator's payroll, gift and catch-up rules read these figures; each
// must be the very double the rule was written with, or every answer moves.
TEST(LawData, RulesFiguresAreTheExactNumbers) {
  EXPECT_EQ(kSocialSecurityTaxRate, 0.062);
  EXPECT_EQ(kMedicareTaxRate, 0.0145);
  EXPECT_EQ(kQcdAge, 70.5);
  EXPECT_EQ(kRothCatchupStart, 2026);
  EXPECT_EQ(kInheritedYears, 10);
  EXPECT_EQ(kInheritedAnnualStart, 2025);
}

} // namespace
} // namespace kestrova
