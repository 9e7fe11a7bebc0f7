/*
 * Decides the answer to each request for the bundled assets. The ServedAssets constructor
 * decompresses every table entry once into a File at the same index, and marks the entries that
 * fail as damaged. answer then checks a request's address, body and method, and finds its File. It
 * returns the stored Brotli bytes or the decompressed ones, depending on Accept-Encoding.
 */
#include "http_server.h"

#include <cstdlib>
#include <optional>

#include "http_request.h"
#include "mime.h"

namespace kestrova::host {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

HttpResponse plain(int status, const std::string& policy, std::string_view text) {
  HttpResponse r;
  r.status = status;
  r.headers = security_headers(policy);
  r.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
  r.body = text;
  return r;
}

} // namespace

ServedAssets::ServedAssets(const AssetTable& table, std::string policy)
    : table_(table), policy_(std::move(policy)) {
  // One File is pushed per entry, in table order, which is what lets find index files_ by an
  // entry's position.
  files_.reserve(table.entries.size());
  for (const AssetEntry& entry : table.entries) {
    File file;
    file.entry = &entry;
    // A failed decompress is reported with a 500 only when that file is requested.
    if (std::optional<std::string> bytes = decompress(entry.brotli)) {
      file.content_type = content_type_header(mime_type(entry.key, *bytes));
      file.bytes = std::move(*bytes);
    } else {
      file.damaged = true;
    }
    files_.push_back(std::move(file));
  }
}

const ServedAssets::File* ServedAssets::find(std::string_view target) const {
  const AssetEntry* entry = find_asset(table_, target);
  if (!entry) return nullptr;
  // The entry's offset from the start of table_.entries is the index of its File.
  return &files_[static_cast<std::size_t>(entry - table_.entries.data())];
}

bool accepts_brotli(std::string_view accept_encoding) {
  // For each coding, a later entry overrides an earlier one. An explicit br decides, else "*",
  // else no: "gzip, br;q=0" and "br;q=0, *" give false, and "*;q=0.5" gives true.
  std::optional<bool> br, any;
  while (!accept_encoding.empty()) {
    const auto comma = accept_encoding.find(',');
    const std::string_view entry = trim_field(accept_encoding.substr(0, comma));
    accept_encoding.remove_prefix(comma == std::string_view::npos ? accept_encoding.size()
                                                                  : comma + 1);
    const auto semi = entry.find(';');
    const std::string coding = lower(trim_field(entry.substr(0, semi)));
    bool wanted = true;
    if (semi != std::string_view::npos) {
      // Only the parameter right after the first ';' is checked for a weight.
      const std::string_view param = trim_field(entry.substr(semi + 1));
      if (param.starts_with("q=") || param.starts_with("Q="))
        wanted = std::strtod(std::string(param.substr(2)).c_str(), nullptr) > 0;
    }
    if (coding == "br") br = wanted;
    if (coding == "*") any = wanted;
  }
  return br.value_or(any.value_or(false));
}

std::vector<std::pair<std::string, std::string>> security_headers(const std::string& policy) {
  return {{"Content-Security-Policy", policy},
          {"X-Content-Type-Options", "nosniff"},
          {"Cross-Origin-Opener-Policy", "same-origin"},
          {"Cross-Origin-Resource-Policy", "same-origin"},
          {"Referrer-Policy", "no-referrer"}};
}

HttpResponse refusal(const std::string& policy, int status) {
  std::string_view text = "This request could not be read.\n";
  if (status == 408) text = "The request did not arrive in time.\n";
  if (status == 414) text = "The address asked for is too long.\n";
  if (status == 431) text = "The request's headers are too large.\n";
  if (status == 505) text = "Only HTTP/1.1 is served.\n";
  HttpResponse r = plain(status, policy, text);
  // Every refusal closes the connection. Any status not named here gets the 400 sentence.
  r.close = true;
  return r;
}

// The port may be left out only when it is 80. An absent Host is empty and fails. With port 8080,
// "LOCALHOST:8080" passes and "localhost" does not.
bool host_is_ours(std::string_view host, std::uint16_t port) {
  const std::string suffix = ":" + std::to_string(port);
  const std::string name = lower(host);
  return name == "127.0.0.1" + suffix || name == "localhost" + suffix ||
         (port == 80 && (name == "127.0.0.1" || name == "localhost"));
}

HttpResponse answer(const ServedAssets& assets, std::uint16_t port, const HttpRequest& request) {
  const std::string& policy = assets.policy();
  // An absolute-form target must name this server too; its path is served.
  if (!request.authority.empty() && !host_is_ours(request.authority, port))
    return plain(400, policy, "This server answers only for its own address, 127.0.0.1.\n");
  // This is checked before the method, so a request for another address gets 403 whatever it asks.
  if (!host_is_ours(request.host, port))
    return plain(403, policy, "This server answers only at its own address, 127.0.0.1.\n");
  // Requests carry no body here; one that announces a body is refused whole
  // rather than half read.
  if (request.has_body) {
    HttpResponse r = plain(400, policy, "A request with a body is not served here.\n");
    // The connection closes, so the unread body bytes are never taken as the next request.
    r.close = true;
    return r;
  }
  if (request.method != "GET" && request.method != "HEAD") {
    HttpResponse r = plain(405, policy, "Only GET and HEAD are served.\n");
    r.headers.emplace_back("Allow", "GET, HEAD");
    return r;
  }
  const ServedAssets::File* file =
      request.target.starts_with('/') ? assets.find(request.target) : nullptr;
  if (!file) return plain(404, policy, "Not found.\n");
  if (file->damaged) return plain(500, policy, "This file is damaged in the program.\n");
  HttpResponse r;
  r.headers = security_headers(policy);
  r.headers.insert(r.headers.end(), {{"Content-Type", file->content_type},
                                     {"Cache-Control", "no-cache"},
                                     {"Vary", "Accept-Encoding"}});
  // With Brotli accepted, the stored compressed bytes are sent as they are.
  if (accepts_brotli(request.accept_encoding)) {
    r.headers.emplace_back("Content-Encoding", "br");
    r.body = file->entry->brotli;
  } else {
    r.body = file->bytes;
  }
  return r;
}

// At most five digits are taken, so value cannot overflow before the 65535 test. Leading zeros
// pass ("08080" is 8080), and so does 0.
bool parse_port(std::string_view text, std::uint16_t& port) {
  if (text.empty() || text.size() > 5) return false;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > 65535) return false;
  port = static_cast<std::uint16_t>(value);
  return true;
}

} // namespace kestrova::host
