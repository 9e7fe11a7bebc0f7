#include "http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <microhttpd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "mime.h"

namespace kestrova::host {
namespace {

// A browser holds a handful of connections; the cap leaves room for a page
// that opens many, and the timeout frees what an idle or stalled client
// holds. Each connection's buffer takes the request head and our headers.
constexpr unsigned kMaxConnections = 4000;
constexpr unsigned kIdleSeconds = 10;
constexpr std::size_t kConnectionMemory = 16 * 1024;

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

HttpResponse plain(int status, const std::string& policy, std::string_view text) {
  HttpResponse r;
  r.status = status;
  r.headers = {{"Content-Type", "text/plain; charset=utf-8"},
               {"Content-Security-Policy", policy},
               {"X-Content-Type-Options", "nosniff"}};
  r.body = text;
  return r;
}

struct Server {
  const ServedAssets& assets;
  std::uint16_t port;
};

// Paths reach `answer` as sent: it decodes percent-escapes itself, once.
std::size_t keep_escapes(void*, MHD_Connection*, char* text) { return std::strlen(text); }

MHD_Result on_request(void* cls, MHD_Connection* connection, const char* url, const char* method,
                      const char*, const char*, std::size_t*, void**) {
  const Server& server = *static_cast<const Server*>(cls);
  const auto header = [&](const char* name) -> std::string_view {
    const char* value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
    return value ? value : "";
  };
  const std::string_view length = header(MHD_HTTP_HEADER_CONTENT_LENGTH);
  const HttpRequest request{
      method, url, header(MHD_HTTP_HEADER_HOST), header(MHD_HTTP_HEADER_ACCEPT_ENCODING),
      !header(MHD_HTTP_HEADER_TRANSFER_ENCODING).empty() || (!length.empty() && length != "0")};
  const HttpResponse r = answer(server.assets, server.port, request);
  MHD_Response* response = MHD_create_response_from_buffer(
      r.body.size(), const_cast<char*>(r.body.data()), MHD_RESPMEM_PERSISTENT);
  if (!response) return MHD_NO;
  for (const auto& [name, value] : r.headers)
    MHD_add_response_header(response, name.c_str(), value.c_str());
  const MHD_Result queued =
      MHD_queue_response(connection, static_cast<unsigned>(r.status), response);
  MHD_destroy_response(response);
  return queued;
}

// Room for as many connections as the system lets this process open.
unsigned connection_limit() {
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0) return 1000;
  const rlim_t wanted = std::min<rlim_t>(files.rlim_max, kMaxConnections + 64);
  if (files.rlim_cur < wanted) {
    files.rlim_cur = wanted;
    ::setrlimit(RLIMIT_NOFILE, &files);
    ::getrlimit(RLIMIT_NOFILE, &files);
  }
  // A few descriptors stay for the listener, epoll and standard streams.
  return static_cast<unsigned>(std::clamp<rlim_t>(files.rlim_cur, 32, kMaxConnections + 64) - 16);
}

} // namespace

ServedAssets::ServedAssets(const AssetTable& table, std::string policy)
    : table_(table), policy_(std::move(policy)) {
  files_.reserve(table.entries.size());
  for (const AssetEntry& entry : table.entries) {
    File file;
    file.entry = &entry;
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
  return &files_[static_cast<std::size_t>(entry - table_.entries.data())];
}

bool accepts_brotli(std::string_view accept_encoding) {
  std::optional<bool> br, any;
  while (!accept_encoding.empty()) {
    const auto comma = accept_encoding.find(',');
    const std::string_view entry = trim(accept_encoding.substr(0, comma));
    accept_encoding.remove_prefix(comma == std::string_view::npos ? accept_encoding.size()
                                                                  : comma + 1);
    const auto semi = entry.find(';');
    const std::string coding = lower(trim(entry.substr(0, semi)));
    bool wanted = true;
    if (semi != std::string_view::npos) {
      const std::string_view param = trim(entry.substr(semi + 1));
      if (param.starts_with("q=") || param.starts_with("Q="))
        wanted = std::strtod(std::string(param.substr(2)).c_str(), nullptr) > 0;
    }
    if (coding == "br") br = wanted;
    if (coding == "*") any = wanted;
  }
  return br.value_or(any.value_or(false));
}

bool host_is_ours(std::string_view host, std::uint16_t port) {
  const std::string suffix = ":" + std::to_string(port);
  const std::string name = lower(host);
  return name == "127.0.0.1" + suffix || name == "localhost" + suffix ||
         (port == 80 && (name == "127.0.0.1" || name == "localhost"));
}

HttpResponse answer(const ServedAssets& assets, std::uint16_t port, const HttpRequest& request) {
  const std::string& policy = assets.policy();
  if (!host_is_ours(request.host, port))
    return plain(403, policy, "This server answers only at its own address, 127.0.0.1.\n");
  // Requests carry no body here; one that announces a body is refused whole
  // rather than half read.
  if (request.has_body) {
    HttpResponse r = plain(400, policy, "A request with a body is not served here.\n");
    r.headers.emplace_back("Connection", "close");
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
  r.headers = {{"Content-Type", file->content_type},
               {"Content-Security-Policy", policy},
               {"X-Content-Type-Options", "nosniff"},
               {"Cache-Control", "no-cache"},
               {"Vary", "Accept-Encoding"}};
  if (accepts_brotli(request.accept_encoding)) {
    r.headers.emplace_back("Content-Encoding", "br");
    r.body = file->entry->brotli;
  } else {
    r.body = file->bytes;
  }
  return r;
}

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

std::string serve(const AssetTable& table, const std::string& policy, std::uint16_t port,
                  void (*ready)(std::uint16_t port)) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return std::string("Couldn't open a socket: ") + std::strerror(errno);
  const int on = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, SOMAXCONN) != 0) {
    const std::string error = std::strerror(errno);
    ::close(listener);
    return "Couldn't listen on 127.0.0.1:" + std::to_string(port) + ": " + error;
  }
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  const ServedAssets assets(table, policy);
  const Server server{assets, ntohs(address.sin_port)};
  // One thread polls every connection; a descriptor shortage pauses accepting
  // until a connection ends.
  MHD_Daemon* daemon = MHD_start_daemon(
      MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL, 0, nullptr, nullptr, on_request,
      const_cast<Server*>(&server), MHD_OPTION_LISTEN_SOCKET, static_cast<MHD_socket>(listener),
      MHD_OPTION_CONNECTION_LIMIT, connection_limit(), MHD_OPTION_CONNECTION_TIMEOUT, kIdleSeconds,
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory, MHD_OPTION_UNESCAPE_CALLBACK,
      keep_escapes, nullptr, MHD_OPTION_END);
  if (!daemon) {
    ::close(listener);
    return "Couldn't start serving on 127.0.0.1:" + std::to_string(server.port) + ".";
  }
  ready(server.port);
  for (;;) ::pause();
}

} // namespace kestrova::host
