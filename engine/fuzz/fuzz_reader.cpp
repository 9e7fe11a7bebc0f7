// Feeds arbitrary text to the request reader alone, many times faster than
// whole requests. Whatever the input: the node store never outgrows its
// bound, a fault is one short sentence that ends with its place and writes
// as JSON, and reading the same text twice gives the same result.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "api.h"
#include "json.h"

namespace {

// Quoted values are cut to 40 characters; the longest fixed wording of a
// fault, with its place, is well under the rest.
constexpr std::size_t kLongestFault = 400;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  kestrova::json::Document doc;
  std::string error;
  if (kestrova::json::parse(text, doc, error)) {
    if (doc.nodes.size() > text.size() / 2 + 1 || doc.strings.size() > text.size()) std::abort();
  } else if (error.find(" at line ") == std::string::npos) {
    std::abort();
  }
  kestrova::Req req;
  std::string fault;
  const bool read = kestrova::json::read_text(text, req, fault);
  if (!read && (fault.empty() || fault.size() > kLongestFault)) std::abort();
  std::string out, unused;
  if (!read && !kestrova::json::write(kestrova::json::Json{{"error", fault}}, out, unused))
    std::abort();
  kestrova::Req again;
  std::string fault_again;
  if (kestrova::json::read_text(text, again, fault_again) != read || fault_again != fault)
    std::abort();
  return 0;
}
