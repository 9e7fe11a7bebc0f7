#include "lane_reply.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "api.h"
#include "vault.h"

namespace kestrova {
namespace {

using Json = nlohmann::json;

// Texts are read in place, not copied: a sealed file may be tens of MiB.
// A member of the wrong type makes the message unreadable.
std::string_view text_arg(const Json& object, const char* key, std::string_view absent = {}) {
  const auto it = object.find(key);
  return it == object.end() ? absent : std::string_view(it->get_ref<const std::string&>());
}

std::vector<std::uint8_t> bytes_arg(const Json& args, const char* key) {
  return args.value(key, std::vector<std::uint8_t>());
}

std::string answer(const Json& message) {
  const std::string& method = message.at("method").get_ref<const std::string&>();
  static const Json no_args = Json::object();
  const auto given = message.find("args");
  const Json& args = given == message.end() ? no_args : *given;
  if (method == "vault_seal")
    return vault_seal(text_arg(args, "plain"), text_arg(args, "pass"), bytes_arg(args, "salt"),
                      bytes_arg(args, "nonce"));
  if (method == "vault_open") return vault_open(text_arg(args, "file"), text_arg(args, "pass"));
  if (method == "vault_forget") {
    vault_forget();
    return R"({"ok":true})";
  }
  return call(method, text_arg(message, "input", "{}"));
}

} // namespace

Json lane_reply(const Json& message) {
  Json reply;
  reply["id"] = message.is_object() ? message.value("id", Json()) : Json();
  try {
    const auto started = std::chrono::steady_clock::now();
    reply["out"] = answer(message);
    reply["ms"] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
    reply["ok"] = true;
  } catch (const Json::exception&) {
    reply["ok"] = false;
    reply["error"] = "The page sent the engine a request it couldn't read.";
  } catch (const std::exception&) {
    reply["ok"] = false;
    reply["error"] = "The engine couldn't finish this request.";
  }
  return reply;
}

} // namespace kestrova
