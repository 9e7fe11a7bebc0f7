#pragma once
// The native commands the page calls through the bridge: named JSON
// arguments in, one JSON value or one failure sentence out.

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform.h"

namespace kestrova::host {

inline constexpr std::size_t kMaxBase64Chars = 125'829'120; // 90 MiB decoded
inline constexpr std::size_t kMaxSaveBytes = 94'371'840;    // 90 MiB, save_text as save_b64
inline constexpr std::size_t kMaxOpenFiles = 200;
// The largest message the page may send: a save_b64 at its limit and room
// for the rest of the command.
inline constexpr std::size_t kMaxCommandBytes = kMaxBase64Chars + kMaxBase64Chars / 4 + 4096;

struct CommandResult {
  bool ok = true;
  nlohmann::json value; // the answer when ok
  std::string error;    // the failure sentence otherwise

  static CommandResult success(nlohmann::json v) { return {true, std::move(v), {}}; }
  static CommandResult failure(std::string text) { return {false, nullptr, std::move(text)}; }
};

// A suggested file name without the characters no file system takes, the
// controls and reordering marks that would mislead a reader of the name, and
// trailing dots and spaces; a device name of Windows gets a "_" before it.
std::string clean_file_name(std::string_view name);

// Empty when `path` may follow the web site's address, else the sentence.
std::string site_path_problem(std::string_view path);

// Whether the Base64 of a file to save has a usable length: white space
// skipped, a multiple of four and at most kMaxBase64Chars.
bool save_base64_length_ok(std::string_view text);

// The bytes of `text` when its length is usable and every other character is
// of the standard alphabet; false otherwise.
bool decode_save_base64(std::string_view text, std::string& bytes);

// The folder every dialog starts in: "Documents" in %USERPROFILE% when that
// is set, else empty (the dialog's own default).
std::string start_folder();

class Commands {
public:
  using Extra = std::function<CommandResult(const nlohmann::json& args)>;

  Commands(Platform& platform, std::string site_base);

  // Never throws: an unforeseen failure is answered as a sentence too.
  CommandResult run(std::string_view command, const nlohmann::json& args);

  // Files the user let go on the window, handed out once by "dropped_files".
  void set_dropped(std::vector<std::string> paths);

  // A command of the embedding program's own (the test build's hooks).
  void add(std::string name, Extra command);

private:
  CommandResult dispatch(std::string_view command, const nlohmann::json& args);
  CommandResult open_site(const nlohmann::json& args);
  CommandResult save(const std::string& name, std::string_view bytes);
  CommandResult save_text(const nlohmann::json& args);
  CommandResult save_b64(const nlohmann::json& args);
  CommandResult open_text(const nlohmann::json& args);
  CommandResult open_texts(const nlohmann::json& args);
  CommandResult dropped_files();

  Platform& platform_;
  std::string site_base_;
  std::vector<std::string> dropped_;
  std::map<std::string, Extra, std::less<>> extras_;
};

} // namespace kestrova::host
