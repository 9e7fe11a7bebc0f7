#include "states.h"
#include "rounding.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace kestrova {

const std::array<Info, kStateCount> kStates{{
    {"AL", "Alabama", "graduated", false, false,
     "Social Security and defined-benefit pensions are exempt; $6,000 of IRA income per person 65+ "
     "is excluded; federal income tax paid is deductible."},
    {"AK", "Alaska", "none", false, false, "No income tax."},
    {"AZ", "Arizona", "flat", true, true,
     "2.5% flat. Social Security exempt; up to $2,500 per person of federal and Arizona government "
     "pensions excluded; 25% of long-term gains excluded; $2,100 extra exemption per person 65+."},
    {"AR", "Arkansas", "graduated", false, false,
     "Top rate 3.9%. Social Security exempt; $6,000 of retirement income per person excluded; half "
     "of long-term gains excluded."},
    {"CA", "California", "graduated", true, true,
     "Up to 12.3%, plus the 1% mental health tax on taxable income over $1M. Social Security "
     "exempt, but IRA withdrawals, conversions, pensions and gains are taxed in full. 2026 "
     "brackets follow the state's own indexing."},
    {"CO", "Colorado", "flat", false, false,
     "4.4% on federal taxable income. Social Security exempt from 55 (modeled for 65+ in full); "
     "$24,000 of other retirement income per person 65+ ($20,000 at 55-64)."},
    {"CT", "Connecticut", "graduated", false, false,
     "Social Security and pension/IRA income are exempt below $75,000 AGI ($100,000 joint) and "
     "phase back in above; high-income recapture is not modeled."},
    {"DE", "Delaware", "graduated", false, false,
     "Social Security exempt; $12,500 of retirement income per person 60+ (pensions, IRAs, "
     "interest, dividends, gains) excluded."},
    {"DC", "District of Columbia", "graduated", false, false,
     "Social Security exempt; other retirement income taxed."},
    {"FL", "Florida", "none", false, true, "No income tax."},
    {"GA", "Georgia", "flat", false, true,
     "4.99% from 2026 (HB 463), with a $15,000 standard deduction ($30,000 joint); later cuts "
     "depend on state revenue and are not assumed. $65,000 per person 65+ ($35,000 at 62-64) of "
     "retirement and investment income excluded, conversions included. Social Security exempt."},
    {"HI", "Hawaii", "graduated", false, false,
     "Social Security and employer pensions exempt; IRA withdrawals taxed; long-term gains capped "
     "at 7.25%."},
    {"ID", "Idaho", "flat", true, false,
     "5.3% flat above a small zero band. Social Security exempt; private retirement income taxed."},
    {"IL", "Illinois", "flat", false, true,
     "4.95% flat. Social Security, pensions, IRA withdrawals and Roth conversions are all exempt; "
     "investment income is taxed."},
    {"IN", "Indiana", "flat", false, false,
     "2.95% plus a typical 1.7% county tax. Social Security exempt; retirement income taxed."},
    {"IA", "Iowa", "flat", false, false,
     "3.8% flat. All retirement income exempt from 55, Social Security exempt."},
    {"KS", "Kansas", "graduated", false, false,
     "5.2% / 5.58%. Social Security exempt; KPERS and federal pensions exempt; private retirement "
     "income taxed."},
    {"KY", "Kentucky", "flat", false, false,
     "3.5% in 2026. $31,110 of pension and IRA income per person excluded; Social Security "
     "exempt."},
    {"LA", "Louisiana", "flat", true, false,
     "3% flat. Louisiana public and federal pensions exempt; $12,000 of other retirement income "
     "per person 65+ excluded; Social Security exempt."},
    {"ME", "Maine", "graduated", false, false,
     "Social Security exempt; pension deduction of about $45,900 per person, reduced by Social "
     "Security received (conversions not included)."},
    {"MD", "Maryland", "graduated", false, false,
     "State rates up to 6.5% plus a county tax (3.0% typical). Social Security exempt; the $41,200 "
     "pension exclusion (65+) covers employer plans, not IRAs."},
    {"MA", "Massachusetts", "flat", false, false,
     "5% flat, 8.5% on short-term gains, 4% surtax on income over about $1.1M. Social Security, "
     "Massachusetts public and federal pensions exempt; IRA and private pensions taxed."},
    {"MI", "Michigan", "flat", false, true,
     "4.25% flat. From 2026 pensions and IRA withdrawals are deductible up to about $66,000 per "
     "person; Roth conversions are not. Social Security exempt."},
    {"MN", "Minnesota", "graduated", false, false,
     "Up to 9.85%. Social Security is exempt below about $108,000 AGI joint ($84,500 single) and "
     "phases in above; retirement income taxed."},
    {"MS", "Mississippi", "flat", false, false,
     "4% over $10,000 in 2026. Retirement income and Social Security exempt."},
    {"MO", "Missouri", "graduated", false, false,
     "Top rate 4.7%. Social Security exempt; capital gains exempt from 2025; private retirement "
     "income mostly taxed."},
    {"MT", "Montana", "graduated", false, false,
     "4.7% / 5.65% on federal taxable income. Social Security taxed as federally; $5,500 per "
     "person 65+ subtracted; lower rates on long-term gains."},
    {"NE", "Nebraska", "graduated", false, false,
     "Top rate 4.55% in 2026. Social Security exempt; retirement income taxed."},
    {"NV", "Nevada", "none", true, false, "No income tax."},
    {"NH", "New Hampshire", "none", false, false,
     "No income tax (the interest and dividends tax ended in 2025)."},
    {"NJ", "New Jersey", "graduated", false, true,
     "Up to 10.75%. Social Security exempt. Pension and IRA exclusion (62+) of up to $100,000 "
     "joint ($75,000 single) falls to half above $100,000 of income, a quarter above $125,000, and "
     "nothing above $150,000: real cliffs."},
    {"NM", "New Mexico", "graduated", true, false,
     "Up to 5.9%. Social Security exempt below $100,000 AGI ($150,000 joint), then taxed in full: "
     "a cliff."},
    {"NY", "New York", "graduated", false, true,
     "Up to 10.9% (2026 rates). Social Security, New York public and federal pensions exempt; "
     "$20,000 per person 59½+ of other pension and IRA income (conversions included) excluded; the "
     "high-income benefit recapture above $107,650 is included. New York City tax is not."},
    {"NC", "North Carolina", "flat", false, true,
     "3.99% flat in 2026. Social Security exempt; government pensions vested before August 12, "
     "1989 (Bailey) exempt; other retirement income taxed."},
    {"ND", "North Dakota", "graduated", false, false,
     "0% / 1.95% / 2.5% on federal taxable income. Social Security exempt; 40% of long-term gains "
     "excluded."},
    {"OH", "Ohio", "flat", false, true,
     "2.75% on income over $26,050 from 2026. Social Security exempt; personal exemptions by "
     "income; the retirement income credit (up to $200) and the $50 senior credit below $100,000 "
     "of income."},
    {"OK", "Oklahoma", "graduated", false, false,
     "Top rate 4.5% from 2026. Social Security exempt; $10,000 of retirement income per person "
     "excluded."},
    {"OR", "Oregon", "graduated", false, false,
     "Up to 9.9%. Social Security exempt; retirement income taxed; part of federal tax paid is "
     "deductible."},
    {"PA", "Pennsylvania", "flat", false, true,
     "3.07% flat. Retirement income after 59½ (IRA withdrawals, conversions, pensions) and Social "
     "Security are exempt; interest, dividends and gains are taxed."},
    {"RI", "Rhode Island", "graduated", false, false,
     "Up to 5.99%. Social Security and up to $50,000 of retirement income are exempt at full "
     "retirement age below about $107,000 AGI ($133,750 joint): a cliff."},
    {"SC", "South Carolina", "graduated", false, false,
     "Top rate 6% on federal taxable income. $10,000 retirement deduction per person 65+, plus up "
     "to $15,000 more against any income; 44% of long-term gains excluded."},
    {"SD", "South Dakota", "none", false, false, "No income tax."},
    {"TN", "Tennessee", "none", false, true, "No income tax."},
    {"TX", "Texas", "none", true, true, "No income tax."},
    {"UT", "Utah", "flat", false, false,
     "4.5% flat. Social Security is taxed but credited back below about $75,000 AGI; the taxpayer "
     "credit fades out with income."},
    {"VT", "Vermont", "graduated", false, false,
     "Up to 8.75%. Social Security exempt below $50,000 AGI ($65,000 joint), phasing in over the "
     "next $10,000; 40% of long-term gains excluded."},
    {"VA", "Virginia", "graduated", false, true,
     "5.75% top rate. Social Security exempt; $12,000 age deduction per person 65+ shrinks dollar "
     "for dollar above $50,000 AGI ($75,000 joint)."},
    {"WA", "Washington", "none", true, true,
     "No income tax on wages or retirement income; 7% tax on long-term gains over about $278,000 "
     "(9.9% over $1M)."},
    {"WV", "West Virginia", "graduated", false, false,
     "Up to 4.82%. Social Security exempt from 2026; $8,000 of retirement income per person 65+ "
     "excluded."},
    {"WI", "Wisconsin", "graduated", true, false,
     "Up to 7.65%. Social Security exempt; 30% of long-term gains excluded; the standard deduction "
     "fades out with income."},
    {"WY", "Wyoming", "none", false, false, "No income tax."},
}};

int state_index(std::string_view code) {
  if (code.size() != 2) return -1;
  const auto upper = [](char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  };
  for (int i = 0; i < kStateCount; ++i) {
    const char* k = kStates[static_cast<std::size_t>(i)].code;
    if (upper(code[0]) == k[0] && upper(code[1]) == k[1]) return i;
  }
  return -1;
}

int state_or_default(std::string_view code) {
  const int state = state_index(code);
  return state < 0 ? st::FL : state;
}

const ExclusionLimits& exclusion_limits(int state) {
  // New Jersey's tiers of income (AGI less taxable Social Security), the same
  // for both statuses.
  static constexpr ExclusionLimits kNj{
      {{{100'000, 125'000, 150'000}, {100'000, 125'000, 150'000}}}, 3, false, true};
  static constexpr ExclusionLimits kNm{{{{100'000}, {150'000}}}, 1, false, false};
  static constexpr ExclusionLimits kRi{{{{107'000}, {133'750}}}, 1, true, false};
  static constexpr ExclusionLimits kNone{};
  switch (state) {
  case st::NJ:
    return kNj;
  case st::NM:
    return kNm;
  case st::RI:
    return kRi;
  default:
    return kNone;
  }
}

} // namespace kestrova

namespace kestrova {
namespace {

constexpr double kOpen = INFINITY;

// A rate up to and including `top` (2026 dollars, carried by the price factor).
struct Bracket {
  double top;
  double rate;
};

struct Brackets {
  std::span<const Bracket> single;
  std::span<const Bracket> joint;
};

// 2026 brackets by state and filing status.
constexpr Bracket kAlS[] = {{500, 0.02}, {3'000, 0.04}, {kOpen, 0.05}};
constexpr Bracket kAlJ[] = {{1'000, 0.02}, {6'000, 0.04}, {kOpen, 0.05}};
constexpr Bracket kAz[] = {{kOpen, 0.025}};
constexpr Bracket kAr[] = {
    {5'499, 0}, {10'899, 0.02}, {15'599, 0.03}, {25'699, 0.034}, {kOpen, 0.039}};
constexpr Bracket kCaS[] = {{11'411, 0.01},   {27'052, 0.02},   {42'696, 0.04},
                            {59'268, 0.06},   {74'906, 0.08},   {382'623, 0.093},
                            {459'144, 0.103}, {765'242, 0.113}, {kOpen, 0.123}};
constexpr Bracket kCaJ[] = {{22'822, 0.01},   {54'104, 0.02},     {85'392, 0.04},
                            {118'536, 0.06},  {149'812, 0.08},    {765'246, 0.093},
                            {918'288, 0.103}, {1'530'480, 0.113}, {kOpen, 0.123}};
constexpr Bracket kCo[] = {{kOpen, 0.044}};
constexpr Bracket kCtS[] = {{10'000, 0.02},   {50'000, 0.045},  {100'000, 0.055}, {200'000, 0.06},
                            {250'000, 0.065}, {500'000, 0.069}, {kOpen, 0.0699}};
constexpr Bracket kCtJ[] = {{20'000, 0.02},   {100'000, 0.045},   {200'000, 0.055}, {400'000, 0.06},
                            {500'000, 0.065}, {1'000'000, 0.069}, {kOpen, 0.0699}};
constexpr Bracket kDe[] = {{2'000, 0},      {5'000, 0.022},   {10'000, 0.039}, {20'000, 0.048},
                           {25'000, 0.052}, {60'000, 0.0555}, {kOpen, 0.066}};
constexpr Bracket kDc[] = {{10'000, 0.04},   {40'000, 0.06},    {60'000, 0.065},
                           {250'000, 0.085}, {500'000, 0.0925}, {1'000'000, 0.0975},
                           {kOpen, 0.1075}};
constexpr Bracket kGa[] = {{kOpen, 0.0499}};
constexpr Bracket kHiS[] = {{9'600, 0.014},    {14'400, 0.032}, {19'200, 0.055},  {24'000, 0.064},
                            {36'000, 0.068},   {48'000, 0.072}, {125'000, 0.076}, {175'000, 0.079},
                            {225'000, 0.0825}, {275'000, 0.09}, {325'000, 0.10},  {kOpen, 0.11}};
constexpr Bracket kHiJ[] = {{19'200, 0.014},   {28'800, 0.032}, {38'400, 0.055},  {48'000, 0.064},
                            {72'000, 0.068},   {96'000, 0.072}, {250'000, 0.076}, {350'000, 0.079},
                            {450'000, 0.0825}, {550'000, 0.09}, {650'000, 0.10},  {kOpen, 0.11}};
constexpr Bracket kIdS[] = {{4'811, 0}, {kOpen, 0.053}};
constexpr Bracket kIdJ[] = {{9'622, 0}, {kOpen, 0.053}};
constexpr Bracket kIl[] = {{kOpen, 0.0495}};
constexpr Bracket kIn[] = {{kOpen, 0.0295}};
constexpr Bracket kIa[] = {{kOpen, 0.038}};
constexpr Bracket kKsS[] = {{23'000, 0.052}, {kOpen, 0.0558}};
constexpr Bracket kKsJ[] = {{46'000, 0.052}, {kOpen, 0.0558}};
constexpr Bracket kKy[] = {{kOpen, 0.035}};
constexpr Bracket kLa[] = {{kOpen, 0.03}};
constexpr Bracket kMeS[] = {{26'800, 0.058}, {63'450, 0.0675}, {kOpen, 0.0715}};
constexpr Bracket kMeJ[] = {{53'600, 0.058}, {126'900, 0.0675}, {kOpen, 0.0715}};
constexpr Bracket kMdS[] = {
    {1'000, 0.02},     {2'000, 0.03},    {3'000, 0.04},     {100'000, 0.0475},   {125'000, 0.05},
    {150'000, 0.0525}, {250'000, 0.055}, {500'000, 0.0575}, {1'000'000, 0.0625}, {kOpen, 0.065}};
constexpr Bracket kMdJ[] = {
    {1'000, 0.02},     {2'000, 0.03},    {3'000, 0.04},     {150'000, 0.0475},   {175'000, 0.05},
    {225'000, 0.0525}, {300'000, 0.055}, {600'000, 0.0575}, {1'200'000, 0.0625}, {kOpen, 0.065}};
constexpr Bracket kMa[] = {{kOpen, 0.05}};
constexpr Bracket kMi[] = {{kOpen, 0.0425}};
constexpr Bracket kMnS[] = {{32'570, 0.0535}, {106'990, 0.068}, {198'630, 0.0785}, {kOpen, 0.0985}};
constexpr Bracket kMnJ[] = {{47'620, 0.0535}, {189'180, 0.068}, {330'410, 0.0785}, {kOpen, 0.0985}};
constexpr Bracket kMs[] = {{10'000, 0}, {kOpen, 0.04}};
constexpr Bracket kMo[] = {{1'313, 0},     {2'626, 0.02}, {3'939, 0.025}, {5'252, 0.03},
                           {6'565, 0.035}, {7'878, 0.04}, {9'191, 0.045}, {kOpen, 0.047}};
constexpr Bracket kMtS[] = {{21'100, 0.047}, {kOpen, 0.0565}};
constexpr Bracket kMtJ[] = {{42'200, 0.047}, {kOpen, 0.0565}};
constexpr Bracket kNeS[] = {{4'030, 0.0246}, {24'120, 0.0351}, {kOpen, 0.0455}};
constexpr Bracket kNeJ[] = {{8'040, 0.0246}, {48'250, 0.0351}, {kOpen, 0.0455}};
constexpr Bracket kNjS[] = {{20'000, 0.014},   {35'000, 0.0175},  {40'000, 0.035},
                            {75'000, 0.05525}, {500'000, 0.0637}, {1'000'000, 0.0897},
                            {kOpen, 0.1075}};
constexpr Bracket kNjJ[] = {{20'000, 0.014},     {50'000, 0.0175},   {70'000, 0.0245},
                            {80'000, 0.035},     {150'000, 0.05525}, {500'000, 0.0637},
                            {1'000'000, 0.0897}, {kOpen, 0.1075}};
constexpr Bracket kNmS[] = {{5'500, 0.015},  {16'500, 0.032},  {33'500, 0.043},
                            {66'500, 0.047}, {210'000, 0.049}, {kOpen, 0.059}};
constexpr Bracket kNmJ[] = {{8'000, 0.015},   {25'000, 0.032},  {50'000, 0.043},
                            {100'000, 0.047}, {315'000, 0.049}, {kOpen, 0.059}};
constexpr Bracket kNyS[] = {{8'500, 0.039},      {11'700, 0.044},     {13'900, 0.0515},
                            {80'650, 0.054},     {215'400, 0.059},    {1'077'550, 0.0685},
                            {5'000'000, 0.0965}, {25'000'000, 0.103}, {kOpen, 0.109}};
constexpr Bracket kNyJ[] = {{17'150, 0.039},     {23'600, 0.044},     {27'900, 0.0515},
                            {161'550, 0.054},    {323'200, 0.059},    {2'155'350, 0.0685},
                            {5'000'000, 0.0965}, {25'000'000, 0.103}, {kOpen, 0.109}};
constexpr Bracket kNc[] = {{kOpen, 0.0399}};
constexpr Bracket kNdS[] = {{47'150, 0}, {238'200, 0.0195}, {kOpen, 0.025}};
constexpr Bracket kNdJ[] = {{78'775, 0}, {289'975, 0.0195}, {kOpen, 0.025}};
constexpr Bracket kOh[] = {{26'050, 0}, {kOpen, 0.0275}};
constexpr Bracket kOkS[] = {{3'750, 0}, {4'900, 0.025}, {7'200, 0.035}, {kOpen, 0.045}};
constexpr Bracket kOkJ[] = {{7'500, 0}, {9'800, 0.025}, {14'400, 0.035}, {kOpen, 0.045}};
constexpr Bracket kOrS[] = {{4'400, 0.0475}, {11'050, 0.0675}, {125'000, 0.0875}, {kOpen, 0.099}};
constexpr Bracket kOrJ[] = {{8'800, 0.0475}, {22'100, 0.0675}, {250'000, 0.0875}, {kOpen, 0.099}};
constexpr Bracket kPa[] = {{kOpen, 0.0307}};
constexpr Bracket kRi[] = {{79'900, 0.0375}, {181'650, 0.0475}, {kOpen, 0.0599}};
constexpr Bracket kSc[] = {{3'560, 0}, {17'830, 0.03}, {kOpen, 0.06}};
constexpr Bracket kUt[] = {{kOpen, 0.045}};
constexpr Bracket kVtS[] = {{47'900, 0.0335}, {116'000, 0.066}, {242'000, 0.076}, {kOpen, 0.0875}};
constexpr Bracket kVtJ[] = {{79'950, 0.0335}, {193'300, 0.066}, {294'600, 0.076}, {kOpen, 0.0875}};
constexpr Bracket kVa[] = {{3'000, 0.02}, {5'000, 0.03}, {17'000, 0.05}, {kOpen, 0.0575}};
constexpr Bracket kWv[] = {
    {10'000, 0.0222}, {25'000, 0.0296}, {40'000, 0.0333}, {60'000, 0.0444}, {kOpen, 0.0482}};
constexpr Bracket kWiS[] = {{14'680, 0.035}, {50'480, 0.044}, {323'290, 0.053}, {kOpen, 0.0765}};
constexpr Bracket kWiJ[] = {{19'580, 0.035}, {67'300, 0.044}, {431'060, 0.053}, {kOpen, 0.0765}};

Brackets brackets_of(int state) {
  switch (state) {
  case st::AL:
    return {kAlS, kAlJ};
  case st::AZ:
    return {kAz, kAz};
  case st::AR:
    return {kAr, kAr};
  case st::CA:
    return {kCaS, kCaJ};
  case st::CO:
    return {kCo, kCo};
  case st::CT:
    return {kCtS, kCtJ};
  case st::DE:
    return {kDe, kDe};
  case st::DC:
    return {kDc, kDc};
  case st::GA:
    return {kGa, kGa};
  case st::HI:
    return {kHiS, kHiJ};
  case st::ID:
    return {kIdS, kIdJ};
  case st::IL:
    return {kIl, kIl};
  case st::IN:
    return {kIn, kIn};
  case st::IA:
    return {kIa, kIa};
  case st::KS:
    return {kKsS, kKsJ};
  case st::KY:
    return {kKy, kKy};
  case st::LA:
    return {kLa, kLa};
  case st::ME:
    return {kMeS, kMeJ};
  case st::MD:
    return {kMdS, kMdJ};
  case st::MA:
    return {kMa, kMa};
  case st::MI:
    return {kMi, kMi};
  case st::MN:
    return {kMnS, kMnJ};
  case st::MS:
    return {kMs, kMs};
  case st::MO:
    return {kMo, kMo};
  case st::MT:
    return {kMtS, kMtJ};
  case st::NE:
    return {kNeS, kNeJ};
  case st::NJ:
    return {kNjS, kNjJ};
  case st::NM:
    return {kNmS, kNmJ};
  case st::NY:
    return {kNyS, kNyJ};
  case st::NC:
    return {kNc, kNc};
  case st::ND:
    return {kNdS, kNdJ};
  case st::OH:
    return {kOh, kOh};
  case st::OK:
    return {kOkS, kOkJ};
  case st::OR:
    return {kOrS, kOrJ};
  case st::PA:
    return {kPa, kPa};
  case st::RI:
    return {kRi, kRi};
  case st::SC:
    return {kSc, kSc};
  case st::UT:
    return {kUt, kUt};
  case st::VT:
    return {kVtS, kVtJ};
  case st::VA:
    return {kVa, kVa};
  case st::WV:
    return {kWv, kWv};
  case st::WI:
    return {kWiS, kWiJ};
  default:
    return {};
  }
}

// Tax of `amount` through the brackets with their tops times `p`, and the
// rate of the bracket it falls in (an amount equal to a top belongs to the
// lower one; 0 falls in the first).
struct BracketTax {
  double tax = 0;
  double rate = 0;
};

BracketTax bracket_tax(double amount, std::span<const Bracket> brackets, double p) {
  BracketTax out;
  double low = 0;
  for (const Bracket& b : brackets) {
    const double top = b.top * p;
    out.rate = b.rate;
    if (amount <= top) {
      out.tax += b.rate * std::max(amount - low, 0.0);
      return out;
    }
    out.tax += b.rate * (top - low);
    low = top;
  }
  return out;
}

// 1 up to `full`, 0 from `none`, a straight line between.
double fade(double x, double full, double none) {
  if (x <= full) return 1;
  if (x >= none) return 0;
  return (none - x) / (none - full);
}

// The year's figures every rule reads.
struct Facts {
  const StateIn& in;
  double ret[2];       // retirement income, conversions included
  double ret_plain[2]; // retirement income without conversions
  double public_pension[2];
  double investment; // gains (not below 0), interest and dividends
  double lt_counted; // long-term gain counted
  double inv_share[2];
  int people;  // alive
  int seniors; // alive and 65 or older

  explicit Facts(const StateIn& x) : in(x) {
    people = seniors = 0;
    for (int i = 0; i < 2; ++i) {
      ret[i] = x.ira[i] + x.pension[i];
      ret_plain[i] = std::max(x.ira[i] - x.conversion[i], 0.0) + x.pension[i];
      public_pension[i] = x.federal_pension[i] + x.instate_pension[i];
      people += x.alive[i];
      seniors += x.alive[i] && x.age[i] >= 65;
    }
    investment = std::max(x.capital_gain, 0.0) + x.taxable_interest + x.dividends;
    lt_counted = std::min(std::max(x.lt_gain, 0.0), std::max(x.capital_gain, 0.0));
    for (int i = 0; i < 2; ++i)
      inv_share[i] = !x.alive[i] ? 0 : people == 2 ? investment / 2 : investment;
  }

  // Alive and at least `years` old (whole age) in the year.
  bool from(int i, int years) const { return in.alive[i] && in.age[i] >= years; }

  // Sum over the people alive (from `years` old) of `each(i)`.
  template <class F>
  double each(int years, F&& f) const {
    double sum = 0;
    for (int i = 0; i < 2; ++i)
      if (from(i, years)) sum += f(i);
    return sum;
  }

  // A person's share of the household's Social Security.
  double ss_share() const { return people == 2 ? in.social_security / 2 : in.social_security; }

  double by_status(double single, double joint) const { return in.joint ? joint : single; }
};

// Whether the state's rule counts the year's income as within its
// retirement-exclusion limit k.
bool within_limit(const ExclusionLimits& limits, int k, const StateIn& in) {
  const double income = limits.less_taxable_ss ? in.agi - in.taxable_ss : in.agi;
  const double line = limits.line(in.joint, k);
  return income <= (limits.indexed ? line * in.price : line);
}

// A state's own figures for the year, before the common computation.
struct Rule {
  double base = 0;
  double e_ss = 0;  // Social Security excluded
  double e_ret = 0; // retirement exclusion, before the common cap
  double d = 0;     // deduction
  double c = 0;     // credits
  double x = 0;     // extra tax (may be negative)
  double l = 0;     // local rate
};

Rule rule_of(int state, const Facts& f) {
  const StateIn& in = f.in;
  const double p = in.price;
  const double agi = in.agi;
  const double people = f.people;
  const double seniors = f.seniors;
  Rule r;
  r.base = agi;
  r.e_ss = in.taxable_ss;
  switch (state) {
  case st::AL:
    r.e_ret = in.pension[0] + in.pension[1] +
              f.each(65, [&](int i) { return std::min(in.ira[i], 6'000.0); });
    r.d = f.by_status(2'500, 5'000) + 1'500 * people + std::max(in.federal_tax, 0.0);
    break;
  case st::AZ:
    r.base = agi - 0.25 * f.lt_counted;
    r.e_ret = f.each(0, [&](int i) { return std::min(f.public_pension[i], 2'500.0); });
    r.d = in.federal_std + 2'100 * seniors;
    break;
  case st::AR:
    r.base = agi - 0.5 * f.lt_counted;
    r.e_ret = f.each(60, [&](int i) { return std::min(f.ret[i], 6'000.0); });
    r.d = f.by_status(2'410, 4'820);
    r.c = 29 * (people + seniors);
    break;
  case st::CA:
    r.d = f.by_status(5'877, 11'754);
    r.c = 158 * (people + seniors);
    break;
  case st::CO:
    r.base = in.federal_taxable;
    r.e_ss = f.from(0, 55) || f.from(1, 55) ? in.taxable_ss : 0;
    r.e_ret = f.each(
        55, [&](int i) { return std::min(f.ret[i], in.age[i] >= 65 ? 24'000.0 : 20'000.0); });
    break;
  case st::CT: {
    const double full = f.by_status(75'000, 100'000);
    r.e_ss = agi < full ? in.taxable_ss
                        : in.taxable_ss - std::min(in.taxable_ss, 0.25 * in.social_security);
    r.e_ret = (f.ret[0] + f.ret[1]) * fade(agi, full, f.by_status(100'000, 150'000));
    r.d = in.joint ? std::max(24'000 - std::max(agi - 48'000, 0.0), 0.0)
                   : std::max(15'000 - std::max(agi - 30'000, 0.0), 0.0);
    break;
  }
  case st::DE:
    r.e_ret = f.each(60, [&](int i) { return std::min(f.ret[i] + f.inv_share[i], 12'500.0); });
    r.d = f.by_status(3'250, 6'500) + 2'500 * seniors;
    r.c = 110 * (people + f.from(0, 60) + f.from(1, 60));
    break;
  case st::DC:
  case st::ID:
    r.d = in.federal_std;
    break;
  case st::GA:
    r.e_ret = f.each(62, [&](int i) {
      return std::min(f.ret[i] + f.inv_share[i], in.age[i] >= 65 ? 65'000.0 : 35'000.0);
    });
    r.d = f.by_status(15'000, 30'000) + 1'300 * seniors;
    break;
  case st::HI:
    r.e_ret = in.pension[0] + in.pension[1];
    r.d = f.by_status(4'400, 8'800) + 1'144 * (people + seniors);
    break;
  case st::IL: {
    const bool high = agi > f.by_status(250'000, 500'000);
    r.e_ret = f.ret[0] + f.ret[1];
    r.d = (high ? 0 : 2'850 * people) + 1'000 * seniors;
    break;
  }
  case st::IN:
    r.d = 1'000 * (people + seniors);
    r.l = 0.017;
    break;
  case st::IA:
    r.base = in.federal_taxable;
    r.e_ret = f.each(55, [&](int i) { return f.ret[i]; });
    break;
  case st::KS:
    r.e_ret = f.public_pension[0] + f.public_pension[1];
    r.d = f.by_status(3'605, 8'240) + 850 * seniors + 9'160 * people;
    break;
  case st::KY:
    r.e_ret = f.each(0, [&](int i) { return std::min(f.ret[i], 31'110.0); });
    r.d = 3'270 * people;
    r.c = 40 * seniors;
    break;
  case st::LA:
    r.e_ret = f.public_pension[0] + f.public_pension[1] +
              f.each(65, [&](int i) { return std::min(f.ret[i] - f.public_pension[i], 12'000.0); });
    r.d = f.by_status(12'500, 25'000);
    break;
  case st::ME:
    r.e_ret = f.each(0, [&](int i) {
      return std::min(f.ret_plain[i], std::max(45'864 * p - f.ss_share(), 0.0));
    });
    r.d = in.federal_std + 5'150 * people;
    break;
  case st::MD: {
    r.e_ret = f.each(65, [&](int i) {
      return std::min(in.pension[i], std::max(41'200 * p - f.ss_share(), 0.0));
    });
    const double e = agi <= f.by_status(100'000, 150'000)   ? 3'200
                     : agi <= f.by_status(125'000, 175'000) ? 1'600
                     : agi <= f.by_status(150'000, 200'000) ? 800
                                                            : 0;
    r.d = f.by_status(3'350, 6'700) + e * people + 1'000 * seniors;
    r.x = agi > 350'000 ? 0.02 * std::max(in.capital_gain, 0.0) : 0;
    r.l = 0.03;
    break;
  }
  case st::MA:
    r.e_ret = f.public_pension[0] + f.public_pension[1];
    r.d = 4'400 * people + 700 * seniors;
    r.x = 0.035 * std::min(in.st_gain, std::max(in.capital_gain, 0.0));
    break;
  case st::MI:
    r.e_ret = f.each(0, [&](int i) { return std::min(f.ret_plain[i], 65'897 * p); });
    r.d = 5'800 * people;
    break;
  case st::MN: {
    const double full = f.by_status(84'490, 108'320) * p;
    r.e_ss = in.taxable_ss * fade(agi, full, full + 40'000 * p);
    r.d = f.by_status(14'950, 29'900) + 1'600 * seniors;
    break;
  }
  case st::MS:
    r.e_ret = f.each(60, [&](int i) { return f.ret[i]; });
    r.d = f.by_status(8'300, 16'600) + 1'500 * seniors;
    break;
  case st::MO:
    r.base = agi - std::max(in.capital_gain, 0.0);
    r.d = in.federal_std;
    break;
  case st::MT:
    r.base = in.federal_taxable;
    r.e_ss = 0;
    r.d = 5'500 * seniors;
    r.x = -0.0155 * f.lt_counted;
    break;
  case st::NE:
    r.d = in.joint ? 17'200 + 1'350 * seniors : 8'600 + 1'700 * seniors;
    r.c = 171 * people;
    break;
  case st::NJ: {
    // Within each income limit: (share of retirement income, cap).
    struct Tier {
      double share, cap;
    };
    static constexpr std::array<Tier, 3> kJoint{{{1, 100'000}, {0.5, 50'000}, {0.25, 25'000}}};
    static constexpr std::array<Tier, 3> kSingle{
        {{1, 75'000}, {0.375, 28'125}, {0.1875, 14'062.50}}};
    const ExclusionLimits& limits = exclusion_limits(state);
    const double retirement = f.each(62, [&](int i) { return f.ret[i]; });
    for (int k = 0; k < limits.count; ++k) {
      if (within_limit(limits, k, in)) {
        const Tier& t = (in.joint ? kJoint : kSingle)[static_cast<std::size_t>(k)];
        r.e_ret = std::min(retirement * t.share, t.cap);
        break;
      }
    }
    r.d = 1'000 * (people + seniors);
    break;
  }
  case st::NM:
    r.base = agi - std::min(0.4 * f.lt_counted, 2'500.0);
    r.e_ss = within_limit(exclusion_limits(state), 0, in) ? in.taxable_ss : 0;
    r.d = in.federal_std;
    break;
  case st::NY:
    r.e_ret = f.public_pension[0] + f.public_pension[1] +
              f.each(60, [&](int i) { return std::min(f.ret[i] - f.public_pension[i], 20'000.0); });
    r.d = f.by_status(8'000, 16'050);
    break;
  case st::NC:
    r.e_ret = in.bailey_pension[0] + in.bailey_pension[1];
    r.d = f.by_status(12'750, 25'500);
    break;
  case st::ND:
    r.base = in.federal_taxable - 0.4 * f.lt_counted;
    break;
  case st::OH: {
    const double income = agi - in.taxable_ss;
    r.d = people * (income <= 40'000 ? 2'400 : income <= 80'000 ? 2'150 : 1'900);
    if (income < 100'000) {
      const double plain = f.ret_plain[0] + f.ret_plain[1];
      const double credit = plain <= 500     ? 0
                            : plain <= 1'500 ? 25
                            : plain <= 3'000 ? 50
                            : plain <= 5'000 ? 80
                            : plain <= 8'000 ? 130
                                             : 200;
      r.c = credit + (seniors > 0 ? 50 : 0);
    }
    break;
  }
  case st::OK:
    r.e_ret = f.each(0, [&](int i) { return std::min(f.ret[i], 10'000.0); });
    r.d = f.by_status(6'350, 12'700) + 1'000 * people;
    break;
  case st::OR: {
    const double federal = std::min(std::max(in.federal_tax, 0.0), 8'500.0) *
                           fade(agi, f.by_status(125'000, 250'000), f.by_status(145'000, 290'000));
    r.d = federal + (in.joint ? 5'670 + 1'000 * seniors : 2'835 + 1'200 * seniors);
    r.c = agi < f.by_status(100'000, 200'000) ? 256 * people : 0;
    break;
  }
  case st::PA:
    r.base = agi - std::min(in.capital_gain, 0.0);
    r.e_ret = f.each(60, [&](int i) { return f.ret[i]; });
    break;
  case st::RI:
    if ((f.from(0, 67) || f.from(1, 67)) && within_limit(exclusion_limits(state), 0, in)) {
      r.e_ret = f.each(67, [&](int i) { return std::min(f.ret[i], 50'000.0); });
    } else {
      r.e_ss = 0;
    }
    r.d = f.by_status(10'900, 21'800) + 5'100 * people;
    break;
  case st::SC:
    r.base = in.federal_taxable - 0.44 * f.lt_counted;
    r.e_ret =
        f.each(0, [&](int i) { return in.age[i] >= 65 ? 15'000.0 : std::min(f.ret[i], 3'000.0); });
    break;
  case st::UT:
    r.e_ss = 0;
    r.c = std::max(0.045 * in.taxable_ss -
                       0.025 * std::max(agi - f.by_status(75'000, 90'000) * p, 0.0),
                   0.0) +
          std::max(0.06 * in.federal_std -
                       0.013 * std::max(agi - f.by_status(18'000, 36'000) * p, 0.0),
                   0.0);
    break;
  case st::VT: {
    const double full = f.by_status(50'000, 65'000);
    r.base = agi - 0.4 * f.lt_counted;
    r.e_ss = in.taxable_ss * fade(agi, full, full + 10'000);
    r.d = f.by_status(7'400, 14'850) + 1'200 * seniors + 5'100 * people;
    break;
  }
  case st::VA:
    r.e_ret = std::max(
        12'000 * seniors - std::max(agi - in.taxable_ss - f.by_status(50'000, 75'000), 0.0), 0.0);
    r.d = f.by_status(8'750, 17'500) + 930 * people + 800 * seniors;
    break;
  case st::WV:
    r.e_ret = f.each(65, [&](int i) { return std::min(f.ret[i], 8'000.0); });
    r.d = 2'000 * people;
    break;
  case st::WI:
    r.base = agi - 0.3 * f.lt_counted;
    r.d = (in.joint ? std::max(25'790 - 0.19778 * std::max(agi - 26'800, 0.0), 0.0)
                    : std::max(13'930 - 0.12 * std::max(agi - 19'070, 0.0), 0.0)) +
          700 * people + 250 * seniors;
    break;
  default:
    break;
  }
  return r;
}

// New York's recapture of the benefit of its lower brackets above 107,650 of AGI.
double new_york_recapture(double taxable, double agi, std::span<const Bracket> brackets, double p,
                          bool joint) {
  double start = 0;    // the bracket's start s
  double below = 0;    // tax accumulated below it, c
  double previous = 0; // the previous bracket's r × s − c, at least 0
  for (const Bracket& b : brackets) {
    const double top = b.top * p;
    const double benefit = std::max(b.rate * start - below, 0.0);
    if (taxable <= top) {
      if (start <= p * (joint ? 27'900 : 80'650) + 1)
        return std::clamp((agi - 107'650) / 50'000, 0.0, 1.0) * benefit;
      return previous +
             std::clamp((agi - start) / 50'000, 0.0, 1.0) * std::max(benefit - previous, 0.0);
    }
    previous = benefit;
    below += b.rate * (top - start);
    start = top;
  }
  return 0;
}

StateOut washington(const Facts& f) {
  const double p = f.in.price;
  const double gain = f.lt_counted;
  StateOut out;
  const double taxable = std::max(gain - 278'000 * p, 0.0);
  out.taxable = round_half_away(taxable);
  out.tax = round_half_away(0.07 * taxable + 0.029 * std::max(gain - 1'000'000 * p, 0.0));
  out.rate = gain > 278'000 * p ? 0.07 : 0;
  return out;
}

StateOut flat_override(const StateIn& in, const StateOverride& o) {
  StateOut out;
  double base = in.agi;
  if (o.exempt_ss) {
    out.ss_excluded = std::max(in.taxable_ss, 0.0);
    base -= out.ss_excluded;
  }
  if (o.exempt_ret) {
    out.ret_excluded = std::max(in.ira[0] + in.ira[1] + in.pension[0] + in.pension[1], 0.0);
    base -= out.ret_excluded;
  }
  out.taxable = round_half_away(std::max(base, 0.0));
  out.tax = round_half_away(o.rate * out.taxable);
  out.rate = o.rate;
  return out;
}

} // namespace

StateOut state_tax(int state, const StateIn& in, const StateOverride& override_rule) {
  if (override_rule.on) return flat_override(in, override_rule);
  const Brackets schedule = brackets_of(state);
  const Facts f(in);
  if (state == st::WA) return washington(f);
  if (schedule.single.empty()) return {};

  Rule r = rule_of(state, f);
  r.e_ret = std::min(std::max(r.e_ret, 0.0),
                     std::max(f.ret[0] + f.ret[1] + f.investment, 0.0) + 15'000.0 * f.seniors);
  const double T = std::max(r.base - r.e_ss - r.e_ret - r.d, 0.0);
  StateOut out;
  out.taxable = round_half_away(T);
  out.ss_excluded = r.e_ss;
  out.ret_excluded = r.e_ret;

  const std::span<const Bracket> brackets = in.joint ? schedule.joint : schedule.single;
  const double p = in.price;
  const BracketTax bt = bracket_tax(T, brackets, p);
  double tax = r.x + bt.tax;
  switch (state) {
  case st::HI: {
    const double gain = f.lt_counted;
    tax = std::min(tax, bracket_tax(std::max(T - gain, 0.0), brackets, p).tax +
                            0.0725 * std::min(gain, T));
    break;
  }
  case st::MA:
    tax += 0.04 * std::max(T - 1'107'750 * p, 0.0);
    break;
  case st::CA:
    tax += 0.01 * std::max(T - 1'000'000, 0.0);
    break;
  case st::NY:
    if (in.agi > 107'650) tax += new_york_recapture(T, in.agi, brackets, p, in.joint);
    break;
  default:
    break;
  }
  out.local = round_half_away(r.l * T);
  out.tax = round_half_away(std::max(tax - r.c, 0.0));
  out.rate = r.l + bt.rate;
  return out;
}

} // namespace kestrova
