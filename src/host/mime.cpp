/*
 * Picks the MIME type a page file is served with, and the Content-Type header for it. mime_type
 * looks only at the extension of the last path component, compared without regard to ASCII case
 * against a fixed list. Only when that gives nothing does it match the file's first bytes against
 * a few known prefixes, and then it falls back to application/octet-stream. content_type_header
 * adds a UTF-8 charset to the types it counts as text.
 */
#include "mime.h"

#include <array>
#include <utility>

namespace kestrova::host {
namespace {

// Searched in order, and the first exact match wins; every entry is lowercase because the
// extension is lowered before the comparison.
constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kByExtension{{
    {"html", "text/html"},       {"htm", "text/html"},
    {"js", "text/javascript"},   {"mjs", "text/javascript"},
    {"css", "text/css"},         {"json", "application/json"},
    {"map", "application/json"}, {"webmanifest", "application/manifest+json"},
    {"svg", "image/svg+xml"},    {"png", "image/png"},
    {"jpg", "image/jpeg"},       {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},        {"webp", "image/webp"},
    {"ico", "image/x-icon"},     {"woff2", "font/woff2"},
    {"woff", "font/woff"},       {"ttf", "font/ttf"},
    {"otf", "font/otf"},         {"wasm", "application/wasm"},
    {"txt", "text/plain"},       {"xml", "application/xml"},
}};

// Tried in order as byte prefixes, and only when the extension found nothing; the entry with an
// embedded NUL needs its explicit length, or the view would stop at the first byte.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kBySignature{{
    {"\x89PNG\r\n\x1a\n", "image/png"},
    {"wOF2", "font/woff2"},
    {"wOFF", "font/woff"},
    {std::string_view("\0\1\0\0", 4), "font/ttf"},
    {"true", "font/ttf"},
    {"OTTO", "font/otf"},
}};

// Lowers ASCII letters only; every other byte, UTF-8 included, passes through unchanged.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

} // namespace

std::string_view mime_type(std::string_view key, std::string_view bytes) {
  // Only the last component counts, so a dot in a folder name is never taken for an extension:
  // "/assets/ENGINE.JS" gives "JS", then "js", then text/javascript, while
  // "/assets/vendor/pdfjs-LICENSE" has no dot after its last slash and goes to the signatures.
  const auto slash = key.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? key : key.substr(slash + 1);
  if (const auto dot = name.find_last_of('.'); dot != std::string_view::npos) {
    const std::string ext = lower(name.substr(dot + 1));
    for (const auto& [known, type] : kByExtension) {
      if (ext == known) return type;
    }
  }
  for (const auto& [signature, type] : kBySignature) {
    if (bytes.starts_with(signature)) return type;
  }
  return "application/octet-stream";
}

std::string content_type_header(std::string_view mime) {
  const bool text = mime.starts_with("text/") || mime == "application/json" ||
                    mime == "application/manifest+json" || mime == "image/svg+xml" ||
                    mime == "application/xml";
  return std::string(mime) + (text ? "; charset=utf-8" : "");
}

} // namespace kestrova::host
