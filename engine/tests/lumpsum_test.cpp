#include "lumpsum.h"

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "api.h"

namespace kestrova {
namespace {

TEST(LumpSum, BenefitsWorksheet) {
  const Law law = law_of_year(2026);
  SsWorksheet w;
  EXPECT_EQ(taxable_benefits(40'000, 30'000, 0, true, law, w), 11'100);
  const SsWorksheet want = {0,      40'000, 20'000, 30'000, 0,     50'000, 0,
                            50'000, 32'000, 18'000, 12'000, 6'000, 12'000, 6'000,
                            6'000,  5'100,  11'100, 34'000, 11'100};
  EXPECT_EQ(w, want);

  // No benefits: lines 1 to 6 filled, line 7 left at 0.
  EXPECT_EQ(taxable_benefits(0, 30'000, 500, true, law, w), 0);
  EXPECT_EQ(w[3], 30'000);
  EXPECT_EQ(w[5], 30'500);
  EXPECT_EQ(w[7], 0);

  // Benefits with a negative line 5: the worksheet stops there as the
  // federal return's does (line 6 is not less than line 5), nothing taxable.
  EXPECT_EQ(taxable_benefits(10'000, -40'000, 0, false, law, w), 0);
  EXPECT_EQ(w[5], -35'000);
  EXPECT_EQ(w[7], 0);
  EXPECT_EQ(w[8], 0);

  // At or under the base amount nothing is taxable, with line 8 filled.
  EXPECT_EQ(taxable_benefits(20'000, 15'000, 0, false, law, w), 0);
  EXPECT_EQ(w[7], 25'000);
  EXPECT_EQ(w[8], 25'000);
  EXPECT_EQ(w[9], 0);
}

LumpIn payment(double benefits, double other) {
  LumpIn in;
  in.year = 2025;
  in.joint = true;
  in.benefits = benefits;
  in.agi_ex_ss = other;
  return in;
}

TEST(LumpSum, ElectingHelps) {
  LumpIn in = payment(40'000, 30'000);
  in.earlier.push_back({.year = 2023,
                        .lump = 20'000,
                        .joint = true,
                        .agi_ex_ss = 20'000,
                        .benefits = 10'000,
                        .taxable_reported = 0});
  in.earlier.push_back({.year = 2022, .lump = 0, .benefits = 50'000, .taxable_reported = -1});
  in.earlier.push_back({.year = 2021, .lump = -5, .benefits = 50'000, .taxable_reported = -1});
  const LumpOut out = lump_sum_election(in);
  EXPECT_EQ(out.lump_total, 20'000);
  EXPECT_EQ(out.taxable_regular, 11'100);
  EXPECT_EQ(out.taxable_own, 4'000);
  ASSERT_EQ(out.added.size(), 1U); // a zero or negative part adds no row
  EXPECT_EQ(out.added[0].year, 2023);
  EXPECT_EQ(out.added[0].taxable_with, 1'500);
  EXPECT_EQ(out.added[0].taxable_reported, 0); // 0 is as reported, not worked out
  EXPECT_EQ(out.added[0].added, 1'500);
  EXPECT_TRUE(out.elect);
  EXPECT_EQ(out.taxable_election, 5'500);
  EXPECT_EQ(out.tax_regular, 963); // 2025 law: 9,600 taxed at its row's midpoint 9,625
  EXPECT_EQ(out.tax_election, 403);
  EXPECT_EQ(out.saves, 560);
  EXPECT_EQ(out.note, "Electing lowers taxable Social Security from $11100 to $5500. Check the box "
                      "on Form 1040 line 6c and keep Worksheets 2-4 with the return; the earlier "
                      "returns are not changed.");
}

TEST(LumpSum, ElectingDoesNotHelp) {
  LumpIn in = payment(40'000, 20'000);
  in.earlier.push_back({.year = 2024,
                        .lump = 20'000,
                        .joint = true,
                        .agi_ex_ss = 200'000,
                        .benefits = 30'000,
                        .taxable_reported = -1});
  const LumpOut out = lump_sum_election(in);
  EXPECT_EQ(out.taxable_regular, 4'000);
  EXPECT_EQ(out.taxable_own, 0);
  EXPECT_EQ(out.added[0].taxable_reported, 25'500); // worked out: 85% of 30,000
  EXPECT_EQ(out.added[0].added, 17'000);
  EXPECT_FALSE(out.elect);
  EXPECT_EQ(out.taxable_election, out.taxable_regular);
  EXPECT_EQ(out.tax_election, out.tax_regular);
  EXPECT_EQ(out.saves, 0);
  EXPECT_EQ(out.note, "Counting everything this year gives the same or less taxable Social "
                      "Security, so the election doesn't help.");
}

TEST(LumpSum, AnswersTheRequest) {
  const nlohmann::json none = nlohmann::json::parse(
      call("lumpsum",
           R"({"lump": {"year": 2026, "joint": true, "benefits": 40000, "agi_ex_ss": 30000}})"));
  EXPECT_EQ(none["lump_total"], 0.0);
  EXPECT_EQ(none["taxable_regular"], 11'100.0);
  EXPECT_EQ(none["taxable_election"], 11'100.0);
  EXPECT_EQ(none["tax_election"], none["tax_regular"]);
  EXPECT_EQ(none["elect"], false);
  EXPECT_EQ(none["added"], nlohmann::json::array());
  EXPECT_EQ(none["lines_regular"].size(), 19U);
  EXPECT_EQ(
      none["note"],
      "No part of this year's payment was for an earlier year, so there is nothing to elect.");

  const nlohmann::json empty = nlohmann::json::parse(call("lumpsum", "{}"));
  EXPECT_EQ(empty["year"], 0);
  EXPECT_EQ(empty["taxable_regular"], 0.0);

  EXPECT_EQ(
      call("lumpsum", R"({"lump": {"earlier": [{"year": 2024.5}]}})"),
      R"({"error":"Couldn't read the input: invalid type: floating point `2024.5`, expected a 32-bit integer at line 1 column 37"})");
}

} // namespace
} // namespace kestrova
