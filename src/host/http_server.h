#pragma once
// `kestrova --serve`: the asset table over HTTP/1.1 on 127.0.0.1 only, for a
// normal browser and the page's browser tests.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "asset_table.h"

namespace kestrova::host {

inline constexpr std::uint16_t kDefaultServePort = 8917;

struct HttpRequest {
  std::string method, target, version;
  std::map<std::string, std::string> headers; // names in lower case
};

struct HttpResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;   // left out of the message for HEAD
  bool close = false; // the connection ends after this response
};

// The request line and headers (everything before the blank line); nullopt
// when malformed.
std::optional<HttpRequest> parse_request(std::string_view head);

// Whether an Accept-Encoding value takes Brotli.
bool accepts_brotli(std::string_view accept_encoding);

// The answer to one request (nullopt: a request that could not be read).
HttpResponse answer(const AssetTable& table, const std::string& policy,
                    const std::optional<HttpRequest>& request);

// The status line, headers and (unless HEAD) body as sent.
std::string serialize(const HttpResponse& response, bool head);

// Listens on 127.0.0.1:port (0: any free port) and serves until the process
// ends; `ready` is called with the bound port. A one-sentence error when the
// port cannot be taken.
std::string serve(const AssetTable& table, const std::string& policy, std::uint16_t port,
                  void (*ready)(std::uint16_t port));

} // namespace kestrova::host
