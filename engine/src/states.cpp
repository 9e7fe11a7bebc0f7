#include "states.h"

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

} // namespace kestrova
