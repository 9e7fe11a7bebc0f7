#pragma once
// The settlement of a year's taxes. Each pass funds the year's need plus a
// guess of its taxes, works out the federal and state returns and the
// marketplace credit that funding gives, and takes their total as the next
// guess, until the guess pays the taxes. With the harvest switch on, the
// settled year then realizes long-term gains up to the 0% band once and
// settles again.

#include <array>

#include "sim_year.h"

namespace kestrova {

class Settlement {
public:
  Settlement(const Sim& sim, const YearContext& year, const St& st, const Plan& plan);
  void settle();

  // What the final pass leaves.
  std::array<double, kMaxLots> sale{};
  std::array<double, 2> extra{};      // pre-tax withdrawals beyond the plan
  std::array<double, 2> converted{};  // planned draws not spent, moved to Roth
  std::array<double, 2> spent_each{}; // planned draws spent
  std::array<double, kMaxInherited> inherited_extra{};
  double from_required = 0, from_cash = 0, from_planned = 0, from_roth = 0;
  double shortfall = 0, surplus = 0;
  double sale_st = 0, sale_lt = 0;
  double conversion = 0;
  double total = 0; // taxes and net marketplace premiums
  double credit = 0;
  double guess = 0; // the tax guess the final pass funded
  double harvest = 0;
  int passes = 0; // since the harvest restart, if any
  std::array<double, 2> roth_start{};
  FedIn fi;
  StateIn si;
  FedOut fo;
  StateOut so;

private:
  void converge();
  void pass();
  void fund();
  void sale_gains();
  void distributions();
  void federal();
  void state();
  void marketplace_credit();
  bool harvest_gains();

  const Household& h_;
  const Law& law_;
  const YearContext& c_;
  const St& st_;
  const Plan& plan_;

  // Read unchanged by every pass.
  std::array<double, kMaxLots> gain_{};
  std::array<double, 2> pretax_left_{};
  double pretax_left_total_ = 0;
  double inherited_left_total_ = 0;
  double roth_total_ = 0;

  // Between the stages of a pass.
  std::array<double, 2> taxable_pretax_{}, taxable_conversion_{}, inherited_taxable_{};
  double ira_gross_ = 0, ira_taxable_ = 0, penalty_ = 0;
  double prior_state_ = 0; // the previous pass's state tax, deducted as SALT

  // The pass inputs of the returns in `fo` and `so` (the rest is set once):
  // a pass whose inputs match them bit for bit keeps those returns.
  bool have_returns_ = false;
  bool fed_reused_ = false;
  std::array<double, 6> fo_from_{};
  std::array<double, 4> so_from_{};
};

} // namespace kestrova
