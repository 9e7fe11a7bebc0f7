/*
 * Parses the request head at the front of a connection's buffer into a RequestHead whose views
 * point into that buffer. read_request_head skips leading blank lines, refuses an overlong request
 * line (414) or head (431), and returns length 0 until the blank line ending the head has arrived.
 * Once the head is whole, the first line goes to read_request_line and each later line to
 * read_field; both fill the same RequestHead, and the first refusal either returns ends the parse.
 */
#include "http_request.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace kestrova::host {
namespace {

// The '\0' test is needed because strchr also finds the set's terminating NUL.
bool is_token_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         (c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

bool is_token(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), is_token_char);
}

// Control characters other than a tab, a bare CR among them, end no field
// here: a head holding one is refused.
bool is_field_text(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t') || byte == 0x7f;
  });
}

// Only letters in `text` are folded, so `lower` must already be lower case: ("Close", "close")
// matches, ("close", "Close") does not.
bool equals_lower(std::string_view text, std::string_view lower) {
  return text.size() == lower.size() &&
         std::equal(text.begin(), text.end(), lower.begin(), [](char a, char b) {
           return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
         });
}

// Each comma-separated entry is trimmed and compared, so "keep-alive, Close" gives true; an empty
// value gives false.
bool has_close_token(std::string_view value) {
  while (!value.empty()) {
    const auto comma = value.find(',');
    if (equals_lower(trim_field(value.substr(0, comma)), "close")) return true;
    value.remove_prefix(comma == std::string_view::npos ? value.size() : comma + 1);
  }
  return false;
}

RequestHead refused(int status) {
  RequestHead head;
  head.refusal = status;
  return head;
}

// "METHOD TARGET HTTP/1.x", single spaces, an origin-form or http:
// absolute-form target. 0, or the status refusing the line.
int read_request_line(std::string_view line, RequestHead& head) {
  const auto first = line.find(' ');
  // With no first space the search starts at npos and fails too, so a line with fewer than two
  // spaces is refused.
  const auto second = line.find(' ', first == std::string_view::npos ? first : first + 1);
  if (second == std::string_view::npos) return 400;
  head.method = line.substr(0, first);
  std::string_view target = line.substr(first + 1, second - first - 1);
  const std::string_view version = line.substr(second + 1);
  const bool target_ok = !target.empty() && std::all_of(target.begin(), target.end(), [](char c) {
    return c > 0x20 && c < 0x7f;
  });
  // A third space leaves the version longer than eight characters, so it is refused here.
  if (!is_token(head.method) || !target_ok || version.size() != 8 ||
      !version.starts_with("HTTP/") || version[6] != '.' || version[5] < '0' || version[5] > '9' ||
      version[7] < '0' || version[7] > '9')
    return 400;
  // A well-formed version other than 1.x gets 505 rather than 400.
  if (version[5] != '1') return 505;
  head.close = version[7] == '0';
  if (target.size() >= 7 && equals_lower(target.substr(0, 7), "http://")) {
    target.remove_prefix(7);
    const auto path = target.find_first_of("/?#");
    head.authority = target.substr(0, path);
    target.remove_prefix(head.authority.size());
    if (head.authority.empty() || (!target.empty() && target.front() != '/')) return 400;
    if (target.empty()) target = "/";
  } else if (target.front() != '/') {
    return 400;
  }
  head.target = target;
  return 0;
}

struct FieldsSeen {
  bool host = false, content_length = false;
};

// "Name: value". Folded lines, space before the colon and a second Host or
// Content-Length are refused: each is read differently by different servers.
// 0, or the status refusing the line.
int read_field(std::string_view line, RequestHead& head, FieldsSeen& seen) {
  // A folded line starts with white space, and a name with a space before the colon is not a
  // token, so both are refused here.
  const auto colon = line.find(':');
  if (colon == std::string_view::npos || !is_token(line.substr(0, colon)) || !is_field_text(line))
    return 400;
  const std::string_view name = line.substr(0, colon);
  const std::string_view value = trim_field(line.substr(colon + 1));
  if (equals_lower(name, "host")) {
    if (std::exchange(seen.host, true)) return 400;
    head.host = value;
  } else if (equals_lower(name, "content-length")) {
    // "000" announces no body, while "010" does.
    if (std::exchange(seen.content_length, true) || value.empty() ||
        !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return 400;
    head.has_body = head.has_body || value.find_first_not_of('0') != std::string_view::npos;
  } else if (equals_lower(name, "transfer-encoding")) {
    head.has_body = true;
  } else if (equals_lower(name, "connection")) {
    head.close = head.close || has_close_token(value);
  } else if (equals_lower(name, "accept-encoding")) {
    if (!head.accept_encoding.empty()) head.accept_encoding += ", ";
    head.accept_encoding += value;
  }
  return 0;
}

} // namespace

std::string_view trim_field(std::string_view value) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  return value;
}

RequestHead read_request_head(std::string_view buffer) {
  std::size_t start = 0;
  // A CR followed by anything but LF is a bare CR and is refused. A CR that is last in the buffer
  // is skipped, since more bytes may follow.
  while (start < buffer.size() && (buffer[start] == '\n' || buffer[start] == '\r')) {
    if (buffer[start] == '\r' && start + 1 < buffer.size() && buffer[start + 1] != '\n')
      return refused(400);
    ++start;
  }
  // Lines end with CRLF or a lone LF; the head ends with an empty line.
  std::size_t end = std::string_view::npos;
  const std::size_t line_end = buffer.find('\n', start);
  // The first line is measured before the head is whole, so an endless request line gets 414
  // without waiting for the head limit.
  if (line_end == std::string_view::npos ? buffer.size() - start > kMaxRequestLine
                                         : line_end - start > kMaxRequestLine)
    return refused(414);
  // In "GET / HTTP/1.1\r\nHost: a\r\n\r\n", the LF after "a\r" is followed by CRLF, so end lands
  // just past the final LF.
  for (std::size_t at = line_end; at != std::string_view::npos; at = buffer.find('\n', at + 1)) {
    const std::size_t next = at + 1;
    if (next < buffer.size() && buffer[next] == '\n') end = next + 1;
    if (next + 1 < buffer.size() && buffer[next] == '\r' && buffer[next + 1] == '\n')
      end = next + 2;
    if (end != std::string_view::npos) break;
  }
  if (end == std::string_view::npos ? buffer.size() > kMaxRequestHead : end > kMaxRequestHead)
    return refused(431);
  RequestHead head;
  if (end == std::string_view::npos) return head;

  FieldsSeen seen;
  for (std::size_t at = start; at < end;) {
    const std::size_t newline = buffer.find('\n', at);
    std::string_view line = buffer.substr(at, newline - at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) break;
    if (const int status =
            at == start ? read_request_line(line, head) : read_field(line, head, seen))
      return refused(status);
    at = newline + 1;
  }
  // The length counts from the buffer's start, skipped blank lines included, so erasing it removes
  // them together with the head.
  head.length = end;
  return head;
}

} // namespace kestrova::host
