// The pinned corpus: a few thousand requests generated from a fixed seed
// (every method of the entry point, the command line's fed, state, simulate and
// optimize, the sample households, the page's samples, random households and
// plans, the fuzz seeds), each answered by the engine and reduced to a 64-bit
// digest. Reshaping the engine must leave every digest as it is.
//
//   pinned_corpus check DIGESTS   compare every answer with the stored digests
//   pinned_corpus write DIGESTS   store today's digests
//   pinned_corpus show NAME       print one request and its answer
//   --threads N                   search plans on N threads; with more than one, only the
//                                 plan and optimize requests are answered, and each must
//                                 match its stored digest

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "api.h"
#include "task_pool.h"

namespace {

using nlohmann::json;

// One request: a name unique in the corpus, the entry point and the input.
struct Request {
  std::string name;
  std::string method; // a method of `call`, or clean, fed, state, simulate, optimize
  std::string input;
};

// Whether the request is answered with a plan search, where threads take
// part. ("whatif" and "compare" search the same way; the optimizer's own test
// holds its refining to one thread's answer.)
bool searches(const Request& r) { return r.method == "plan" || r.method == "optimize"; }

std::string answer(const Request& r) {
  if (r.method == "clean") return kestrova::clean_household(r.input);
  if (r.method == "fed") return kestrova::federal_return_answer(r.input);
  if (r.method == "state") return kestrova::state_tax_answer(r.input);
  if (r.method == "simulate") return kestrova::simulate_answer(r.input);
  if (r.method == "optimize") return kestrova::optimize_answer(r.input);
  return kestrova::call(r.method, r.input);
}

// FNV-1a: a regression digest, not a security measure.
std::uint64_t digest(std::string_view text) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (const unsigned char c : text) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  return h;
}

std::string text_of(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << file.rdbuf();
  return buffer.str();
}

// Draws from the engine's standard 64-bit generator with mappings of our own,
// so the corpus is the same with every standard library.
class Draw {
public:
  explicit Draw(std::uint64_t seed) : gen_(seed) {}
  double unit() { return static_cast<double>(gen_() >> 11) * 0x1.0p-53; }
  int between(int lo, int hi) { return lo + static_cast<int>(gen_() % (hi - lo + 1)); }
  bool chance(double p) { return unit() < p; }
  // A whole-dollar amount, log-uniform from `lo` to `hi`, zero with probability `zero`.
  double money(double lo, double hi, double zero = 0.2) {
    if (chance(zero)) return 0;
    return std::round(lo * std::pow(hi / lo, unit()));
  }
  double rate(double lo, double hi) {
    return std::round((lo + (hi - lo) * unit()) * 10'000) / 10'000;
  }
  template <class T>
  const T& pick(const std::vector<T>& xs) {
    return xs[gen_() % xs.size()];
  }

private:
  std::mt19937_64 gen_;
};

const std::vector<std::string> kStates = {
    "AL", "AK", "AZ", "AR", "CA", "CO", "CT", "DE", "DC", "FL", "GA", "HI", "ID",
    "IL", "IN", "IA", "KS", "KY", "LA", "ME", "MD", "MA", "MI", "MN", "MS", "MO",
    "MT", "NE", "NV", "NH", "NJ", "NM", "NY", "NC", "ND", "OH", "OK", "OR", "PA",
    "RI", "SC", "SD", "TN", "TX", "UT", "VT", "VA", "WA", "WV", "WI", "WY"};

json random_person(Draw& d, int start_year) {
  json p = {{"birth_year", d.between(start_year - 90, start_year - 40)},
            {"birth_month", d.between(1, 12)},
            {"pretax", d.money(10'000, 4'000'000, 0.1)},
            {"roth", d.money(5'000, 1'000'000, 0.4)},
            {"pia", d.money(300, 4'500, 0.15)},
            {"live_to", d.between(70, 105)}};
  if (d.chance(0.3)) p["claim"] = d.between(744, 840);
  if (d.chance(0.15)) p["ss_now"] = d.money(500, 4'000, 0);
  if (d.chance(0.2)) p["basis"] = d.money(1'000, 100'000, 0);
  if (d.chance(0.3)) {
    p["wages"] = d.money(20'000, 400'000, 0);
    p["retire_age"] = d.between(55, 72);
    p["k401"] = d.money(1'000, 35'000, 0.3);
    p["hsa"] = d.money(500, 9'000, 0.5);
    p["k457"] = d.money(1'000, 30'000, 0.7);
  }
  if (d.chance(0.1)) p["p457"] = d.money(5'000, 300'000, 0);
  if (d.chance(0.05)) p["public_safety"] = true;
  return p;
}

json random_household(Draw& d) {
  const int start = d.chance(0.85) ? 2026 : d.between(2024, 2030);
  const bool married = d.chance(0.65);
  json h = {{"start_year", start},
            {"state", d.chance(0.02) ? std::string("ZZ") : d.pick(kStates)},
            {"married", married},
            {"people", {random_person(d, start), random_person(d, start)}},
            {"spend_month", d.money(2'000, 30'000, 0.05)},
            {"cash", d.money(1'000, 500'000, 0.2)},
            {"taxable", d.money(5'000, 3'000'000, 0.2)},
            {"gain_share", d.rate(0, 0.9)}};
  if (d.chance(0.4)) h["giving"] = d.money(500, 50'000, 0);
  if (d.chance(0.15)) {
    json lots = json::array();
    for (int i = d.between(1, 4); i > 0; --i)
      lots.push_back({{"value", d.money(1'000, 400'000, 0)},
                      {"basis", d.money(500, 300'000, 0)},
                      {"short", d.chance(0.2)},
                      {"er", d.rate(0, 0.01)},
                      {"nostep", d.chance(0.1)}});
    h["lots"] = lots;
  }
  if (d.chance(0.1)) h["st_carry"] = d.money(100, 30'000, 0);
  if (d.chance(0.1)) h["lt_carry"] = d.money(100, 80'000, 0);
  if (d.chance(0.1)) h["muni"] = d.money(1'000, 500'000, 0);
  if (d.chance(0.35)) {
    static const std::vector<std::string> systems = {"", "state", "fers", "csrs", "military"};
    json pensions = json::array();
    for (int i = d.between(1, 2); i > 0; --i) {
      json p = {{"owner", d.between(0, 1)},
                {"amount", d.money(3'000, 90'000, 0)},
                {"start_age", d.between(50, 70)},
                {"cola", d.chance(0.5) ? d.rate(0, 0.03) : 0.0},
                {"survivor", d.pick(std::vector<double>{0, 0.5, 1})},
                {"taxable", d.chance(0.8) ? 1.0 : d.rate(0.3, 1)},
                {"public", d.chance(0.4)},
                {"system", d.pick(systems)}};
      if (d.chance(0.2)) p["source"] = d.pick(kStates);
      if (d.chance(0.1)) p["supplement"] = d.money(2'000, 20'000, 0);
      if (d.chance(0.1)) p["bailey"] = true;
      pensions.push_back(p);
    }
    h["pensions"] = pensions;
  }
  if (d.chance(0.3)) {
    static const std::vector<std::string> kinds = {"expense", "inflow", "income", "giving", "move"};
    json events = json::array();
    for (int i = d.between(1, 3); i > 0; --i) {
      json e = {{"kind", d.pick(kinds)},
                {"year", start + d.between(0, 25)},
                {"years", d.between(0, 5)},
                {"amount", d.money(1'000, 300'000, 0)}};
      if (e["kind"] == "move") e["state"] = d.pick(kStates);
      events.push_back(e);
    }
    h["events"] = events;
  }
  if (d.chance(0.15))
    h["inherited"] = {{{"owner", d.between(0, 1)},
                       {"balance", d.money(10'000, 800'000, 0)},
                       {"death_year", d.between(start - 6, start)},
                       {"after_rbd", d.chance(0.5)},
                       {"roth", d.chance(0.2)}}};
  if (d.chance(0.15)) {
    static const std::vector<std::string> ceilings = {"", "0", "15", "niit", "irmaa"};
    h["advisor"] = {{"active", true},
                    {"fee", d.rate(0.003, 0.015)},
                    {"years", d.between(0, 25)},
                    {"ceiling", d.pick(ceilings)}};
  }
  if (d.chance(0.12))
    h["property"] = {{{"owner", d.between(0, 1)},
                      {"value", d.money(100'000, 1'500'000, 0)},
                      {"basis", d.money(50'000, 800'000, 0)},
                      {"depreciation", d.money(1'000, 30'000, 0.3)},
                      {"dep_year", d.between(0, 20)},
                      {"rent", d.money(5'000, 80'000, 0.3)},
                      {"sell_year", d.chance(0.5) ? start + d.between(0, 20) : 0}}};
  if (d.chance(0.08))
    h["state_override"] = {{"on", true},
                           {"rate", d.rate(0, 0.1)},
                           {"exempt_ss", d.chance(0.5)},
                           {"exempt_ret", d.chance(0.5)}};
  if (d.chance(0.3))
    h["health"] = {{"pre65", d.chance(0.7) ? "aca" : "employer"},
                   {"aca_month", d.money(300, 3'000, 0.3)},
                   {"employer_month", d.money(100, 1'500, 0.3)}};
  if (d.chance(0.3))
    h["prior"] = {{"magi1", d.money(20'000, 600'000, 0.1)},
                  {"magi2", d.money(20'000, 600'000, 0.1)},
                  {"tax1", d.money(1'000, 150'000, 0.1)},
                  {"agi1", d.money(20'000, 600'000, 0.1)},
                  {"paid", d.money(1'000, 150'000, 0.3)}};
  if (d.chance(0.3))
    h["assume"] = {{"inflation", d.rate(0, 0.06)},  {"ret", d.rate(-0.02, 0.1)},
                   {"stocks", d.rate(0, 1)},        {"health_infl", d.rate(0, 0.08)},
                   {"heir_rate", d.rate(0.1, 0.4)}, {"heir_state", d.rate(0, 0.08)}};
  if (d.chance(0.4))
    h["opts"] = {{"widow", d.chance(0.5)},
                 {"widow_age", d.between(62, 90)},
                 {"qcd", d.chance(0.8)},
                 {"ssa44", d.chance(0.8)},
                 {"property_tax", d.money(1'000, 30'000, 0.3)},
                 {"mortgage", d.money(1'000, 40'000, 0.5)},
                 {"medical", d.money(1'000, 60'000, 0.5)}};
  return h;
}

json random_plan(Draw& d) {
  const auto amounts = [&d](double hi) {
    json xs = json::array();
    for (int i = d.between(0, 40); i > 0; --i) xs.push_back(d.money(1'000, hi, 0.3));
    return xs;
  };
  json guard = json::array();
  for (int i = d.chance(0.5) ? d.between(1, 40) : 0; i > 0; --i) guard.push_back(d.between(0, 10));
  return {{"claim", {d.between(744, 840), d.between(744, 840)}},
          {"draw", amounts(300'000)},
          {"keep", d.rate(0, 1)},
          {"harvest", d.chance(0.3)},
          {"guard", guard},
          {"inh", amounts(100'000)},
          {"unwind", amounts(200'000)},
          {"keep_advisor", d.chance(0.3)},
          {"nocap", d.chance(0.2)}};
}

json random_fed(Draw& d) {
  json f = {{"joint", d.chance(0.6)}, {"seniors", d.between(0, 2)}};
  static const std::vector<std::string> figures = {"wages",
                                                   "taxable_interest",
                                                   "exempt_interest",
                                                   "ordinary_dividends",
                                                   "ira",
                                                   "pensions",
                                                   "social_security",
                                                   "st_gain",
                                                   "lt_gain",
                                                   "other_nii",
                                                   "st_carry",
                                                   "lt_carry",
                                                   "other_income",
                                                   "adjustments",
                                                   "salt",
                                                   "mortgage",
                                                   "charity",
                                                   "medical",
                                                   "additional_tax"};
  for (const std::string& key : figures)
    if (d.chance(0.4)) f[key] = d.money(100, 600'000, 0);
  if (f.contains("ordinary_dividends"))
    f["qualified_dividends"] = std::round(f["ordinary_dividends"].get<double>() * d.unit());
  if (f.contains("ira")) f["ira_taxable"] = std::round(f["ira"].get<double>() * d.unit());
  if (f.contains("pensions"))
    f["pensions_taxable"] = std::round(f["pensions"].get<double>() * d.unit());
  if (f.contains("st_gain") && d.chance(0.3)) f["st_gain"] = -f["st_gain"].get<double>();
  if (f.contains("lt_gain") && d.chance(0.3)) f["lt_gain"] = -f["lt_gain"].get<double>();
  if (f.contains("lt_gain") && d.chance(0.3))
    f["sec1250_gain"] = std::round(std::abs(f["lt_gain"].get<double>()) * d.unit());
  if (d.chance(0.1)) f["taxable_ss_given"] = d.money(1'000, 50'000, 0);
  if (d.chance(0.2)) f["may_itemize"] = false;
  json law = {{"year", d.between(2023, 2045)}};
  if (d.chance(0.6)) law["price"] = 1 + d.rate(0, 1.5);
  if (d.chance(0.5)) law["health"] = 1 + d.rate(0, 3);
  f["law"] = law;
  return f;
}

json random_state(Draw& d, const std::string& code) {
  const bool joint = d.chance(0.6);
  const auto pair = [&d, joint](double lo, double hi, double zero) {
    return json::array({d.money(lo, hi, zero), joint ? d.money(lo, hi, zero) : 0.0});
  };
  json ira = pair(1'000, 300'000, 0.3);
  json conversion = {std::round(ira[0].get<double>() * d.unit() * d.unit()),
                     std::round(ira[1].get<double>() * d.unit() * d.unit())};
  const double social_security = d.money(5'000, 90'000, 0.2);
  const double agi = d.money(5'000, 900'000, 0.02);
  json s = {
      {"state", d.chance(0.9) ? code : d.pick(std::vector<std::string>{"ny", "zz", "", "nj"})},
      {"joint", joint},
      {"age", {d.between(50, 95), joint ? d.between(50, 95) : 0}},
      {"alive", {true, joint}},
      {"ira", ira},
      {"conversion", conversion},
      {"pension", pair(2'000, 120'000, 0.6)},
      {"federal_pension", pair(2'000, 90'000, 0.85)},
      {"instate_pension", pair(2'000, 90'000, 0.85)},
      {"bailey_pension", pair(2'000, 90'000, 0.95)},
      {"agi", agi},
      {"federal_taxable", std::round(agi * d.unit())},
      {"federal_tax", std::round(agi * 0.2 * d.unit())},
      {"federal_std", d.pick(std::vector<double>{16'100, 32'200, 35'500, 18'150})},
      {"taxable_interest", d.money(100, 80'000, 0.4)},
      {"dividends", d.money(100, 100'000, 0.4)},
      {"capital_gain", d.money(100, 400'000, 0.4) * (d.chance(0.15) ? -1 : 1)},
      {"st_gain", d.money(100, 50'000, 0.7)},
      {"lt_gain", d.money(100, 400'000, 0.5)},
      {"social_security", social_security},
      {"taxable_ss", std::round(social_security * 0.85 * d.unit())},
      {"price", 1 + d.rate(0, 1.2)}};
  if (d.chance(0.06))
    s["override"] = {{"on", d.chance(0.8)},
                     {"rate", d.rate(0, 0.1)},
                     {"exempt_ss", d.chance(0.5)},
                     {"exempt_ret", d.chance(0.5)}};
  return s;
}

json random_lump(Draw& d) {
  const int year = d.between(2024, 2026);
  json earlier = json::array();
  for (int i = d.between(0, 3); i > 0; --i)
    earlier.push_back({{"year", year - d.between(1, 6)},
                       {"lump", d.money(1'000, 60'000, 0)},
                       {"joint", d.chance(0.6)},
                       {"agi_ex_ss", d.money(5'000, 200'000, 0.1)},
                       {"benefits", d.money(2'000, 50'000, 0.1)},
                       {"taxable_reported", d.chance(0.5) ? -1.0 : d.money(100, 30'000, 0.2)}});
  return {{"lump",
           {{"year", year},
            {"joint", d.chance(0.6)},
            {"n65", d.between(0, 2)},
            {"benefits", d.money(5'000, 90'000, 0)},
            {"agi_ex_ss", d.money(5'000, 400'000, 0.1)},
            {"exempt_int", d.money(100, 20'000, 0.6)},
            {"earlier", earlier}}}};
}

// The first plan year and a year inside a 40-year plan, sometimes outside.
int some_year(Draw& d, const json& household) {
  const int start = household.value("start_year", 2026);
  return d.chance(0.05) ? start - 3 : start + d.between(0, 35);
}

std::vector<Request> corpus(const std::filesystem::path& households,
                            const std::filesystem::path& fuzz_seeds,
                            const std::filesystem::path& page_samples) {
  std::vector<Request> out;
  const auto add = [&out](std::string name, std::string method, const json& input) {
    out.push_back({std::move(name), std::move(method), input.dump()});
  };

  // The sample households and the page's samples, through every method.
  std::map<std::string, json> samples;
  for (const auto& entry : std::filesystem::directory_iterator(households))
    samples["households/" + entry.path().stem().string()] = json::parse(text_of(entry.path()));
  const json page = json::parse(text_of(page_samples));
  for (const auto& item : page.items()) samples["page/" + item.key()] = item.value();
  Draw d(20'260'101);
  for (const auto& [id, h] : samples) {
    json plan = random_plan(d);
    plan["draw"] = json::array();
    for (int i = 0; i < 40; ++i) plan["draw"].push_back(d.money(5'000, 200'000, 0.3));
    add(id + "/plan-quick", "plan", {{"household", h}, {"effort", "quick"}});
    add(id + "/plan-full", "plan", {{"household", h}, {"effort", "full"}});
    add(id + "/optimize", "optimize", {{"household", h}, {"effort", "quick"}});
    add(id + "/clean", "clean", h);
    add(id + "/playbook", "playbook", {{"household", h}});
    add(id + "/playbook-plan", "playbook", {{"household", h}, {"plan", plan}});
    add(id + "/simulate-plan", "simulate", {{"household", h}, {"plan", plan}});
    add(id + "/forms-plan", "forms", {{"household", h}, {"plan", plan}, {"year", 2035}});
    add(id + "/backtest", "backtest", {{"household", h}});
    add(id + "/guardrails", "guardrails", {{"household", h}});
    add(id + "/compare", "compare", {{"variants", {h, random_household(d)}}});
    for (const char* who : {"both", "a", "b"}) {
      add(id + "/simulate-" + who, "simulate", {{"household", h}, {"who", who}});
      for (int year : {2026, 2031, 2045})
        add(id + "/forms-" + who + "-" + std::to_string(year), "forms",
            {{"household", h}, {"year", year}, {"who", who}});
    }
    for (int year : {2026, 2030, 2040}) {
      add(id + "/map-" + std::to_string(year), "map", {{"household", h}, {"year", year}});
      add(id + "/whatif-" + std::to_string(year), "whatif",
          {{"household", h}, {"plan", plan}, {"year", year}, {"delta", 10'000}});
      add(id + "/map-plan-" + std::to_string(year), "map",
          {{"household", h}, {"plan", plan}, {"year", year}, {"who", "a"}});
    }
    add(id + "/simulate-history", "simulate", {{"household", h}, {"history", 1966}});
  }

  // The fuzz seeds: the first line names the method.
  for (const auto& entry : std::filesystem::directory_iterator(fuzz_seeds)) {
    const std::string text = text_of(entry.path());
    const std::size_t newline = text.find('\n');
    const std::string method = text.substr(0, newline);
    if (method == "plan" || method == "whatif") continue; // as the fuzz target
    out.push_back({"fuzz/" + entry.path().filename().string(), method,
                   newline == std::string::npos ? "" : text.substr(newline + 1)});
  }

  // Malformed and unknown requests.
  out.push_back({"error/unknown", "nosuch", "{}"});
  out.push_back({"error/syntax", "plan", "{\"household\": "});
  out.push_back({"error/type", "forms", "{\"year\": 2026.5}"});
  out.push_back({"error/fed", "fed", "[1]"});
  out.push_back({"error/state", "state", "{\"state\": 7}"});
  out.push_back({"error/forms-year", "forms", "{\"year\": 1990}"});
  add("law", "law", json::object());
  add("states", "states", json::object());

  // Random figures through the one-year computations.
  for (int i = 0; i < 1'200; ++i) add("fed/" + std::to_string(i), "fed", random_fed(d));
  for (int i = 0; i < 18; ++i)
    for (const std::string& code : kStates)
      add("state/" + code + "/" + std::to_string(i), "state", random_state(d, code));
  for (int i = 0; i < 60; ++i)
    add("pia/" + std::to_string(i), "pia",
        {{"salary", d.money(1'000, 400'000, 0.05)}, {"years", d.between(0, 45)}});
  for (int i = 0; i < 120; ++i) add("lumpsum/" + std::to_string(i), "lumpsum", random_lump(d));

  // Random households and plans through the simulator and the year views.
  for (int i = 0; i < 500; ++i) {
    const json h = random_household(d);
    const std::string id = "random/" + std::to_string(i);
    add(id + "/clean", "clean", h);
    const json plan = random_plan(d);
    const char* who = d.pick(std::vector<const char*>{"both", "a", "b"});
    json sim = {{"household", h}, {"plan", plan}, {"who", who}};
    if (d.chance(0.1)) sim["history"] = d.between(1928, 2020);
    add(id + "/simulate", "simulate", sim);
    add(id + "/simulate-default", "simulate", {{"household", h}});
    switch (i % 4) {
    case 0:
      add(id + "/forms", "forms",
          {{"household", h}, {"plan", plan}, {"year", some_year(d, h)}, {"who", who}});
      break;
    case 1:
      add(id + "/map", "map", {{"household", h}, {"plan", plan}, {"year", some_year(d, h)}});
      break;
    case 2:
      add(id + "/playbook", "playbook", {{"household", h}, {"plan", plan}});
      break;
    default:
      add(id + "/whatif", "whatif",
          {{"household", h},
           {"plan", plan},
           {"year", some_year(d, h)},
           {"delta", d.money(1'000, 60'000, 0) * (d.chance(0.3) ? -1 : 1)},
           {"field", d.pick(std::vector<std::string>{"", "draw", "inh", "unwind"})}});
    }
    if (i % 12 == 0) add(id + "/plan", "plan", {{"household", h}, {"effort", "quick"}});
    if (i % 12 == 6)
      add(id + "/plan-warm", "plan", {{"household", h}, {"effort", "quick"}, {"warm", plan}});
    if (i % 40 == 3) add(id + "/optimize", "optimize", {{"household", h}, {"effort", "quick"}});
    if (i % 50 == 7) add(id + "/backtest", "backtest", {{"household", h}, {"plan", plan}});
    if (i % 50 == 17) add(id + "/guardrails", "guardrails", {{"household", h}, {"plan", plan}});
    if (i % 50 == 27)
      add(id + "/compare", "compare",
          {{"variants", {h, random_household(d), random_household(d)}}});
  }
  return out;
}

int run(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const bool threads_given = argc == 5 && std::string_view(argv[3]) == "--threads";
  const int threads = threads_given ? std::atoi(argv[4]) : 1;
  if ((argc != 3 && !threads_given) || threads < 1 ||
      (mode != "check" && mode != "write" && mode != "show") || (threads > 1 && mode == "write")) {
    std::cerr << "usage: pinned_corpus check DIGESTS | write DIGESTS | show NAME [--threads N]\n";
    return 2;
  }
  kestrova::set_search_threads(static_cast<unsigned>(threads));
  const std::vector<Request> requests =
      corpus(KESTROVA_HOUSEHOLDS, KESTROVA_FUZZ_SEEDS, KESTROVA_PAGE_SAMPLES);
  if (mode == "show") {
    for (const Request& r : requests)
      if (r.name == argv[2]) {
        std::cout << r.method << '\n' << r.input << '\n' << answer(r) << '\n';
        return 0;
      }
    std::cerr << "no request " << argv[2] << '\n';
    return 1;
  }
  std::map<std::string, std::uint64_t> stored;
  if (mode == "check") {
    std::ifstream file(argv[2]);
    std::string name, hex;
    while (file >> name >> hex) stored[name] = std::stoull(hex, nullptr, 16);
    if (stored.empty()) {
      std::cerr << "no digests in " << argv[2] << '\n';
      return 1;
    }
  }
  std::ostringstream written;
  int changed = 0;
  int answered = 0;
  for (const Request& r : requests) {
    if (threads > 1 && !searches(r)) continue;
    ++answered;
    const std::uint64_t h = digest(answer(r));
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016" PRIx64, h);
    written << r.name << ' ' << hex << '\n';
    if (mode != "check") continue;
    const auto it = stored.find(r.name);
    if (it == stored.end() || it->second != h) {
      if (++changed <= 20) std::cerr << "changed: " << r.name << '\n';
    }
  }
  if (mode == "write") {
    std::ofstream(argv[2], std::ios::binary) << written.str();
    std::cout << requests.size() << " digests written\n";
    return 0;
  }
  if (threads > 1) {
    std::cout << answered << " plan and optimize requests on " << threads << " threads, " << changed
              << " answers changed\n";
    return changed == 0 ? 0 : 1;
  }
  if (stored.size() != requests.size()) {
    std::cerr << "the corpus has " << requests.size() << " requests, the digests " << stored.size()
              << '\n';
    return 1;
  }
  std::cout << requests.size() << " requests, " << changed << " answers changed\n";
  return changed == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) { return run(argc, argv); }
