// The page worker's message protocol answered by the native engine library:
// one message per line on standard input, one answer per line on standard
// output (see lane_reply.h). The parity test compares these answers with the
// WebAssembly module's; the benchmark reads their times.

#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "lane_reply.h"

int main() {
  using nlohmann::json;
  std::ios::sync_with_stdio(false);
  std::string line;
  while (std::getline(std::cin, line)) {
    const json reply = kestrova::lane_reply(json::parse(line, nullptr, false));
    std::cout << reply.dump(-1, ' ', false, json::error_handler_t::replace) << '\n' << std::flush;
  }
  return 0;
}
