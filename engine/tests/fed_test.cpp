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
      {201'775, 41'024}, // the 24% top: half the joint one, not rounded to 50
      {201'800, 41'032},
      {256'225, 58'448}, // the 32% top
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
  EXPECT_EQ(r.sdw[44], 103'134);
  EXPECT_EQ(r.sdw[46], 120'634);
  EXPECT_EQ(r.l16, 112'634);
  EXPECT_EQ(r.niit, 1'900);
  EXPECT_EQ(r.l24, 114'534);
}

// The settlement computes a year's returns into one record: a return into a
// record that held any other return must come out as into a new one.
TEST(FederalReturn, IntoAUsedRecordAsIntoANewOne) {
  FedIn dividends = single_with(80'000);
  dividends.ordinary_dividends = dividends.qualified_dividends = 5'000;
  FedIn rental = single_with(100'000);
  rental.lt_gain = 50'000;
  rental.sec1250_gain = 20'000;
  FedIn rental_high = rental;
  rental_high.other_income = 400'000;
  FedIn losses = single_with(0);
  losses.st_gain = -2'000;
  losses.lt_gain = -5'000;
  FedIn joint = worked_year();
  const FedIn returns[] = {single_with(80'000), dividends, rental, rental_high, losses, joint};
  for (const FedIn& before : returns) {
    for (const FedIn& in : returns) {
      FedOut used;
      federal_return(before, k2026, used);
      federal_return(in, k2026, used);
      const FedOut fresh = federal_return(in, k2026);
      json::Json a, b;
      to_json(a, used);
      to_json(b, fresh);
      EXPECT_EQ(a.dump(), b.dump()) << &before - returns << " then " << &in - returns;
      EXPECT_EQ(used.qdw, fresh.qdw);
      EXPECT_EQ(used.sdw, fresh.sdw);
    }
  }
}

TEST(FederalReturn, ItemizingAgainstTheStandardDeduction) {
  FedIn in = single_with(80'000);
  in.mortgage = 16'100;
  FedOut r = federal_return(in, k2026);
  EXPECT_EQ(r.itemized, 16'100);
  EXPECT_FALSE(r.itemizing); // equal: the standard deduction is taken

  in.mortgage = 16'101;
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

// From 2026 a filer who does not itemize deducts cash gifts up to 1,000
// (2,000 joint): Schedule A must beat the standard deduction and that
// together. Joint, both 65 or older, AGI 100,000: 2,000 of gifts count 1,500
// on Schedule A after the 0.5% floor; the standard deduction is 35,500.
TEST(FederalReturn, ItemizingAgainstTheStandardAndCharityDeductions) {
  const struct {
    double gifts, mortgage;
    bool itemizing;
    double l12, charity_ded;
  } cases[] = {
      {2'000, 34'000, false, 35'500, 2'000}, // Schedule A 35,500
      {2'000, 34'001, false, 35'500, 2'000}, // 35,501: itemized before
      {2'000, 35'999, false, 35'500, 2'000}, // 37,499
      {2'000, 36'000, false, 35'500, 2'000}, // 37,500: a tie takes the standard deduction
      {2'000, 36'001, true, 37'501, 0},
      {500, 35'501, false, 35'500, 500}, // 500 less 500 of floor: Schedule A 35,501
      {500, 36'001, true, 36'001, 0},
  };
  for (const auto& c : cases) {
    FedIn in = single_with(100'000);
    in.joint = true;
    in.seniors = 2;
    in.charity = c.gifts;
    in.mortgage = c.mortgage;
    const FedOut r = federal_return(in, k2026);
    SCOPED_TRACE(testing::Message() << c.gifts << " " << c.mortgage);
    EXPECT_EQ(r.itemizing, c.itemizing);
    EXPECT_EQ(r.l12, c.l12);
    EXPECT_EQ(r.charity_ded, c.charity_ded);
    EXPECT_EQ(r.l14, c.l12 + c.charity_ded + 12'000);
  }
  // Before 2026 there is no deduction for non-itemizers: Schedule A only has
  // to beat the standard deduction (2025: 31,500 + 2 × 1,600 = 34,700).
  FedIn in = single_with(100'000);
  in.joint = true;
  in.seniors = 2;
  in.charity = 2'000;
  in.mortgage = 32'701; // with 2,000 of gifts, no floor before 2026: 34,701
  const FedOut r = federal_return(in, law_of_year(2025));
  EXPECT_TRUE(r.itemizing);
  EXPECT_EQ(r.l12, 34'701);
}

// The 0.5%-of-AGI floor on itemized gifts starts with the 2026 law, and a
// simulated year after 2026 keeps it.
TEST(FederalReturn, CharityFloorFrom2026) {
  const struct {
    Law law;
    double gifts, itemized;
  } cases[] = {
      // Single, AGI 200,000, mortgage 20,000, SALT 10,000: the floor is 1,000.
      {law_of_year(2024), 5'000, 35'000},         {law_of_year(2025), 5'000, 35'000},
      {law_of_year(2026), 5'000, 34'000},         {law_of_year(2026), 800, 30'000},
      {law_row(2027, 1.03, 1.05), 5'000, 34'000}, {law_of_year(2030), 5'000, 34'000},
  };
  for (const auto& c : cases) {
    FedIn in = single_with(200'000);
    in.charity = c.gifts;
    in.mortgage = 20'000;
    in.salt = 10'000;
    EXPECT_EQ(federal_return(in, c.law).itemized, c.itemized) << c.law.year << " " << c.gifts;
  }

  // The issue's 2024 return: single, 65 or older, SALT capped at 10,000.
  FedIn r2024;
  r2024.seniors = 1;
  r2024.taxable_interest = 1'134;
  r2024.ordinary_dividends = 33'618;
  r2024.qualified_dividends = 22'370;
  r2024.ira = r2024.ira_taxable = 62'630;
  r2024.pensions = 18'458;
  r2024.pensions_taxable = 17'261;
  r2024.social_security = 29'035;
  r2024.lt_gain = 1'840;
  r2024.sec1250_gain = 1'840;
  r2024.lt_carry = 5'257;
  r2024.salt = 48'169;
  r2024.mortgage = 11'172;
  r2024.charity = 115;
  const FedOut r = federal_return(r2024, law_of_year(2024));
  EXPECT_TRUE(r.itemizing);
  EXPECT_EQ(r.l12, 21'287);
}

// Form 8960 takes Form 1040 line 7: an allowed capital loss lowers net
// investment income, which is never below 0 in total. Single, 2026 law.
TEST(FederalReturn, NetInvestmentIncomeTakesLine7) {
  const struct {
    double interest, st, lt, other, nii, niit;
  } cases[] = {
      {50'000, 0, -10'000, 180'000, 47'000, 1'026}, // line 7 is -3,000; 27,000 over
      {50'000, -1'000, 0, 180'000, 49'000, 1'102},
      {50'000, 0, 10'000, 180'000, 60'000, 1'520},
      {2'000, 0, -10'000, 250'000, 0, 0},
  };
  for (const auto& c : cases) {
    FedIn in = single_with(c.other);
    in.taxable_interest = c.interest;
    in.st_gain = c.st;
    in.lt_gain = c.lt;
    const FedOut r = federal_return(in, k2026);
    EXPECT_EQ(r.nii, c.nii) << c.interest << " " << c.lt;
    EXPECT_EQ(r.niit, c.niit) << c.interest << " " << c.lt;
  }
}

// From 2026 itemized deductions are cut by 2/37 of the lesser of them and the
// taxable income before them above the start of the 37% bracket (640,600
// single, 768,700 joint). SALT is held to 10,000 at these incomes; gifts of
// 20,000 count less 0.5% of AGI.
TEST(FederalReturn, ItemizedLimitInThe37PercentBracket) {
  const struct {
    int year;
    bool joint;
    double agi, mortgage, charity;
    double limit;
    bool itemizing;
    double l12;
  } cases[] = {
      {2026, false, 1'000'000, 30'000, 20'000, 2'973, true, 52'027}, // 2/37 of 55,000
      {2026, false, 660'000, 30'000, 20'000, 1'049, true, 55'651},   // 2/37 of 19,400
      {2026, false, 640'600, 30'000, 20'000, 0, true, 56'797},       // at the bracket's start
      {2026, true, 800'000, 30'000, 20'000, 1'692, true, 54'308},    // 2/37 of 31,300
      {2025, false, 1'000'000, 30'000, 20'000, 0, true, 60'000},     // no limit before 2026
      // The limit can make the standard deduction the larger one.
      {2026, false, 1'000'000, 6'500, 0, 892, false, 16'100},
  };
  for (const auto& c : cases) {
    FedIn in = single_with(c.agi);
    in.joint = c.joint;
    in.salt = 10'000;
    in.mortgage = c.mortgage;
    in.charity = c.charity;
    const FedOut r = federal_return(in, law_of_year(c.year));
    SCOPED_TRACE(testing::Message() << c.year << " " << c.agi);
    EXPECT_EQ(r.itemized_limit, c.limit);
    EXPECT_EQ(r.itemizing, c.itemizing);
    EXPECT_EQ(r.l12, c.l12);
  }
  const std::string text = federal_return_answer(
      R"({"other_income": 1000000, "salt": 10000, "mortgage": 30000, "charity": 20000})");
  EXPECT_NE(text.find(R"("itemized":52027.0,"itemized_limit":2973.0,)"), std::string::npos) << text;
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
