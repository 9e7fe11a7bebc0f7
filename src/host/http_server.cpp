#include "http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <thread>

#include "mime.h"

namespace kestrova::host {
namespace {

constexpr std::size_t kMaxHead = 16 * 1024;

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

bool is_token(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c <= 32 || c >= 127 ||
        std::string_view("()<>@,;:\\\"/[]?={}").find(c) != std::string_view::npos) {
      return false;
    }
  }
  return true;
}

const char* reason(int status) {
  switch (status) {
  case 200:
    return "OK";
  case 400:
    return "Bad Request";
  case 404:
    return "Not Found";
  case 405:
    return "Method Not Allowed";
  case 500:
    return "Internal Server Error";
  }
  return "Error";
}

HttpResponse plain(int status, const std::string& policy, std::string text) {
  HttpResponse r;
  r.status = status;
  r.headers = {{"Content-Type", "text/plain; charset=utf-8"},
               {"Content-Security-Policy", policy},
               {"X-Content-Type-Options", "nosniff"}};
  r.body = std::move(text);
  return r;
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

void serve_connection(int fd, const AssetTable& table, const std::string& policy) {
  timeval timeout{30, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::string buffer;
  for (;;) {
    std::size_t end;
    while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
      if (buffer.size() > kMaxHead) break;
      char chunk[4096];
      const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        ::close(fd);
        return;
      }
      buffer.append(chunk, static_cast<std::size_t>(got));
    }
    std::optional<HttpRequest> request;
    if (end != std::string::npos) request = parse_request(std::string_view(buffer).substr(0, end));
    const HttpResponse response = answer(table, policy, request);
    const bool head = request && request->method == "HEAD";
    if (!send_all(fd, serialize(response, head)) || response.close) break;
    buffer.erase(0, end + 4);
  }
  ::close(fd);
}

} // namespace

std::optional<HttpRequest> parse_request(std::string_view head) {
  HttpRequest request;
  std::size_t line_end = head.find("\r\n");
  const std::string_view line = head.substr(0, line_end);
  const auto sp1 = line.find(' ');
  const auto sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
  if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  request.method = line.substr(0, sp1);
  request.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  request.version = line.substr(sp2 + 1);
  if (!is_token(request.method) || request.target.empty() ||
      (request.version != "HTTP/1.1" && request.version != "HTTP/1.0")) {
    return std::nullopt;
  }
  for (char c : request.target) {
    if (c <= 32 || c == 127) return std::nullopt;
  }
  while (line_end != std::string_view::npos) {
    const std::size_t start = line_end + 2;
    line_end = head.find("\r\n", start);
    const std::string_view field = head.substr(start, line_end - start);
    const auto colon = field.find(':');
    if (colon == std::string_view::npos || !is_token(field.substr(0, colon))) return std::nullopt;
    const std::string name = lower(field.substr(0, colon));
    const std::string value(trim(field.substr(colon + 1)));
    auto [it, fresh] = request.headers.emplace(name, value);
    if (!fresh) it->second += ", " + value;
  }
  if (request.version == "HTTP/1.1" && !request.headers.contains("host")) return std::nullopt;
  return request;
}

bool accepts_brotli(std::string_view accept_encoding) {
  std::optional<bool> br, any;
  std::istringstream items{std::string(accept_encoding)};
  for (std::string item; std::getline(items, item, ',');) {
    std::string_view entry = trim(item);
    const auto semi = entry.find(';');
    const std::string coding = lower(trim(entry.substr(0, semi)));
    bool wanted = true;
    if (semi != std::string_view::npos) {
      std::string_view param = trim(entry.substr(semi + 1));
      if (param.starts_with("q=") || param.starts_with("Q=")) {
        wanted = std::strtod(std::string(param.substr(2)).c_str(), nullptr) > 0;
      }
    }
    if (coding == "br") br = wanted;
    if (coding == "*") any = wanted;
  }
  return br.value_or(any.value_or(false));
}

HttpResponse answer(const AssetTable& table, const std::string& policy,
                    const std::optional<HttpRequest>& request) {
  if (!request) {
    HttpResponse r = plain(400, policy, "That request could not be read.\n");
    r.close = true;
    return r;
  }
  const auto header = [&](const char* name) {
    const auto it = request->headers.find(name);
    return it == request->headers.end() ? std::string() : it->second;
  };
  // Requests carry no body here; one that announces a body is refused whole
  // rather than half read.
  if (!header("transfer-encoding").empty() ||
      (!header("content-length").empty() && header("content-length") != "0")) {
    HttpResponse r = plain(400, policy, "A request with a body is not served here.\n");
    r.close = true;
    return r;
  }
  const bool close = request->version == "HTTP/1.0" ? lower(header("connection")) != "keep-alive"
                                                    : lower(header("connection")) == "close";
  if (request->method != "GET" && request->method != "HEAD") {
    HttpResponse r = plain(405, policy, "Only GET and HEAD are served.\n");
    r.headers.emplace_back("Allow", "GET, HEAD");
    r.close = close;
    return r;
  }
  const AssetEntry* entry =
      request->target.starts_with('/') ? find_asset(table, request->target) : nullptr;
  if (!entry) {
    HttpResponse r = plain(404, policy, "Not found.\n");
    r.close = close;
    return r;
  }
  std::optional<std::string> bytes = decompress(entry->brotli);
  if (!bytes) {
    HttpResponse r = plain(500, policy, "This file is damaged in the program.\n");
    r.close = close;
    return r;
  }
  HttpResponse r;
  r.close = close;
  r.headers = {{"Content-Type", content_type_header(mime_type(entry->key, *bytes))},
               {"Content-Security-Policy", policy},
               {"X-Content-Type-Options", "nosniff"},
               {"Cache-Control", "no-cache"},
               {"Vary", "Accept-Encoding"}};
  if (accepts_brotli(header("accept-encoding"))) {
    r.headers.emplace_back("Content-Encoding", "br");
    r.body = entry->brotli;
  } else {
    r.body = std::move(*bytes);
  }
  return r;
}

std::string serialize(const HttpResponse& response, bool head) {
  std::string out =
      "HTTP/1.1 " + std::to_string(response.status) + " " + reason(response.status) + "\r\n";
  for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
  out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
  if (response.close) out += "Connection: close\r\n";
  out += "\r\n";
  if (!head) out += response.body;
  return out;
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
      ::listen(listener, 64) != 0) {
    const std::string error = std::strerror(errno);
    ::close(listener);
    return "Couldn't listen on 127.0.0.1:" + std::to_string(port) + ": " + error;
  }
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  ready(ntohs(address.sin_port));
  for (;;) {
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE) continue;
      const std::string error = std::strerror(errno);
      ::close(listener);
      return "Couldn't accept a connection: " + error;
    }
    std::thread(serve_connection, fd, std::cref(table), std::cref(policy)).detach();
  }
}

} // namespace kestrova::host
