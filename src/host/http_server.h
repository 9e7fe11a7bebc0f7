#pragma once
// `kestrova --serve`: the asset table over HTTP/1.1 on 127.0.0.1 only, for a
// normal browser and the page's browser tests. One thread answers every
// connection: keep-alive and pipelined requests, a deadline for each request
// head however slowly it trickles, and the oldest unfinished connections
// closed first when the table is full.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "asset_table.h"

namespace kestrova::host {

inline constexpr std::uint16_t kDefaultServePort = 8917;

// The page's files ready to send: each entry's MIME type and bytes, worked
// out once, so that no request (HEAD and Brotli ones included) decompresses.
class ServedAssets {
public:
  ServedAssets(const AssetTable& table, std::string policy);

  struct File {
    const AssetEntry* entry = nullptr;
    std::string content_type;
    std::string bytes;    // decompressed
    bool damaged = false; // the stream would not decompress
  };

  const AssetTable& table() const { return table_; }
  const std::string& policy() const { return policy_; }
  const File* find(std::string_view target) const;

private:
  AssetTable table_; // two views into the program's static data
  std::string policy_;
  std::vector<File> files_; // in table order
};

// What the server was asked, as far as the answer depends on it.
struct HttpRequest {
  std::string_view method, target;
  std::string_view authority;       // of an absolute-form target; empty otherwise
  std::string_view host;            // the Host header; empty when absent
  std::string_view accept_encoding; // empty when absent
  bool has_body = false;            // a Content-Length above 0 or a Transfer-Encoding
};

struct HttpResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string_view body; // static text or bytes owned by ServedAssets
  bool close = false;    // the connection ends after this answer
};

// The headers every answer carries, whatever its status: the page's policy,
// no sniffing, no opener, no embedding elsewhere and no referrer.
std::vector<std::pair<std::string, std::string>> security_headers(const std::string& policy);

// The answer to a request head that cannot be read (400, 414, 431, 505) or
// did not arrive in time (408): a sentence, and the connection closes.
HttpResponse refusal(const std::string& policy, int status);

// Whether an Accept-Encoding value takes Brotli.
bool accepts_brotli(std::string_view accept_encoding);

// Whether a Host header names this server: 127.0.0.1 or localhost with the
// port it listens on. Anything else may be a page of another site whose name
// was pointed at this machine.
bool host_is_ours(std::string_view host, std::uint16_t port);

// The answer to one request to the server listening on `port`.
HttpResponse answer(const ServedAssets& assets, std::uint16_t port, const HttpRequest& request);

// A port given on the command line: one to five digits, at most 65535.
bool parse_port(std::string_view text, std::uint16_t& port);

// Listens on 127.0.0.1:port (0: any free port) and serves until the process
// ends; `ready` is called with the bound port. A one-sentence error when the
// port cannot be taken or the server cannot start. The soft limit on open
// files is raised to the hard one, and the connection table sized to it.
std::string serve(const AssetTable& table, const std::string& policy, std::uint16_t port,
                  void (*ready)(std::uint16_t port));

} // namespace kestrova::host
