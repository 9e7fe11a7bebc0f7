#pragma once
// Reading and writing the files the page opens and saves.

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrova::host {

inline constexpr std::uintmax_t kMaxOpenBytes = 62'914'560; // 60 MiB
// All the files of one open_texts or dropped_files answer together.
inline constexpr std::uintmax_t kMaxOpenTotalBytes = 2 * kMaxOpenBytes;

// Empty when `text` is well-formed UTF-8, else why it is not.
std::string utf8_problem(std::string_view text);

struct ReadResult {
  enum class Status { ok, size_unreadable, too_large, unreadable, not_utf8 } status;
  std::string content; // the text when ok; the bytes when not_utf8
  std::string error;   // the description of what went wrong otherwise
};

// The size checked first (at most `limit`), then the file read as UTF-8
// text, never more than `limit` bytes and one.
ReadResult read_text_file(const std::string& path, std::uintmax_t limit = kMaxOpenBytes);

// Creates or replaces the file with exactly `bytes`: empty on success, else
// the system's description of the error.
std::string write_file(const std::string& path, std::string_view bytes);

// The last component of a path (empty when there is none).
std::string file_name(const std::string& path);

} // namespace kestrova::host
