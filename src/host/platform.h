#pragma once
// The seam between the host's logic and the operating system: the window
// with its webview serving the asset table and carrying the bridge, native
// file dialogs and the default browser. gtk/gtk_shell.cpp implements it for
// Linux; a shell for another system implements the same interface.

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::host {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions; // without the dot
};

class Platform {
public:
  virtual ~Platform() = default;

  // A modal save dialog suggesting `name` in `start_folder` (empty: the
  // dialog's default). The chosen path, or nullopt when cancelled or the
  // dialog cannot be shown.
  virtual std::optional<std::string> choose_save_path(const std::string& name,
                                                      const std::string& start_folder) = 0;

  // A modal open dialog. The chosen paths in the dialog's order; empty when
  // cancelled or the dialog cannot be shown.
  virtual std::vector<std::string> choose_open_paths(const std::optional<FileFilter>& filter,
                                                     bool several,
                                                     const std::string& start_folder) = 0;

  // Hands `address` to the default browser: empty on success, else the
  // system's description of the error.
  virtual std::string open_in_browser(const std::string& address) = 0;
};

struct AppContext;
class Commands;

class Shell : public Platform {
public:
  // Opens the window as configured, loads its start page from the asset table
  // and serves the page's requests and commands until the window closes.
  // Empty on a normal end, else the error that stopped it.
  virtual std::string run(const AppContext& context, Commands& commands) = 0;
};

// The shell of the system this program was built for; nullptr with `error`
// set when it cannot be created (no display, say).
std::unique_ptr<Shell> make_shell(std::string& error);

} // namespace kestrova::host
