#pragma once
// One year's federal income tax, line by line as Form 1040 and its worksheets
// compute it. A pure function of the year's figures and the year's law row; it
// runs for every simulated year of every candidate plan, so it allocates
// nothing: the worksheets are fixed arrays indexed by line number.

#include <array>
#include <cstdint>
#include <optional>

#include "json.h"
#include "law.h"

namespace kestrova {

// The year's return inputs, in dollars.
struct FedIn {
  std::optional<double> taxable_ss_given; // taxable benefits to use instead of the worksheet's
  double wages = 0;                       // after pre-tax deferrals and HSA payroll contributions
  double taxable_interest = 0;
  double exempt_interest = 0;
  double ordinary_dividends = 0;
  double qualified_dividends = 0;
  double ira = 0; // gross distributions
  double ira_taxable = 0;
  double pensions = 0; // gross
  double pensions_taxable = 0;
  double social_security = 0; // gross benefits
  double st_gain = 0;         // net short-term gain or loss before the carryover
  double lt_gain = 0;         // net long-term gain or loss before the carryover
  double sec1250_gain = 0;    // unrecaptured section 1250 gain inside `lt_gain`
  double other_nii = 0;       // other net investment income (net rent)
  double st_carry = 0;        // short-term capital loss carried in
  double lt_carry = 0;        // long-term capital loss carried in
  double other_income = 0;    // Schedule 1 additional income
  double adjustments = 0;
  double salt = 0; // state and local income and property taxes paid
  double mortgage = 0;
  double charity = 0; // cash gifts, not those made from an IRA
  double medical = 0;
  double additional_tax = 0; // 10% additional tax on early distributions
  std::uint32_t seniors = 0; // filers aged 65 or more
  bool joint = false;
  bool may_itemize = true;

  template <class Self, class F>
  static void fields(Self& s, F&& f) {
    f("taxable_ss_given", s.taxable_ss_given);
    f("wages", s.wages);
    f("taxable_interest", s.taxable_interest);
    f("exempt_interest", s.exempt_interest);
    f("ordinary_dividends", s.ordinary_dividends);
    f("qualified_dividends", s.qualified_dividends);
    f("ira", s.ira);
    f("ira_taxable", s.ira_taxable);
    f("pensions", s.pensions);
    f("pensions_taxable", s.pensions_taxable);
    f("social_security", s.social_security);
    f("st_gain", s.st_gain);
    f("lt_gain", s.lt_gain);
    f("sec1250_gain", s.sec1250_gain);
    f("other_nii", s.other_nii);
    f("st_carry", s.st_carry);
    f("lt_carry", s.lt_carry);
    f("other_income", s.other_income);
    f("adjustments", s.adjustments);
    f("salt", s.salt);
    f("mortgage", s.mortgage);
    f("charity", s.charity);
    f("medical", s.medical);
    f("additional_tax", s.additional_tax);
    f("seniors", s.seniors);
    f("joint", s.joint);
    f("may_itemize", s.may_itemize);
  }
};

// Schedule D netting and the carryovers to next year.
struct SchedD {
  double st = 0;     // net short-term (line 7)
  double lt = 0;     // net long-term (line 15)
  double net = 0;    // line 16
  double line7 = 0;  // the amount on Form 1040 line 7
  double st_out = 0; // short-term loss carried to next year
  double lt_out = 0; // long-term loss carried to next year

  template <class Self, class F>
  static void fields(Self& s, F&& f) {
    f("st", s.st);
    f("lt", s.lt);
    f("net", s.net);
    f("line7", s.line7);
    f("st_out", s.st_out);
    f("lt_out", s.lt_out);
  }
};

// Social Security Benefits Worksheet, Qualified Dividends and Capital Gain Tax
// Worksheet and Schedule D Tax Worksheet: entry k is line k, entry 0 unused.
using SsWorksheet = std::array<double, 19>;
using QdWorksheet = std::array<double, 26>;
using SdWorksheet = std::array<double, 48>;

// The year's return, whole dollars except the worksheet lines stated in cents.
struct FedOut {
  bool joint = false;
  double l1z = 0, l2a = 0, l2b = 0, l3a = 0, l3b = 0, l4a = 0, l4b = 0, l5a = 0, l5b = 0;
  double l6a = 0, l6b = 0, l7 = 0, l8 = 0, l9 = 0, l10 = 0, l11 = 0, l12 = 0;
  bool itemizing = false;
  double std_ded = 0;        // standard deduction with the additions for age
  double itemized = 0;       // Schedule A total, after the limit below
  double itemized_limit = 0; // cut of itemized deductions in the 37% bracket (from 2026)
  double salt_allowed = 0;   // state and local taxes after the cap
  double charity_ded = 0;    // charitable deduction for non-itemizers
  double senior = 0;         // senior deduction
  double l14 = 0, l15 = 0, l16 = 0;
  double niit = 0;     // net investment income tax
  double addl_med = 0; // additional Medicare tax
  double penalty = 0;  // additional tax on early distributions
  double l23 = 0, l24 = 0;
  SsWorksheet ssw{};
  QdWorksheet qdw{};
  bool used_qdw = false;
  SdWorksheet sdw{};
  bool used_sdw = false;
  SchedD sd;
  double nii = 0;         // net investment income (Form 8960)
  double magi = 0;        // AGI plus tax-exempt interest
  double aca_magi = 0;    // `magi` plus the untaxed part of Social Security
  double ordinary_ti = 0; // taxable income taxed at ordinary rates
  double rate = 0;        // ordinary marginal rate of `ordinary_ti`
  double ti_raw = 0;      // AGI less total deductions, before the floor at 0
};

void to_json(json::Json& j, const FedOut& out);

FedOut federal_return(const FedIn& in, const Law& law);
// The same into `out`, for callers that compute many returns in a row: `out`
// is a new record or one a previous call filled.
void federal_return(const FedIn& in, const Law& law, FedOut& out);

// Tax of `x` through the ordinary brackets (10% ... 35% up to the six tops,
// 37% above), unrounded.
double bracket_tax(double x, const std::array<double, 6>& tops);

// Rate in percent of the ordinary bracket holding `x`: the first whose top is
// above it (an income exactly at a top is in the higher bracket).
double bracket_percent(double x, const std::array<double, 6>& tops);

// Income tax of `amount` by the Tax Table rule: the tax of the Tax Table
// row's midpoint under $100,000, the exact bracket tax from there up.
double tax_table(double amount, const Law& law, bool joint);

// The Social Security Benefits Worksheet from whole-dollar benefits, other
// income, tax-exempt interest and adjustments: fills `line` (lines from 7 on
// stay 0 when the worksheet stops early) and returns the taxable amount.
double ss_worksheet(SsWorksheet& line, double benefits, double other_income, double exempt_interest,
                    double adjustments, const Law& law, bool joint);

} // namespace kestrova
