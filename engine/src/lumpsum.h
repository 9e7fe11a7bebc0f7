#pragma once
// The Social Security lump-sum election for benefits paid late.

#include <cstdint>
#include <vector>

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

} // namespace kestrova
