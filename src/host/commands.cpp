#include "commands.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <span>

#include "base64.h"
#include "text_files.h"

namespace kestrova::host {
namespace {

using nlohmann::json;

constexpr std::string_view kNotASitePage = "Not a Selvane page.";
constexpr std::string_view kBadBase64 = "Couldn't read the file to save.";

bool is_save_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// The text argument `key`, or nullptr (with `error` set) when it is missing
// or not a text.
const std::string* text_arg(const json& args, const char* command, const char* key,
                            std::string& error) {
  if (args.is_object()) {
    if (const auto it = args.find(key); it != args.end() && it->is_string()) {
      return it->get_ptr<const std::string*>();
    }
  }
  error = std::string("The command ") + command + " needs the text \"" + key + "\".";
  return nullptr;
}

// The extension list of open_text and open_texts; false when it is present
// but not a list of texts.
bool extensions_arg(const json& args, std::vector<std::string>& out) {
  if (!args.is_object() || !args.contains("extensions")) return true;
  const json& list = args["extensions"];
  if (!list.is_array()) return false;
  for (const json& item : list) {
    if (!item.is_string()) return false;
    out.push_back(item.get<std::string>());
  }
  return true;
}

std::optional<FileFilter> filter_for(std::string name, std::vector<std::string> extensions) {
  if (extensions.empty()) return std::nullopt;
  return FileFilter{std::move(name), std::move(extensions)};
}

// Code points of well-formed UTF-8 (the JSON reader guarantees it).
template <class F>
void for_each_code_point(std::string_view text, F f) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    std::uint32_t code = length == 1 ? c : c & (0x7F >> length);
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
      code = code << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    f(code, text.substr(i, length));
    i += length;
  }
}

// Reads the first kMaxOpenFiles of `paths` in order and lets `take` add each
// to the answer; a file whose size cannot be read fails the whole command.
// Together they take at most kMaxOpenTotalBytes: a file that would pass that
// is left out like one too large on its own.
template <class Take>
CommandResult read_each(const std::vector<std::string>& paths, Take take) {
  json answer = json::array();
  std::uintmax_t left = kMaxOpenTotalBytes;
  for (std::size_t i = 0; i < paths.size() && i < kMaxOpenFiles; ++i) {
    ReadResult read = read_text_file(paths[i], std::min(kMaxOpenBytes, left));
    if (read.status == ReadResult::Status::size_unreadable) {
      return CommandResult::failure(read.error);
    }
    if (read.status == ReadResult::Status::ok || read.status == ReadResult::Status::not_utf8)
      left -= read.content.size();
    take(paths[i], read, answer);
  }
  return CommandResult::success(std::move(answer));
}

// What a file name must not hold: controls (C0, DEL, C1), the marks that
// reorder text on screen and hide a name's true ending, and the byte-order
// mark.
bool hidden_or_control(std::uint32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

// Names Windows keeps for devices, whatever the extension after them.
bool reserved_name(std::string_view name) {
  std::string stem(name.substr(0, name.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& c : stem) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
  return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) &&
         stem[3] >= '1' && stem[3] <= '9';
}

} // namespace

std::string clean_file_name(std::string_view name) {
  std::string out;
  for_each_code_point(name, [&](std::uint32_t c, std::string_view bytes) {
    const bool refused = c < 0x80 && std::string_view("\"*/:<>?\\|").find(static_cast<char>(c)) !=
                                         std::string_view::npos;
    if (!refused && !hidden_or_control(c)) out += bytes;
  });
  // Windows drops trailing dots and spaces; "." and ".." are no names.
  while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
  if (reserved_name(out)) out.insert(0, "_");
  // File systems take at most 255 bytes; cut at a character's start.
  if (out.size() > 255) {
    std::size_t cut = 255;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  return out;
}

std::string site_path_problem(std::string_view path) {
  bool bad = path.empty() || path.front() != '/' || path.find("//") != std::string_view::npos ||
             path.size() > 200;
  for_each_code_point(path, [&](std::uint32_t c, std::string_view) {
    bad = bad || c < 33 || (c >= 127 && c <= 159);
  });
  return bad ? std::string(kNotASitePage) : std::string();
}

bool save_base64_length_ok(std::string_view text) {
  // Room for line breaks at any usual width, and no more.
  if (text.size() > kMaxBase64Chars + kMaxBase64Chars / 4) return false;
  std::size_t count = 0;
  for (char c : text) count += is_save_space(c) ? 0 : 1;
  return count % 4 == 0 && count <= kMaxBase64Chars;
}

bool decode_save_base64(std::string_view text, std::string& bytes) {
  if (!save_base64_length_ok(text)) return false;
  std::vector<std::uint8_t> decoded;
  std::string error;
  if (!vault::base64_decode(text, decoded, error)) return false;
  bytes.assign(decoded.begin(), decoded.end());
  return true;
}

std::string start_folder() {
  const char* profile = std::getenv("USERPROFILE");
  if (!profile || !*profile) return {};
  return (std::filesystem::path(profile) / "Documents").string();
}

Commands::Commands(Platform& platform, std::string site_base)
    : platform_(platform), site_base_(std::move(site_base)) {}

void Commands::set_dropped(std::vector<std::string> paths) { dropped_ = std::move(paths); }

void Commands::add(std::string name, Extra command) {
  extras_[std::move(name)] = std::move(command);
}

CommandResult Commands::run(std::string_view command, const json& args) {
  // A failure the commands did not foresee (memory, a library's error) is
  // still one sentence to the page, never the end of the window.
  try {
    return dispatch(command, args);
  } catch (const std::exception&) {
    return CommandResult::failure("The command " + std::string(command) +
                                  " couldn't be completed.");
  }
}

CommandResult Commands::dispatch(std::string_view command, const json& args) {
  if (command == "open_site") return open_site(args);
  if (command == "save_text") return save_text(args);
  if (command == "save_b64") return save_b64(args);
  if (command == "open_text") return open_text(args);
  if (command == "open_texts") return open_texts(args);
  if (command == "dropped_files") return dropped_files();
  if (const auto it = extras_.find(command); it != extras_.end()) return it->second(args);
  return CommandResult::failure("Unknown command: " + std::string(command) + ".");
}

CommandResult Commands::open_site(const json& args) {
  std::string unused;
  const std::string* path = text_arg(args, "open_site", "path", unused);
  if (!path) return CommandResult::failure(kNotASitePage.data());
  if (std::string problem = site_path_problem(*path); !problem.empty()) {
    return CommandResult::failure(problem);
  }
  if (std::string failed = platform_.open_in_browser(site_base_ + *path); !failed.empty()) {
    return CommandResult::failure(failed);
  }
  return CommandResult::success(nullptr);
}

CommandResult Commands::save(const std::string& name, std::string_view bytes) {
  const std::optional<std::string> path =
      platform_.choose_save_path(clean_file_name(name), start_folder());
  if (!path) return CommandResult::failure("cancelled");
  if (std::string failed = write_file(*path, bytes); !failed.empty()) {
    return CommandResult::failure("Couldn't save: " + failed);
  }
  return CommandResult::success(*path);
}

CommandResult Commands::save_text(const json& args) {
  std::string error;
  const std::string* name = text_arg(args, "save_text", "name", error);
  const std::string* text = name ? text_arg(args, "save_text", "text", error) : nullptr;
  if (!text) return CommandResult::failure(error);
  if (text->size() > kMaxSaveBytes)
    return CommandResult::failure("Couldn't save: the file is larger than 90 MiB.");
  return save(*name, *text);
}

CommandResult Commands::save_b64(const json& args) {
  std::string error;
  const std::string* name = text_arg(args, "save_b64", "name", error);
  if (!name) return CommandResult::failure(error);
  const std::string* b64 = text_arg(args, "save_b64", "b64", error);
  std::string bytes;
  if (!b64 || !decode_save_base64(*b64, bytes)) return CommandResult::failure(kBadBase64.data());
  return save(*name, bytes);
}

CommandResult Commands::open_text(const json& args) {
  std::vector<std::string> extensions;
  if (!extensions_arg(args, extensions)) {
    return CommandResult::failure("The command open_text needs \"extensions\" as a list of texts.");
  }
  const std::vector<std::string> paths = platform_.choose_open_paths(
      filter_for("Selvane files", std::move(extensions)), false, start_folder());
  if (paths.empty()) return CommandResult::success(nullptr);
  ReadResult read = read_text_file(paths.front());
  switch (read.status) {
  case ReadResult::Status::ok:
    return CommandResult::success(json::array({file_name(paths.front()), std::move(read.content)}));
  case ReadResult::Status::size_unreadable:
    return CommandResult::failure(read.error);
  case ReadResult::Status::too_large:
    return CommandResult::failure("That file is too large.");
  case ReadResult::Status::unreadable:
  case ReadResult::Status::not_utf8:
    break;
  }
  return CommandResult::failure("Couldn't read it: " + read.error);
}

CommandResult Commands::open_texts(const json& args) {
  std::vector<std::string> extensions;
  if (!extensions_arg(args, extensions)) {
    return CommandResult::failure(
        "The command open_texts needs \"extensions\" as a list of texts.");
  }
  const std::vector<std::string> paths = platform_.choose_open_paths(
      filter_for("Plan files", std::move(extensions)), true, start_folder());
  return read_each(paths, [](const std::string& path, ReadResult& read, json& answer) {
    if (read.status == ReadResult::Status::ok) {
      answer.push_back(json::array({file_name(path), std::move(read.content)}));
    }
  });
}

// Dropped files with open_texts' rules, except that a file that is not UTF-8
// text (a PDF) comes as Base64: [{"name", "text"} or {"name", "b64"}].
CommandResult Commands::dropped_files() {
  const std::vector<std::string> paths = std::move(dropped_);
  dropped_.clear();
  return read_each(paths, [](const std::string& path, ReadResult& read, json& answer) {
    if (read.status == ReadResult::Status::ok) {
      answer.push_back({{"name", file_name(path)}, {"text", std::move(read.content)}});
    } else if (read.status == ReadResult::Status::not_utf8) {
      const auto* data = reinterpret_cast<const std::uint8_t*>(read.content.data());
      answer.push_back({{"name", file_name(path)},
                        {"b64", vault::base64_encode(std::span(data, read.content.size()))}});
    }
  });
}

} // namespace kestrova::host
