// The page worker's message protocol answered by the native engine library:
// one message per line on standard input ({"id", "method", "input", "args"},
// the salt and nonce of "vault_seal" as arrays of byte values), one answer
// per line on standard output ({"id", "ok", "out", "ms"}). The parity test
// compares these answers with the WebAssembly module's; the benchmark reads
// their times.

#include <chrono>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "api.h"
#include "vault.h"

namespace {

using nlohmann::json;

std::string text_arg(const json& args, const char* key) { return args.value(key, std::string()); }

std::vector<std::uint8_t> bytes_arg(const json& args, const char* key) {
  return args.value(key, std::vector<std::uint8_t>());
}

std::string answer(const json& message) {
  const std::string method = message.at("method");
  const json args = message.value("args", json::object());
  if (method == "vault_seal")
    return kestrova::vault_seal(text_arg(args, "plain"), text_arg(args, "pass"),
                                bytes_arg(args, "salt"), bytes_arg(args, "nonce"));
  if (method == "vault_open")
    return kestrova::vault_open(text_arg(args, "file"), text_arg(args, "pass"));
  if (method == "vault_forget") {
    kestrova::vault_forget();
    return R"({"ok":true})";
  }
  return kestrova::call(method, message.value("input", std::string("{}")));
}

} // namespace

int main() {
  std::ios::sync_with_stdio(false);
  std::string line;
  while (std::getline(std::cin, line)) {
    json reply;
    try {
      const json message = json::parse(line);
      reply["id"] = message.at("id");
      const auto started = std::chrono::steady_clock::now();
      reply["out"] = answer(message);
      reply["ms"] =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
              .count();
      reply["ok"] = true;
    } catch (const json::exception& e) {
      reply["ok"] = false;
      reply["error"] = e.what();
    }
    std::cout << reply.dump(-1, ' ', false, json::error_handler_t::replace) << '\n' << std::flush;
  }
  return 0;
}
