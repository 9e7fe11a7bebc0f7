#include "fed.h"
#include "law_data.h"
#include "rounding.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kestrova {
namespace {

// Whole dollars, halves away from zero.
double whole(double x) { return round_half_away(x); }

// An amount that cannot be negative, in whole dollars.
double whole_amount(double x) { return x > 0 ? whole(x) : 0; }

// x × num ÷ den with one rounding only: for whole-dollar x the product is
// exact, so a rate such as 7.5% (75 / 1000) is applied without the error of
// the binary fraction 0.075.
double share(double x, double num, double den) { return x * num / den; }

// x × percent rounded to cents, for whole-dollar x.
double cents_of(double x, double percent) { return round_half_away(x * percent) / 100; }

// The start of the Tax Table row of width `width` holding whole-dollar x ≥ 0.
double row_start(double x, double width) {
  return static_cast<double>(static_cast<std::int64_t>(x / width)) * width;
}

namespace ld = law_data;

// The rates and statutory amounts the return applies. Each is fixed in law
// with one dated line; a rate that changes by year would have to be read at
// the return's year.
constexpr bool one_line(const ld::Figure& f) { return f.lines.size() == 1; }
static_assert(one_line(ld::bracket_rates) && one_line(ld::cg_rates) &&
              one_line(ld::unrecaptured_1250_rate) && one_line(ld::ss_inclusion) &&
              one_line(ld::medical_floor) && one_line(ld::charity_ceiling) &&
              one_line(ld::salt_phase_down) && one_line(ld::salt_floor) &&
              one_line(ld::senior_phase_out) && one_line(ld::niit_rate) &&
              one_line(ld::addl_med_rate) && one_line(ld::capital_loss_limit));
constexpr auto kRatePercent = ld::bracket_rates.values<7>(ld::kBaseYear);
constexpr auto kGainRatePercent = ld::cg_rates.values<2>(ld::kBaseYear); // 15% and 20%
constexpr double kUnrecapturedPercent = ld::unrecaptured_1250_rate.value(ld::kBaseYear);
constexpr double kSsInclusionPercent = ld::ss_inclusion.value(ld::kBaseYear);
constexpr double kMedicalFloorPerMille = ld::medical_floor.value(ld::kBaseYear);
constexpr double kCharityCeilingPercent = ld::charity_ceiling.value(ld::kBaseYear);
constexpr double kSaltPhaseDownPercent = ld::salt_phase_down.value(ld::kBaseYear);
constexpr double kSaltFloor = ld::salt_floor.value(ld::kBaseYear);
constexpr double kSeniorPhaseOutPercent = ld::senior_phase_out.value(ld::kBaseYear);
constexpr double kNiitPerMille = ld::niit_rate.value(ld::kBaseYear);
constexpr double kAddlMedPerMille = ld::addl_med_rate.value(ld::kBaseYear);
constexpr double kCapitalLossLimit = ld::capital_loss_limit.value(ld::kBaseYear);
// The itemized-deduction limit is counted in thirty-sevenths.
constexpr double kItemizedLimitParts = 37;

// Schedule D Tax Worksheet, used when there is unrecaptured section 1250 gain
// (no investment-interest election, no 28% gain).
double schedule_d_worksheet(SdWorksheet& w, double T, double q, double G, double U, const Law& law,
                            bool joint) {
  const int s = joint ? 1 : 0;
  w[1] = T;
  w[2] = q;
  w[6] = q;
  w[7] = G;
  w[9] = G;
  w[10] = q + G;
  w[11] = U;
  w[12] = U;
  w[13] = w[10] - w[12];
  w[14] = std::max(T - w[13], 0.0);
  w[15] = law.cg0[s];
  w[16] = std::min(T, w[15]);
  w[17] = std::min(w[14], w[16]);
  w[18] = std::max(T - w[10], 0.0);
  w[19] = std::min(T, law.tops[s][3]);
  w[20] = std::min(w[14], w[19]);
  w[21] = std::max(w[18], w[20]);
  w[22] = w[16] - w[17]; // taxed at 0%
  if (std::fabs(T - w[16]) >= 0.5) {
    w[23] = std::min(T, w[13]);
    w[24] = w[22];
    w[25] = std::max(w[23] - w[24], 0.0);
    w[26] = law.cg15[s];
    w[27] = std::min(T, w[26]);
    w[28] = w[21] + w[22];
    w[29] = std::max(w[27] - w[28], 0.0);
    w[30] = std::min(w[25], w[29]);
    w[31] = cents_of(w[30], kGainRatePercent[0]);
    w[32] = w[24] + w[30];
    if (std::fabs(T - w[32]) >= 0.5) {
      w[33] = std::max(w[23] - w[32], 0.0);
      w[34] = cents_of(w[33], kGainRatePercent[1]);
      w[35] = U;
      w[36] = w[10] + w[21];
      w[37] = T;
      w[38] = std::max(w[36] - w[37], 0.0);
      w[39] = std::max(w[35] - w[38], 0.0);
      w[40] = cents_of(w[39], kUnrecapturedPercent);
    }
  }
  w[44] = tax_table(w[21], law, joint);
  w[45] = w[44] + w[31] + w[34] + w[40];
  w[46] = tax_table(T, law, joint);
  w[47] = std::min(w[45], w[46]);
  return w[47];
}

// Qualified Dividends and Capital Gain Tax Worksheet.
double capital_gain_worksheet(QdWorksheet& w, double T, double q, double G, const Law& law,
                              bool joint) {
  const int s = joint ? 1 : 0;
  w[1] = T;
  w[2] = q;
  w[3] = G;
  w[4] = w[2] + w[3];
  w[5] = std::max(T - w[4], 0.0);
  w[6] = law.cg0[s];
  w[7] = std::min(T, w[6]);
  w[8] = std::min(w[5], w[7]);
  w[9] = w[7] - w[8]; // taxed at 0%
  w[10] = std::min(T, w[4]);
  w[11] = w[9];
  w[12] = w[10] - w[11];
  w[13] = law.cg15[s];
  w[14] = std::min(T, w[13]);
  w[15] = w[5] + w[9];
  w[16] = std::max(w[14] - w[15], 0.0);
  w[17] = std::min(w[12], w[16]);
  w[18] = cents_of(w[17], kGainRatePercent[0]);
  w[19] = w[9] + w[17];
  w[20] = w[10] - w[19];
  w[21] = cents_of(w[20], kGainRatePercent[1]);
  w[22] = tax_table(w[5], law, joint);
  w[23] = w[18] + w[21] + w[22];
  w[24] = tax_table(T, law, joint);
  w[25] = std::min(w[23], w[24]);
  return w[25];
}

// Capital Loss Carryover Worksheet, with `ti_raw` as its line 1.
void carryover(SchedD& sd, double ti_raw) {
  if (sd.net >= 0) return;
  const double line3 = std::max(ti_raw - sd.line7, 0.0);
  const double line4 = std::min(-sd.line7, line3);
  const double line5 = sd.st < 0 ? -sd.st : 0;
  if (sd.st < 0) sd.st_out = std::max(line5 - (line4 + std::max(sd.lt, 0.0)), 0.0);
  if (sd.lt < 0)
    sd.lt_out = std::max(-sd.lt - (std::max(sd.st, 0.0) + std::max(line4 - line5, 0.0)), 0.0);
}

} // namespace

double bracket_tax(double x, const std::array<double, 6>& tops) {
  // Summed in hundredths, so the result is exact for amounts in half dollars.
  double hundredths = 0;
  double low = 0;
  for (std::size_t i = 0; i < 7; ++i) {
    const double top = i < 6 ? tops[i] : INFINITY;
    if (x <= low) break;
    hundredths += kRatePercent[i] * (std::min(x, top) - low);
    low = top;
  }
  return hundredths / 100;
}

double ss_worksheet(SsWorksheet& w, double benefits, double other_income, double exempt_interest,
                    double adjustments, const Law& law, bool joint) {
  const int s = joint ? 1 : 0;
  w = {};
  w[1] = benefits;
  w[2] = whole(benefits / 2);
  w[3] = other_income;
  w[4] = exempt_interest;
  w[5] = w[2] + w[3] + w[4];
  w[6] = adjustments;
  if (benefits == 0 || w[6] >= w[5]) return 0;
  w[7] = w[5] - w[6];
  w[8] = law.ss_base[s];
  if (w[8] >= w[7]) return 0;
  w[9] = w[7] - w[8];
  w[10] = law.ss_adj[s] - law.ss_base[s];
  w[11] = std::max(w[9] - w[10], 0.0);
  w[12] = std::min(w[9], w[10]);
  w[13] = whole(w[12] / 2);
  w[14] = std::min(w[2], w[13]);
  w[15] = whole(share(w[11], kSsInclusionPercent, 100));
  w[16] = w[14] + w[15];
  w[17] = whole(share(w[1], kSsInclusionPercent, 100));
  w[18] = std::min(w[16], w[17]);
  return w[18];
}

double bracket_percent(double x, const std::array<double, 6>& tops) {
  for (std::size_t i = 0; i < 6; ++i)
    if (tops[i] > x) return kRatePercent[i];
  return kRatePercent[6];
}

double tax_table(double amount, const Law& law, bool joint) {
  const double x = std::max(whole(amount), 0.0);
  const auto& tops = law.tops[joint ? 1 : 0];
  if (x >= 100'000) return whole(bracket_tax(x, tops));
  double midpoint = 0;
  if (x < 5)
    return 0;
  else if (x < 15)
    midpoint = 10;
  else if (x < 25)
    midpoint = 20;
  else if (x < 3'000)
    midpoint = row_start(x, 25) + 12.5;
  else
    midpoint = row_start(x, 50) + 25;
  return whole(bracket_tax(midpoint, tops));
}

FedOut federal_return(const FedIn& in, const Law& law) {
  FedOut r;
  federal_return(in, law, r);
  return r;
}

void federal_return(const FedIn& in, const Law& law, FedOut& r) {
  // Every line is written below on every path except the capital gain
  // worksheets and the carryovers: clear only those, and a worksheet only
  // when the record's last return used it (a new record's are zero). The
  // settlement computes several returns a year into one record.
  if (r.used_qdw) r.qdw = {};
  if (r.used_sdw) r.sdw = {};
  r.used_qdw = r.used_sdw = false;
  r.joint = in.joint;
  const int s = in.joint ? 1 : 0;
  const double seniors = in.seniors;
  const double gifts = std::max(in.charity, 0.0);

  // Lines 1 to 6a.
  r.l1z = whole_amount(in.wages);
  r.l2a = whole_amount(in.exempt_interest);
  r.l2b = whole_amount(in.taxable_interest);
  r.l3b = whole_amount(in.ordinary_dividends);
  r.l3a = std::min(whole_amount(in.qualified_dividends), r.l3b);
  r.l4a = whole_amount(in.ira);
  r.l4b = std::min(whole_amount(in.ira_taxable), r.l4a);
  r.l5a = whole_amount(in.pensions);
  r.l5b = std::min(whole_amount(in.pensions_taxable), r.l5a);
  r.l6a = whole_amount(in.social_security);
  r.l8 = whole(in.other_income);

  // Schedule D.
  SchedD& sd = r.sd;
  sd = SchedD{};
  sd.st = whole(in.st_gain) - whole_amount(in.st_carry);
  sd.lt = whole(in.lt_gain) - whole_amount(in.lt_carry);
  sd.net = sd.st + sd.lt;
  sd.line7 = sd.net >= 0 ? sd.net : std::max(sd.net, -kCapitalLossLimit);
  r.l7 = sd.line7;

  // Taxable Social Security.
  const double income = r.l8 + r.l1z + r.l2b + r.l3b + r.l4b + r.l5b + r.l7;
  const double adjustments = whole_amount(in.adjustments);
  const double worksheet_taxable =
      ss_worksheet(r.ssw, r.l6a, income, r.l2a, adjustments, law, in.joint);
  r.l6b =
      in.taxable_ss_given ? std::min(whole_amount(*in.taxable_ss_given), r.l6a) : worksheet_taxable;

  // Lines 9 to 11.
  r.l9 = income + r.l6b;
  r.l10 = adjustments;
  r.l11 = r.l9 - r.l10;
  const double agi = std::max(r.l11, 0.0);

  // Senior deduction, taken whether or not the return itemizes.
  const double senior_each = std::max(
      law.senior - share(std::max(r.l11 - law.senior_thr[s], 0.0), kSeniorPhaseOutPercent, 100),
      0.0);
  r.senior = whole(senior_each * std::min(seniors, in.joint ? 2.0 : 1.0));

  // Schedule A against the standard deduction.
  const double medical =
      std::max(std::max(in.medical, 0.0) - share(agi, kMedicalFloorPerMille, 1000), 0.0);
  const double charity_floor = ld::charity_floor.value(law.year); // from 2026
  const double charity = std::min(std::max(gifts - share(agi, charity_floor, 1000), 0.0),
                                  share(agi, kCharityCeilingPercent, 100));
  const double salt_cap = std::max(
      law.salt_cap - share(std::max(r.l11 - law.salt_thr, 0.0), kSaltPhaseDownPercent, 100),
      kSaltFloor);
  r.salt_allowed = whole(std::min({std::max(in.salt, 0.0), salt_cap, law.salt_cap}));
  const double schedule_a = whole(medical + charity + r.salt_allowed + std::max(in.mortgage, 0.0));
  // From 2026 the deductions are cut by 2/37 of the lesser of them and the
  // part of taxable income before them that lies in the 37% bracket.
  const double before_itemizing = std::max(r.l11 - r.senior - schedule_a, 0.0) + schedule_a;
  const double in_top_bracket = std::max(before_itemizing - law.tops[s][5], 0.0);
  r.itemized_limit = whole(share(std::min(schedule_a, in_top_bracket),
                                 ld::itemized_limit.value(law.year), kItemizedLimitParts));
  r.itemized = schedule_a - r.itemized_limit;
  r.std_ded = law.std_ded[s] + law.add65[s] * seniors;
  // A filer who does not itemize still deducts some cash gifts: itemize only
  // when Schedule A beats both together.
  const double nonitem_charity = whole(std::min(gifts, law.nonitem_charity[s]));
  r.itemizing = in.may_itemize && r.itemized > r.std_ded + nonitem_charity;
  r.l12 = r.itemizing ? r.itemized : r.std_ded;
  r.charity_ded = r.itemizing ? 0 : nonitem_charity;

  // Lines 14 and 15.
  r.l14 = r.l12 + r.charity_ded + r.senior;
  r.ti_raw = r.l11 - r.l14;
  r.l15 = std::max(r.ti_raw, 0.0);

  // Line 16.
  const double T = r.l15;
  const double q = r.l3a;
  const double G = sd.lt > 0 && sd.net > 0 ? std::min(sd.lt, sd.net) : 0;
  const double U = std::min(G, whole_amount(in.sec1250_gain));
  if (G > 0 && U > 0) {
    r.used_sdw = true;
    r.l16 = whole(schedule_d_worksheet(r.sdw, T, q, G, U, law, in.joint));
    r.ordinary_ti = r.sdw[21];
  } else if (G > 0 || q > 0) {
    r.used_qdw = true;
    r.l16 = whole(capital_gain_worksheet(r.qdw, T, q, G, law, in.joint));
    r.ordinary_ti = r.qdw[5];
  } else {
    r.l16 = tax_table(T, law, in.joint);
    r.ordinary_ti = T;
  }
  r.rate = bracket_percent(r.ordinary_ti, law.tops[s]) / 100;

  // Other taxes (Forms 8960 and 8959, the early-distribution tax) and the total.
  // Form 8960 line 5a takes line 7 as it stands, an allowed capital loss included.
  r.nii = std::max(r.l2b + r.l3b + r.l7 + whole(in.other_nii), 0.0);
  r.niit =
      whole(share(std::min(r.nii, std::max(r.l11 - law.niit_thr[s], 0.0)), kNiitPerMille, 1000));
  r.addl_med = whole(share(std::max(r.l1z - law.addl_med_thr[s], 0.0), kAddlMedPerMille, 1000));
  r.penalty = whole_amount(in.additional_tax);
  r.l23 = r.penalty + r.niit + r.addl_med;
  r.l24 = r.l16 + r.l23;

  r.magi = r.l2a + r.l11;
  r.aca_magi = r.magi + r.l6a - r.l6b;
  carryover(sd, r.ti_raw);
}

void to_json(json::Json& j, const FedOut& r) {
  j = json::Json{
      {"filing", r.joint ? "joint" : "single"},
      {"l1z", r.l1z},
      {"l2a", r.l2a},
      {"l2b", r.l2b},
      {"l3a", r.l3a},
      {"l3b", r.l3b},
      {"l4a", r.l4a},
      {"l4b", r.l4b},
      {"l5a", r.l5a},
      {"l5b", r.l5b},
      {"l6a", r.l6a},
      {"l6b", r.l6b},
      {"l7", r.l7},
      {"l8", r.l8},
      {"l9", r.l9},
      {"l10", r.l10},
      {"l11", r.l11},
      {"l12", r.l12},
      {"itemizing", r.itemizing},
      {"std", r.std_ded},
      {"itemized", r.itemized},
      {"itemized_limit", r.itemized_limit},
      {"salt_allowed", r.salt_allowed},
      {"charity_ded", r.charity_ded},
      {"senior", r.senior},
      {"l14", r.l14},
      {"l15", r.l15},
      {"l16", r.l16},
      {"niit", r.niit},
      {"addl_med", r.addl_med},
      {"penalty", r.penalty},
      {"l23", r.l23},
      {"l24", r.l24},
      {"ssw", r.ssw},
      {"qdw", r.qdw},
      {"used_qdw", r.used_qdw},
      {"sdw", r.used_sdw ? json::Json(r.sdw) : json::Json::array()},
      {"used_sdw", r.used_sdw},
      {"sd", r.sd},
      {"nii", r.nii},
      {"magi", r.magi},
      {"aca_magi", r.aca_magi},
      {"ordinary_ti", r.ordinary_ti},
      {"rate", r.rate},
      {"ti_raw", r.ti_raw},
  };
}

} // namespace kestrova
