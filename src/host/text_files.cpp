/*
 * Reads and writes the files behind the page's open and save commands. read_text_file checks the
 * size the file system reports, reads through read_bytes with a cap of one byte past the limit,
 * and then checks the bytes with utf8_problem. write_file creates or replaces a file and also
 * reports a failing close. Errors are the system's strerror text.
 */
#include "text_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

namespace kestrova::host {
namespace {

// Lets the unique_ptr close the stream on every early return.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// At most `limit` bytes and one more, so that a file that grows, or whose
// size reads 0 but never ends (/proc, devices), is cut where it is refused.
std::optional<std::string> read_bytes(const std::string& path, std::uintmax_t limit,
                                      std::string& error) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  std::string bytes;
  char buffer[1 << 16];
  // With limit 4096, the first request is min(65536, 4097) = 4097 bytes; if all arrive, the size
  // is 4097, the loop stops, and the caller sees more than the limit.
  while (bytes.size() <= limit) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uintmax_t>(sizeof buffer, limit + 1 - bytes.size()));
    const std::size_t got = std::fread(buffer, 1, want, file.get());
    // Either end of file or an error; the ferror check below tells them apart.
    if (got == 0) break;
    bytes.append(buffer, got);
  }
  if (std::ferror(file.get())) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  return bytes;
}

} // namespace

// Decodes each multibyte sequence by hand and returns the offset of the first one that is not
// well-formed.
std::string utf8_problem(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = s[i];
    std::size_t length = 0;
    std::uint32_t code = 0, min = 0;
    // ASCII bytes are taken one at a time; bytes 0x80–0xBF and 0xF8–0xFF match no branch below,
    // keep length 0 and are refused.
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      length = 2, code = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      length = 3, code = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      length = 4, code = c & 0x07, min = 0x10000;
    }
    // Also refuses a sequence that the end of the text cuts short.
    bool good = length > 0 && i + length <= n;
    for (std::size_t k = 1; good && k < length; ++k) {
      good = (s[i + k] & 0xC0) == 0x80;
      code = code << 6 | (s[i + k] & 0x3F);
    }
    // The minimum refuses overlong forms: C0 AF builds code 0x2F, below 0x80. Surrogates and
    // values above 0x10FFFF are refused too; ED A0 80 builds 0xD800.
    if (!good || code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      // The offset is that of the lead byte of the bad sequence.
      return "the file is not UTF-8 text (invalid byte at offset " + std::to_string(i) + ")";
    }
    i += length;
  }
  return {};
}

ReadResult read_text_file(const std::string& path, std::uintmax_t limit) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return {ReadResult::Status::size_unreadable, {}, ec.message()};
  // Refused before the file is opened, so an oversized file is never read.
  if (size > limit) return {ReadResult::Status::too_large, {}, {}};
  std::string error;
  std::optional<std::string> bytes = read_bytes(path, limit, error);
  if (!bytes) return {ReadResult::Status::unreadable, {}, error};
  // The file may have grown since its size was read, or have no true size.
  if (bytes->size() > limit) return {ReadResult::Status::too_large, {}, {}};
  if (std::string problem = utf8_problem(*bytes); !problem.empty()) {
    // The bytes are returned with the problem so that a caller can still use them.
    return {ReadResult::Status::not_utf8, std::move(*bytes), problem};
  }
  return {ReadResult::Status::ok, std::move(*bytes), {}};
}

std::string write_file(const std::string& path, std::string_view bytes) {
  File file(std::fopen(path.c_str(), "wb"));
  if (!file) return std::strerror(errno);
  if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
    return std::strerror(errno);
  }
  // release() hands the stream to fclose so that the deleter does not close it a second time, and
  // a failing close, where buffered data is flushed, is reported.
  if (std::fclose(file.release()) != 0) return std::strerror(errno);
  return {};
}

std::string file_name(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

} // namespace kestrova::host
