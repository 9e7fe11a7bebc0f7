#pragma once
// State and local income taxes: the table of the 50 states and the District
// of Columbia.

#include <array>
#include <string_view>

namespace kestrova {

// One row of the state table. The row's position is the state index used
// throughout the engine (0 Alabama ... 50 Wyoming).
struct Info {
  const char* code;
  const char* name;
  const char* kind; // "graduated", "flat" or "none"
  bool community;   // community-property state
  bool exact;       // modeled exactly; otherwise `note` tells what is simplified
  const char* note;

  template <class Self, class F>
  static void fields(Self& s, F&& f) {
    f("code", s.code);
    f("name", s.name);
    f("kind", s.kind);
    f("community", s.community);
    f("exact", s.exact);
    f("note", s.note);
  }
};

inline constexpr int kStateCount = 51;
extern const std::array<Info, kStateCount> kStates;

// Index of a two-letter state code, ignoring letter case; -1 when unknown.
int state_index(std::string_view code);

} // namespace kestrova
