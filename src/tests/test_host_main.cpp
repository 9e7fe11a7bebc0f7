// kestrova-test-host: the real host on the fixture page, with scripted dialogs
// and a "test_done" command. Everything goes to the folder named by
// KESTROVA_TEST_OUT: dialogs save into saved/ and open the files of open/;
// test_done writes report.json (the page's checks, the start-up time and the
// memory of the host's processes) and window.png, then closes the window.
// The exit status is 0 only when every check of the page passed.

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "gtk_shell.h"
#include "program.h"

namespace {

using kestrova::host::CommandResult;
using nlohmann::json;
namespace fs = std::filesystem;

gint64 started_at = 0;
bool passed = false;
fs::path out_dir;

class ScriptedDialogs : public kestrova::host::Platform {
public:
  std::optional<std::string> choose_save_path(const std::string& name,
                                              const std::string&) override {
    fs::create_directories(out_dir / "saved");
    return (out_dir / "saved" / name).string();
  }
  std::vector<std::string> choose_open_paths(const std::optional<kestrova::host::FileFilter>&,
                                             bool several, const std::string&) override {
    std::vector<std::string> paths;
    for (const auto& entry : fs::directory_iterator(out_dir / "open")) {
      paths.push_back(entry.path().string());
    }
    std::sort(paths.begin(), paths.end());
    if (!several && paths.size() > 1) paths.resize(1);
    return paths;
  }
  std::string open_in_browser(const std::string& address) override {
    return "No browser in tests: " + address;
  }
};

// Resident memory (KiB) of this process and every process it started.
json resident_memory() {
  std::map<int, int> parent;
  std::map<int, long> rss;
  std::map<int, std::string> name;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename().string();
    if (!std::all_of(pid.begin(), pid.end(), ::isdigit)) continue;
    std::ifstream status(entry.path() / "status");
    for (std::string line; std::getline(status, line);) {
      std::istringstream fields(line);
      std::string key;
      fields >> key;
      if (key == "Name:") fields >> name[std::stoi(pid)];
      if (key == "PPid:") fields >> parent[std::stoi(pid)];
      if (key == "VmRSS:") fields >> rss[std::stoi(pid)];
    }
  }
  json processes = json::object();
  long total = 0;
  const int self = getpid();
  for (const auto& [pid, kib] : rss) {
    int p = pid;
    while (p > 1 && p != self) p = parent.count(p) ? parent[p] : 0;
    if (p != self) continue;
    processes[name[pid] + " " + std::to_string(pid)] = kib;
    total += kib;
  }
  return {{"processes_kib", processes}, {"total_kib", total}};
}

gboolean finish(gpointer data) {
  auto* shell = static_cast<kestrova::host::GtkShell*>(data);
  GtkWidget* window = shell->window();
  GdkWindow* drawable = gtk_widget_get_window(window);
  if (GdkPixbuf* shot =
          gdk_pixbuf_get_from_window(drawable, 0, 0, gtk_widget_get_allocated_width(window),
                                     gtk_widget_get_allocated_height(window))) {
    gdk_pixbuf_save(shot, (out_dir / "window.png").c_str(), "png", nullptr, nullptr);
    g_object_unref(shot);
  }
  shell->close();
  return G_SOURCE_REMOVE;
}

} // namespace

int main(int argc, char** argv) {
  started_at = g_get_monotonic_time();
  const char* out = std::getenv("KESTROVA_TEST_OUT");
  const bool serving = argc >= 2 && std::string_view(argv[1]) == "--serve";
  if (!out && !serving) {
    std::cerr << "kestrova-test-host: set KESTROVA_TEST_OUT to the test's output folder\n";
    return 2;
  }
  out_dir = out ? out : "";

  kestrova::host::ProgramHooks hooks;
  hooks.platform = [](kestrova::host::Shell&) { return std::make_unique<ScriptedDialogs>(); };
  hooks.commands = [](kestrova::host::Commands& commands, kestrova::host::Shell& shell) {
    auto* gtk = static_cast<kestrova::host::GtkShell*>(&shell);
    commands.add("test_done", [gtk](const json& report) {
      passed = report.value("passed", false);
      const double startup_ms = static_cast<double>(gtk->page_loaded_at() - started_at) / 1000.0;
      std::ofstream(out_dir / "report.json")
          << json{{"page", report}, {"startup_ms", startup_ms}, {"memory", resident_memory()}}.dump(
                 2)
          << "\n";
      // Let the window paint the results before the screenshot.
      g_timeout_add(500, finish, gtk);
      return CommandResult::success(nullptr);
    });
  };
  const int status = kestrova::host::run_program(argc, argv, hooks);
  return status != 0 ? status : passed ? 0 : 1;
}
