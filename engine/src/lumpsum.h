#pragma once
// The Social Security lump-sum election for benefits paid late.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "fed.h"

namespace kestrova {

// One earlier year whose benefits are part of this year's payment, with that
// year's own figures as filed.
struct Earlier {
  std::int32_t year = 0;
  double lump = 0; // the part of this year's payment that belongs to that year
  bool joint = false;
  double agi_ex_ss = 0;
  double exempt_int = 0;
  double benefits = 0;
  double taxable_reported = 0; // negative: not known, worked out instead

  template <class Self, class F>
  static void fields(Self& s, F&& f) {
    f("year", s.year);
    f("lump", s.lump);
    f("joint", s.joint);
    f("agi_ex_ss", s.agi_ex_ss);
    f("exempt_int", s.exempt_int);
    f("benefits", s.benefits);
    f("taxable_reported", s.taxable_reported);
  }
};

// The payment year's figures.
struct LumpIn {
  std::int32_t year = 0;
  bool joint = false;
  std::uint32_t n65 = 0;
  double agi_ex_ss = 0;
  double exempt_int = 0;
  double benefits = 0; // everything received, earlier years' parts included
  std::vector<Earlier> earlier;

  template <class Self, class F>
  static void fields(Self& s, F&& f) {
    f("year", s.year);
    f("joint", s.joint);
    f("n65", s.n65);
    f("agi_ex_ss", s.agi_ex_ss);
    f("exempt_int", s.exempt_int);
    f("benefits", s.benefits);
    f("earlier", s.earlier);
  }
};

// One earlier year's benefits recomputed with its share of the payment.
struct Added {
  std::int32_t year = 0;
  double lump = 0;
  double taxable_with = 0;     // that year's taxable benefits with its share added
  double taxable_reported = 0; // as reported, or worked out when not known
  double added = 0;            // the increase, not below 0
  SsWorksheet lines{};         // the recomputed worksheet

  template <class Self, class F>
  static void fields(Self& s, F&& f) {
    f("year", s.year);
    f("lump", s.lump);
    f("taxable_with", s.taxable_with);
    f("taxable_reported", s.taxable_reported);
    f("added", s.added);
    f("lines", s.lines);
  }
};

struct LumpOut {
  std::int32_t year = 0;
  double lump_total = 0; // the sum of the positive earlier-year parts
  double taxable_regular = 0;
  double tax_regular = 0;
  SsWorksheet lines_regular{};
  double taxable_own = 0; // this year's benefits without the earlier-year parts
  SsWorksheet lines_own{};
  std::vector<Added> added;
  double taxable_election = 0;
  double tax_election = 0;
  double saves = 0;
  bool elect = false;
  std::string note;

  template <class Self, class F>
  static void fields(Self& s, F&& f) {
    f("year", s.year);
    f("lump_total", s.lump_total);
    f("taxable_regular", s.taxable_regular);
    f("tax_regular", s.tax_regular);
    f("lines_regular", s.lines_regular);
    f("taxable_own", s.taxable_own);
    f("lines_own", s.lines_own);
    f("added", s.added);
    f("taxable_election", s.taxable_election);
    f("tax_election", s.tax_election);
    f("saves", s.saves);
    f("elect", s.elect);
    f("note", s.note);
  }
};

// Taxable benefits by the return's Social Security Benefits Worksheet, from
// the amounts in whole dollars and no adjustments; `lines` gets the worksheet.
double taxable_benefits(double benefits, double other_income, double exempt_interest, bool joint,
                        const Law& law, SsWorksheet& lines);

// Compares counting the whole payment in its year with the lump-sum election.
LumpOut lump_sum_election(const LumpIn& in);

} // namespace kestrova
