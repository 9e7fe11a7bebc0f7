#pragma once
// The household: the engine's one input record, its JSON form with every
// default, the cleaning that every request applies to it, and the split of
// the brokerage into tax lots.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "law_data.h"

namespace kestrova {

struct Person {
  std::string name;
  std::int32_t birth_year = 1961;
  std::uint32_t birth_month = 6;
  double pretax = 0; // traditional IRA and workplace pre-tax balances
  double basis = 0;  // after-tax money inside `pretax` (Form 8606 basis)
  double roth = 0;
  double pia = 0;          // monthly benefit at full retirement age, today's dollars
  double ss_now = 0;       // monthly benefit already being paid
  std::uint32_t claim = 0; // fixed claiming age in months; 0 lets the plan choose
  double wages = 0;
  double retire_age = 0;
  double k401 = 0;
  double hsa = 0;
  double k457 = 0;
  double p457 = 0; // part of `pretax` in a governmental 457(b)
  bool public_safety = false;
  double live_to = 95;

  template <class Self, class F>
  static void fields(Self& s, F&& f) {
    f("name", s.name);
    f("birth_year", s.birth_year);
    f("birth_month", s.birth_month);
    f("pretax", s.pretax);
    f("basis", s.basis);
    f("roth", s.roth);
    f("pia", s.pia);
    f("ss_now", s.ss_now);
    f("claim", s.claim);
    f("wages", s.wages);
    f("retire_age", s.retire_age);
    f("k401", s.k401);
    f("hsa", s.hsa);
    f("k457", s.k457);
    f("p457", s.p457);
    f("public_safety", s.public_safety);
    f("live_to", s.live_to);
  }
};

struct Lot {
  double value = 0;
  double basis = 0;
  bool short_term = false; // JSON "short": held one year or less
  bool old = false;        // advisor-managed holding that costs tax to sell
  double er = 0;           // fund expense ratio
  bool nostep = false;     // no step-up in basis at death

  template <class Self, class F>
  static void fields(Self& s, F&& f) {
    f("value", s.value);
    f("basis", s.basis);
    f("short", s.short_term);
    f("old", s.old);
    f("er", s.er);
    f("nostep", s.nostep);
  }
};

struct Pension {
  std::uint32_t owner = 0;
  double amount = 0;
  double start_age = 0;
  double cola = 0;
  double survivor = 0;
  double taxable = 0;
  bool is_public = false;      // JSON "public"
  std::string system;          // "", "state", "fers", "csrs", "military"
  bool federal_system = false; // `system` is a federal one, as read by cleaning; not in the JSON
  std::string source;          // state code of the paying system; "" = state of residence
  double supplement = 0;       // FERS annuity supplement until 62
  bool bailey = false;         // North Carolina: vested before August 12, 1989

  template <class Self, class F>
  static void fields(Self& s, F&& f) {
    f("owner", s.owner);
    f("amount", s.amount);
    f("start_age", s.start_age);
    f("cola", s.cola);
    f("survivor", s.survivor);
    f("taxable", s.taxable);
    f("public", s.is_public);
    f("system", s.system);
    f("source", s.source);
    f("supplement", s.supplement);
    f("bailey", s.bailey);
  }
};

struct Event {
  std::string kind; // "expense", "inflow", "income", "giving", "move"
  std::int32_t year = 0;
  std::uint32_t years = 0;
  double amount = 0;
  std::string state;
  std::string label;

  template <class Self, class F>
  static void fields(Self& s, F&& f) {
    f("kind", s.kind);
    f("year", s.year);
    f("years", s.years);
    f("amount", s.amount);
    f("state", s.state);
    f("label", s.label);
  }
};

// Inherited accounts the engine follows; cleaning keeps the first ones.
inline constexpr std::size_t kMaxInherited = 3;

struct Inherited {
  std::uint32_t owner = 0;
  double balance = 0;
  std::int32_t death_year = 0;
  bool after_rbd = false;
  bool roth = false;
  std::string label;

  template <class Self, class F>
  static void fields(Self& s, F&& f) {
    f("owner", s.owner);
    f("balance", s.balance);
    f("death_year", s.death_year);
    f("after_rbd", s.after_rbd);
    f("roth", s.roth);
    f("label", s.label);
  }
};

struct Property {
  std::uint32_t owner = 0;
  double value = 0;
  double basis = 0;
  double depreciation = 0;
  double dep_year = 0;
  double rent = 0;
  double growth = 0.03;
  std::int32_t sell_year = 0;
  double sale_cost = 0.06;

  template <class Self, class F>
  static void fields(Self& s, F&& f) {
    f("owner", s.owner);
    f("value", s.value);
    f("basis", s.basis);
    f("depreciation", s.depreciation);
    f("dep_year", s.dep_year);
    f("rent", s.rent);
    f("growth", s.growth);
    f("sell_year", s.sell_year);
    f("sale_cost", s.sale_cost);
  }
};

struct StateOverride {
  bool on = false;
  double rate = 0;
  bool exempt_ss = false;
  bool exempt_ret = false;

  template <class Self, class F>
  static void fields(Self& s, F&& f) {
    f("on", s.on);
    f("rate", s.rate);
    f("exempt_ss", s.exempt_ss);
    f("exempt_ret", s.exempt_ret);
  }
};

// Cover before Medicare.
enum class Pre65Cover : std::uint8_t { Aca, Employer };

struct Health {
  std::string pre65 = "aca";          // "aca" or "employer"
  Pre65Cover cover = Pre65Cover::Aca; // `pre65` as read by cleaning; not in the JSON
  double aca_month = 0;
  double employer_month = 0;
  double medigap_month = 180;
  double part_d_month = 40;

  template <class Self, class F>
  static void fields(Self& s, F&& f) {
    f("pre65", s.pre65);
    f("aca_month", s.aca_month);
    f("employer_month", s.employer_month);
    f("medigap_month", s.medigap_month);
    f("part_d_month", s.part_d_month);
  }
};

struct Prior {
  double magi1 = 0;
  double magi2 = 0;
  double tax1 = 0;
  double agi1 = 0;
  double paid = 0;

  template <class Self, class F>
  static void fields(Self& s, F&& f) {
    f("magi1", s.magi1);
    f("magi2", s.magi2);
    f("tax1", s.tax1);
    f("agi1", s.agi1);
    f("paid", s.paid);
  }
};

struct Assume {
  double inflation = 0.025;
  double ret = 0.06;
  double stocks = 0.6;
  double yield = 0.018; // JSON "yield_"
  double qualified = 0.85;
  double cash_rate = 0.035;
  double health_infl = 0.05;
  double heir_rate = 0.30;
  double heir_income = 0;
  double heir_state = 0;

  template <class Self, class F>
  static void fields(Self& s, F&& f) {
    f("inflation", s.inflation);
    f("ret", s.ret);
    f("stocks", s.stocks);
    f("yield_", s.yield);
    f("qualified", s.qualified);
    f("cash_rate", s.cash_rate);
    f("health_infl", s.health_infl);
    f("heir_rate", s.heir_rate);
    f("heir_income", s.heir_income);
    f("heir_state", s.heir_state);
  }
};

struct Opts {
  bool widow = false;
  double widow_age = 75;
  bool qcd = true;
  bool ssa44 = true;
  double property_tax = 0;
  double mortgage = 0;
  double medical = 0;

  template <class Self, class F>
  static void fields(Self& s, F&& f) {
    f("widow", s.widow);
    f("widow_age", s.widow_age);
    f("qcd", s.qcd);
    f("ssa44", s.ssa44);
    f("property_tax", s.property_tax);
    f("mortgage", s.mortgage);
    f("medical", s.medical);
  }
};

// The line that caps a year's unwinding of advisor-held lots, by the metric
// it measures: taxable income against the 0% or 15% gains band, AGI against
// the investment income tax's threshold, MAGI against the surcharge lines.
enum class UnwindCeiling : std::uint8_t { None, Zero, Fifteen, Niit, Irmaa };

struct Advisor {
  bool active = false;
  double fee = 0.01;
  double er_old = 0.0055;
  double er_new = 0.0005;
  std::uint32_t years = 0;
  std::string ceiling;                     // "", "0", "15", "niit", "irmaa"
  UnwindCeiling cap = UnwindCeiling::None; // `ceiling` as read by cleaning; not in the JSON

  template <class Self, class F>
  static void fields(Self& s, F&& f) {
    f("active", s.active);
    f("fee", s.fee);
    f("er_old", s.er_old);
    f("er_new", s.er_new);
    f("years", s.years);
    f("ceiling", s.ceiling);
  }
};

struct Household {
  std::int32_t start_year = law_data::kBaseYear;
  std::string state = "FL";
  bool married = true;
  std::vector<Person> people{Person{}, Person{}};
  double spend_month = 8000;
  double giving = 0;
  double cash = 0;
  double taxable = 0;
  double gain_share = 0.4;
  std::vector<Lot> lots;
  double st_carry = 0;
  double lt_carry = 0;
  double muni = 0;
  std::vector<Pension> pensions;
  std::vector<Event> events;
  std::vector<Inherited> inherited;
  Advisor advisor;
  std::vector<Property> property;
  StateOverride state_override;
  Health health;
  Prior prior;
  Assume assume;
  Opts opts;

  template <class Self, class F>
  static void fields(Self& s, F&& f) {
    f("start_year", s.start_year);
    f("state", s.state);
    f("married", s.married);
    f("people", s.people);
    f("spend_month", s.spend_month);
    f("giving", s.giving);
    f("cash", s.cash);
    f("taxable", s.taxable);
    f("gain_share", s.gain_share);
    f("lots", s.lots);
    f("st_carry", s.st_carry);
    f("lt_carry", s.lt_carry);
    f("muni", s.muni);
    f("pensions", s.pensions);
    f("events", s.events);
    f("inherited", s.inherited);
    f("advisor", s.advisor);
    f("property", s.property);
    f("state_override", s.state_override);
    f("health", s.health);
    f("prior", s.prior);
    f("assume", s.assume);
    f("opts", s.opts);
  }
};

// Brings every value of `h` into the range the engine handles, in place.
void clean(Household& h);

// The brokerage as tax lots: the household's own lots, or the brokerage total
// split into three lots when it gave none. Marks advisor holdings `old`.
std::vector<Lot> split_lots(const Household& h);

} // namespace kestrova
