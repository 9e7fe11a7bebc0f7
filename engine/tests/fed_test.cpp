#include "fed.h"

#include <string>

#include <gtest/gtest.h>

#include "api.h"
#include "fixtures.h"

namespace kestrova {
namespace {

const Law k2026 = law_of_year(2026);

FedIn single_with(double other_income) {
  FedIn in;
  in.other_income = other_income;
  return in;
}

FedIn worked_year() { return fixtures::worked_year(); }

TEST(FederalReturn, WorkedYearLineByLine) {
  const FedOut r = federal_return(worked_year(), k2026);
  const struct {
    const char* what;
    double got, want;
  } lines[] = {
      {"ssw 3", r.ssw[3], 97'000},
      {"ssw 5", r.ssw[5], 121'000},
      {"ssw 9", r.ssw[9], 89'000},
      {"ssw 11", r.ssw[11], 77'000},
      {"ssw 16", r.ssw[16], 71'450},
      {"ssw 17", r.ssw[17], 40'800},
      {"l6b", r.l6b, 40'800},
      {"l9", r.l9, 137'800},
      {"l11", r.l11, 137'800},
      {"std", r.std_ded, 35'500},
      {"senior", r.senior, 12'000},
      {"l14", r.l14, 47'500},
      {"l15", r.l15, 90'300},
      {"qdw 5", r.qdw[5], 60'300},
      {"qdw 9", r.qdw[9], 30'000},
      {"qdw 18", r.qdw[18], 0},
      {"qdw 21", r.qdw[21], 0},
      {"qdw 22", r.qdw[22], 6'743},
      {"qdw 24", r.qdw[24], 10'343},
      {"l16", r.l16, 6'743},
      {"l24", r.l24, 6'743},
      {"ordinary_ti", r.ordinary_ti, 60'300},
      {"rate", r.rate, 0.12},
      {"magi", r.magi, 137'800},
      {"aca_magi", r.aca_magi, 145'000},
  };
  for (const auto& l : lines) EXPECT_EQ(l.got, l.want) << l.what;
  EXPECT_TRUE(r.used_qdw);
  EXPECT_FALSE(r.used_sdw);
  EXPECT_FALSE(r.itemizing);
}

TEST(FederalReturn, TaxTableRowsAndBracketTops) {
  const struct {
    double taxable, tax;
  } single[] = {
      {0, 0},
      {4, 0},
      {5, 1},
      {14, 1},
      {15, 2},
      {24, 2},
      {25, 4},
      {2'999, 299},
      {3'000, 303},
      {50'000, 5'755},
      {99'999, 16'707},
      {100'000, 16'712},
      {201'800, 41'030},
      {201'801, 41'030},
      {-50, 0},
  };
  for (const auto& c : single) EXPECT_EQ(tax_table(c.taxable, k2026, false), c.tax) << c.taxable;
  EXPECT_EQ(tax_table(24'800, k2026, true), 2'483); // midpoint 24,825

  // The marginal rate is the next dollar's: a top already pays the next rate.
  const auto& tops = k2026.tops[0];
  const double rates[] = {0.10, 0.12, 0.22, 0.24, 0.32, 0.35, 0.37};
  for (std::size_t i = 0; i < 6; ++i) {
    const FedIn at = single_with(tops[i] + k2026.std_ded[0]);
    EXPECT_EQ(federal_return(at, k2026).ordinary_ti, tops[i]);
    EXPECT_EQ(federal_return(at, k2026).rate, rates[i + 1]) << tops[i];
    EXPECT_EQ(federal_return(single_with(tops[i] + k2026.std_ded[0] - 1), k2026).rate, rates[i]);
  }
}

TEST(FederalReturn, CapitalLossesAndCarryovers) {
  const struct {
    double st, lt, st_carry, lt_carry, other;
    double line7, st_out, lt_out;
  } cases[] = {
      {0, -10'000, 0, 0, 100'000, -3'000, 0, 7'000},
      {-2'000, -5'000, 0, 0, 50'000, -3'000, 0, 4'000}, // the short-term loss is used first
      {-2'000, -5'000, 0, 0, 0, -3'000, 2'000, 5'000},  // no taxable income: all carried
      {-500, 0, 0, 0, 100'000, -500, 0, 0},
      {0, 5'000, 1'000, 0, 100'000, 4'000, 0, 0},
      {1'000, 0, 0, 6'000, 100'000, -3'000, 0, 2'000},
  };
  for (const auto& c : cases) {
    FedIn in = single_with(c.other);
    in.st_gain = c.st;
    in.lt_gain = c.lt;
    in.st_carry = c.st_carry;
    in.lt_carry = c.lt_carry;
    const FedOut r = federal_return(in, k2026);
    EXPECT_EQ(r.l7, c.line7) << c.st << " " << c.lt;
    EXPECT_EQ(r.sd.st_out, c.st_out) << c.st << " " << c.lt;
    EXPECT_EQ(r.sd.lt_out, c.lt_out) << c.st << " " << c.lt;
  }
}

TEST(FederalReturn, WorksheetPaths) {
  FedIn plain = single_with(80'000);
  FedOut r = federal_return(plain, k2026);
  EXPECT_FALSE(r.used_qdw || r.used_sdw);
  EXPECT_EQ(r.qdw, QdWorksheet{});
  EXPECT_EQ(r.l16, tax_table(80'000 - 16'100, k2026, false));

  FedIn dividends = plain;
  dividends.ordinary_dividends = dividends.qualified_dividends = 5'000;
  r = federal_return(dividends, k2026);
  EXPECT_TRUE(r.used_qdw); // qualified dividends alone use the capital gain worksheet
  EXPECT_EQ(r.qdw[2], 5'000);
  EXPECT_EQ(r.qdw[3], 0);

  // Unrecaptured section 1250 gain taxed at ordinary rates below 25%.
  FedIn rental = single_with(100'000);
  rental.lt_gain = 50'000;
  rental.sec1250_gain = 20'000;
  r = federal_return(rental, k2026);
  EXPECT_TRUE(r.used_sdw);
  EXPECT_EQ(r.sdw[21], 103'900);
  EXPECT_EQ(r.sdw[31], 4'500);
  EXPECT_EQ(r.sdw[40], 0);
  EXPECT_EQ(r.sdw[44], 17'570);
  EXPECT_EQ(r.sdw[46], 24'734);
  EXPECT_EQ(r.l16, 22'070);
  EXPECT_EQ(r.ordinary_ti, 103'900);
  const std::string text = federal_return_answer(R"({"other_income": 100000, "lt_gain": 50000})");
  EXPECT_NE(text.find(R"("sdw":[],)"), std::string::npos);

  // ...and at 25% above them, with a half-dollar bracket tax rounded up.
  rental.other_income = 400'000;
  r = federal_return(rental, k2026);
  EXPECT_EQ(r.sdw[21], 383'900);
  EXPECT_EQ(r.sdw[39], 20'000);
  EXPECT_EQ(r.sdw[40], 5'000);
  EXPECT_EQ(r.sdw[44], 103'132);
  EXPECT_EQ(r.sdw[46], 120'632);
  EXPECT_EQ(r.l16, 112'632);
  EXPECT_EQ(r.niit, 1'900);
  EXPECT_EQ(r.l24, 114'532);
}

TEST(FederalReturn, ItemizingAgainstTheStandardDeduction) {
  FedIn in = single_with(80'000);
  in.mortgage = 15'900;
  in.charity = 600; // 200 after 0.5% of AGI
  FedOut r = federal_return(in, k2026);
  EXPECT_EQ(r.itemized, 16'100);
  EXPECT_FALSE(r.itemizing); // equal: the standard deduction is taken
  EXPECT_EQ(r.charity_ded, 600);
  EXPECT_EQ(r.l14, 16'700);

  in.mortgage = 15'901;
  r = federal_return(in, k2026);
  EXPECT_TRUE(r.itemizing);
  EXPECT_EQ(r.l12, 16'101);
  EXPECT_EQ(r.charity_ded, 0);

  in.may_itemize = false;
  EXPECT_FALSE(federal_return(in, k2026).itemizing);

  in = single_with(80'000);
  in.medical = 10'000; // 4,000 above 7.5% of AGI
  in.salt = 5'000;
  in.mortgage = 8'000;
  in.charity = 100'000; // at most 60% of AGI
  r = federal_return(in, k2026);
  EXPECT_EQ(r.itemized, 4'000 + 5'000 + 8'000 + 48'000);
}

TEST(FederalReturn, SaltCapPhaseDown) {
  const struct {
    int year;
    double agi, allowed;
  } cases[] = {
      {2026, 400'000, 40'400}, {2026, 600'000, 11'900}, {2026, 700'000, 10'000},
      {2025, 600'000, 10'000}, {2029, 500'000, 41'624}, {2030, 300'000, 10'000},
  };
  for (const auto& c : cases) {
    FedIn in = single_with(c.agi);
    in.joint = true;
    in.salt = 50'000;
    EXPECT_EQ(federal_return(in, law_of_year(c.year)).salt_allowed, c.allowed)
        << c.year << " " << c.agi;
  }
}

TEST(FederalReturn, SeniorDeductionPerPerson) {
  const struct {
    bool joint;
    unsigned seniors;
    double agi, senior;
  } cases[] = {
      {true, 2, 150'000, 12'000}, {true, 2, 200'000, 6'000}, {true, 2, 250'000, 0},
      {true, 2, 150'025, 11'997}, {false, 1, 75'025, 5'999}, {true, 1, 150'000, 6'000},
      {false, 2, 50'000, 6'000},  {true, 0, 50'000, 0},
  };
  for (const auto& c : cases) {
    FedIn in = single_with(c.agi);
    in.joint = c.joint;
    in.seniors = c.seniors;
    EXPECT_EQ(federal_return(in, k2026).senior, c.senior) << c.agi;
  }
  FedIn in = single_with(50'000);
  in.seniors = 1;
  EXPECT_EQ(federal_return(in, law_of_year(2029)).senior, 0);
}

TEST(FederalReturn, SurtaxThresholds) {
  FedIn in = single_with(180'000);
  in.taxable_interest = 50'000;
  EXPECT_EQ(federal_return(in, k2026).niit, 1'140); // 3.8% of the 30,000 over
  in.other_income = 150'000;
  EXPECT_EQ(federal_return(in, k2026).niit, 0);

  FedIn wages;
  wages.wages = 250'000;
  EXPECT_EQ(federal_return(wages, k2026).addl_med, 450);
  wages.joint = true;
  EXPECT_EQ(federal_return(wages, k2026).addl_med, 0);
  wages.additional_tax = 1'234.4;
  const FedOut r = federal_return(wages, k2026);
  EXPECT_EQ(r.penalty, 1'234);
  EXPECT_EQ(r.l24, r.l16 + 1'234);
}

TEST(FederalReturn, SocialSecurityTaxablePart) {
  FedIn in;
  in.social_security = 30'000;
  FedOut r = federal_return(in, k2026);
  EXPECT_EQ(r.ssw[7], 15'000);
  EXPECT_EQ(r.ssw[9], 0);
  EXPECT_EQ(r.l6b, 0);
  EXPECT_EQ(r.aca_magi, 30'000);

  in.taxable_ss_given = 50'000;
  EXPECT_EQ(federal_return(in, k2026).l6b, 30'000); // cut to the benefits
  in.taxable_ss_given = 10'000.4;
  EXPECT_EQ(federal_return(in, k2026).l6b, 10'000);

  in = FedIn{};
  in.social_security = 20'000;
  in.adjustments = 50'000;
  in.other_income = 20'000;
  r = federal_return(in, k2026);
  EXPECT_EQ(r.ssw[7], 0); // adjustments cover everything
  EXPECT_EQ(r.l6b, 0);
  EXPECT_EQ(r.l11, -30'000);
  EXPECT_EQ(r.ti_raw, -46'100);
  EXPECT_EQ(r.l15, 0);
}

TEST(FederalReturn, LookBackYears) {
  FedIn in = single_with(100'000);
  in.seniors = 1;
  FedOut r = federal_return(in, law_of_year(2025));
  EXPECT_EQ(r.std_ded, 17'750);
  EXPECT_EQ(r.senior, 4'500); // 6,000 less 6% of the 25,000 over 75,000
  EXPECT_EQ(r.l15, 77'750);
  in.seniors = 0;
  EXPECT_EQ(federal_return(in, law_of_year(2025)).l16, 13'455);
  r = federal_return(in, law_of_year(2024));
  EXPECT_EQ(r.l15, 85'400);
  EXPECT_EQ(r.l16, 13'847);
  EXPECT_EQ(r.charity_ded, 0);
}

TEST(FederalReturnAnswer, ReadsFiguresAndTheLawChoice) {
  const std::string worked = federal_return_answer(
      R"({"joint": true, "seniors": 2, "social_security": 48000, "ira": 60000, "ira_taxable": 60000,
          "taxable_interest": 5000, "ordinary_dividends": 12000, "qualified_dividends": 10000,
          "lt_gain": 20000, "taxable_ss_given": null, "law": {"year": 2026}})");
  EXPECT_NE(worked.find(R"("filing":"joint",)"), std::string::npos);
  EXPECT_NE(worked.find(R"("l16":6743.0,)"), std::string::npos);
  EXPECT_NE(worked.find(R"("l6b":40800.0,)"), std::string::npos);

  const std::string indexed =
      federal_return_answer(R"({"other_income": 50000, "law": {"year": 2027, "price": 1.025}})");
  EXPECT_NE(indexed.find(R"("std":16500.0,)"), std::string::npos) << indexed;

  EXPECT_EQ(
      federal_return_answer(R"({"seniors": -1})"),
      R"({"error":"Couldn't read the input: invalid value: integer `-1`, expected an integer from 0 to 4294967295 at line 1 column 14"})");
  EXPECT_EQ(federal_return_answer(R"({"law": {"year": 2026, "year": 2025}})"),
            R"({"error":"Couldn't read the input: duplicate field `year` at line 1 column 29"})");

  // Figures at the edge of a double are held in range: every line a number.
  for (const char* huge : {R"({"wages": 1e308, "ira": -1e308, "law": {"price": 1e308}})",
                           R"({"wages": -1e308, "lt_gain": 1e308, "law": {"health": -1e308}})"}) {
    const std::string out = federal_return_answer(huge);
    EXPECT_EQ(out.find("null"), std::string::npos) << out;
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
  }
}

} // namespace
} // namespace kestrova
