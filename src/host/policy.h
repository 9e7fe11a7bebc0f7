#pragma once
// The Content-Security-Policy every response of the page carries.

#include <span>
#include <string>
#include <string_view>

namespace kestrova::host {

// Eleven directives joined by "; ". `script-src` lists one 'sha256-…' source
// per script hash, in the order given (the asset table keeps them sorted).
std::string content_security_policy(std::span<const std::string_view> script_hashes);

} // namespace kestrova::host
