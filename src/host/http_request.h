#pragma once
// Reading an HTTP/1.1 request head off the wire for `kestrova --serve`.
// Only what a browser sends is read; anything else is refused with a status
// rather than guessed at, since a guess that differs from a browser's or a
// proxy's reading is how requests get smuggled.

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrova::host {

// The longest request line and the largest head read; longer ones are
// refused with 414 and 431.
inline constexpr std::size_t kMaxRequestLine = 8 * 1024;
inline constexpr std::size_t kMaxRequestHead = 16 * 1024;

struct RequestHead {
  std::size_t length = 0; // bytes up to and with the blank line; 0 while incomplete
  int refusal = 0;        // 400, 414, 431 or 505 when the head cannot be answered
  std::string_view method;
  std::string_view target;     // the path and query, also of an absolute-form target
  std::string_view authority;  // the host and port of an absolute-form target; empty otherwise
  std::string_view host;       // the Host header; empty when absent
  std::string accept_encoding; // every Accept-Encoding line, joined
  bool has_body = false;       // a Content-Length above 0 or a Transfer-Encoding
  bool close = false;          // Connection: close, or HTTP/1.0
};

// A field value without the spaces and tabs around it.
std::string_view trim_field(std::string_view value);

// The request head at the start of `buffer` (empty lines before it skipped),
// or length 0 while more bytes are needed. Views point into `buffer`.
RequestHead read_request_head(std::string_view buffer);

} // namespace kestrova::host
