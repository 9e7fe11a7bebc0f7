#include "lumpsum.h"
#include "rounding.h"

#include <algorithm>
#include <cmath>

namespace kestrova {
namespace {

// Form 1040 line 24 of the payment year with the taxable benefits fixed.
double payment_year_tax(const LumpIn& in, const Law& law, double taxable) {
  FedIn fed;
  fed.joint = in.joint;
  fed.seniors = in.n65;
  fed.other_income = in.agi_ex_ss;
  fed.exempt_interest = in.exempt_int;
  fed.social_security = in.benefits;
  fed.taxable_ss_given = taxable;
  return federal_return(fed, law).l24;
}

std::string dollars(double x) { return std::to_string(static_cast<long long>(round_half_away(x))); }

} // namespace

double taxable_benefits(double benefits, double other_income, double exempt_interest, bool joint,
                        const Law& law, SsWorksheet& w) {
  return ss_worksheet(w, std::max(round_half_away(benefits), 0.0), round_half_away(other_income),
                      std::max(round_half_away(exempt_interest), 0.0), 0, law, joint);
}

LumpOut lump_sum_election(const LumpIn& in) {
  const Law law = law_of_year(in.year);
  LumpOut out;
  out.year = in.year;
  for (const Earlier& e : in.earlier)
    if (e.lump > 0) out.lump_total += e.lump;
  const double L = out.lump_total;

  out.taxable_regular =
      taxable_benefits(in.benefits, in.agi_ex_ss, in.exempt_int, in.joint, law, out.lines_regular);
  out.taxable_own =
      taxable_benefits(in.benefits - L, in.agi_ex_ss, in.exempt_int, in.joint, law, out.lines_own);

  double election = out.taxable_own;
  for (const Earlier& e : in.earlier) {
    if (!(e.lump > 0)) continue;
    Added a;
    a.year = e.year;
    a.lump = e.lump;
    a.taxable_with =
        taxable_benefits(e.benefits + e.lump, e.agi_ex_ss, e.exempt_int, e.joint, law, a.lines);
    SsWorksheet as_filed;
    a.taxable_reported =
        e.taxable_reported >= 0
            ? e.taxable_reported
            : taxable_benefits(e.benefits, e.agi_ex_ss, e.exempt_int, e.joint, law, as_filed);
    a.added = std::max(a.taxable_with - a.taxable_reported, 0.0);
    election += a.added;
    out.added.push_back(a);
  }
  election = std::min(election, L + std::max(out.taxable_regular, 0.0));

  out.tax_regular = payment_year_tax(in, law, out.taxable_regular);
  const double tax_at_election = payment_year_tax(in, law, election);
  if (election < out.taxable_regular) {
    out.elect = true;
    out.taxable_election = election;
    out.tax_election = tax_at_election;
    out.saves = std::max(out.tax_regular - tax_at_election, 0.0);
    out.note = "Electing lowers taxable Social Security from $" + dollars(out.taxable_regular) +
               " to $" + dollars(election) +
               ". Check the box on Form 1040 line 6c and keep Worksheets 2-4 with the return; the "
               "earlier returns are not changed.";
  } else {
    out.taxable_election = out.taxable_regular;
    out.tax_election = out.tax_regular;
    out.note = L > 0 ? "Counting everything this year gives the same or less taxable Social "
                       "Security, so the election doesn't help."
                     : "No part of this year's payment was for an earlier year, so there is "
                       "nothing to elect.";
  }
  return out;
}

} // namespace kestrova
