#pragma once
// Figures read off simulated rows by the reports.

#include <algorithm>

#include "sim.h"

namespace kestrova {

// A row's amount in today's dollars (its year's price index floored at 1e-9).
inline double today(double amount, const YearOut& row) { return amount / std::max(row.idx, 1e-9); }

// Federal, state and local income tax of a row, in its own dollars.
inline double income_tax(const YearOut& row) { return row.fed + row.state_tax + row.local_tax; }

// Everything the household holds at the end of a row's year, inherited IRAs
// included, in today's dollars.
inline double total_wealth(const YearOut& row) {
  return today(row.end_pretax + row.end_roth + row.end_taxable + row.end_cash + row.inherited_left,
               row);
}

} // namespace kestrova
