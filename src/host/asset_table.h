#pragma once
// The page's files, compiled into the program by kestrova-assetgen: each one a
// Brotli stream, found by the path the page asks for.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrova::host {

struct AssetEntry {
  std::string_view key;    // absolute path, e.g. "/app/index.html"
  std::string_view brotli; // the file as one Brotli stream
};

struct AssetTable {
  std::span<const AssetEntry> entries;             // sorted by key
  std::span<const std::string_view> script_hashes; // Base64 SHA-256 of each script, sorted
};

// The page this program was built with, and the window's icons (PNG files),
// both defined by generated sources.
const AssetTable& embedded_assets();
const AssetTable& window_icons();

// The table key a request target stands for before any fallback: the query
// and fragment dropped, percent-escapes decoded, a trailing slash dropped;
// "/index.html" for the root.
std::string request_key(std::string_view target);

// The entry answering a request target: the key itself, then the key with
// ".html", then with "/index.html", then the root page; null when the table
// has none of them.
const AssetEntry* find_asset(const AssetTable& table, std::string_view target);

// The file's bytes; nullopt when the stream is damaged.
std::optional<std::string> decompress(std::string_view brotli);

} // namespace kestrova::host
