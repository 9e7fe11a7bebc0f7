#include "policy.h"

namespace kestrova::host {

std::string content_security_policy(std::span<const std::string_view> script_hashes) {
  std::string script_src = "script-src 'self' 'wasm-unsafe-eval'";
  for (std::string_view hash : script_hashes) {
    script_src += " 'sha256-";
    script_src += hash;
    script_src += '\'';
  }
  // The bridge to the host is a message handler, not a network origin, so
  // connect-src names only the inert ipc: scheme and nothing can be fetched.
  const std::string_view directives[] = {
      "default-src 'self'",      script_src,
      "style-src 'self'",        "img-src 'self' data: blob:",
      "font-src 'self'",         "connect-src ipc:",
      "worker-src 'self' blob:", "frame-ancestors 'none'",
      "base-uri 'none'",         "form-action 'none'",
      "object-src 'none'",
  };
  std::string policy;
  for (std::string_view directive : directives) {
    if (!policy.empty()) policy += "; ";
    policy += directive;
  }
  return policy;
}

} // namespace kestrova::host
