/*
 * Maps a request target to an entry in a key-sorted asset table and inflates that entry's Brotli
 * stream. request_key normalizes the target. find_asset binary-searches three spellings of it,
 * then falls back to the root page. decompress drains the decoder's output until it stops asking
 * for room.
 */
#include "asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cstdint>

namespace kestrova::host {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

const AssetEntry* find_exact(const AssetTable& table, std::string_view key) {
  const auto it =
      std::lower_bound(table.entries.begin(), table.entries.end(), key,
                       [](const AssetEntry& e, std::string_view k) { return e.key < k; });
  return it != table.entries.end() && it->key == key ? &*it : nullptr;
}

} // namespace

std::string request_key(std::string_view target) {
  target = target.substr(0, target.find_first_of("?#"));
  std::string path;
  path.reserve(target.size() + 1);
  for (std::size_t i = 0; i < target.size(); ++i) {
    // A percent is decoded only when two characters follow and both are hex digits, so "/a%20b"
    // becomes "/a b" while "%zz" stays literal.
    if (target[i] == '%' && i + 2 < target.size()) {
      const int hi = hex_value(target[i + 1]), lo = hex_value(target[i + 2]);
      if (hi >= 0 && lo >= 0) {
        path += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    path += target[i];
  }
  // Only one trailing slash is dropped, so "/" becomes empty and maps to "/index.html", and "docs"
  // gains a leading slash.
  if (path.ends_with('/')) path.pop_back();
  if (path.empty()) return "/index.html";
  if (path.front() != '/') path.insert(path.begin(), '/');
  return path;
}

const AssetEntry* find_asset(const AssetTable& table, std::string_view target) {
  const std::string key = request_key(target);
  for (const std::string& candidate : {key, key + ".html", key + "/index.html"}) {
    if (const AssetEntry* entry = find_exact(table, candidate)) return entry;
  }
  return find_exact(table, "/index.html");
}

std::optional<std::string> decompress(std::string_view brotli) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::nullopt;
  std::string out;
  auto next_in = reinterpret_cast<const std::uint8_t*>(brotli.data());
  std::size_t avail_in = brotli.size();
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    // With zero output room, the decoder keeps its output internally, and BrotliDecoderTakeOutput
    // hands it out in chunks.
    std::size_t avail_out = 0;
    result =
        BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, nullptr, nullptr);
    std::size_t chunk = 0;
    while (const std::uint8_t* bytes = BrotliDecoderTakeOutput(state, &chunk)) {
      if (chunk == 0) break;
      out.append(reinterpret_cast<const char*>(bytes), chunk);
    }
  }
  // Input bytes left over after the stream ends also count as damage.
  const bool done = result == BROTLI_DECODER_RESULT_SUCCESS && avail_in == 0;
  BrotliDecoderDestroyInstance(state);
  if (!done) return std::nullopt;
  return out;
}

} // namespace kestrova::host
