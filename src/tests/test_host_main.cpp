// kestrova-test-host (on the fixture page) and kestrova-test-page-host (on the
// real page): the real host with scripted dialogs and a "test_done" command.
// Everything goes to the folder named by KESTROVA_TEST_OUT: dialogs save into
// saved/ and open the files of open/; test_done writes report.json (the page's
// checks, the start-up time and the memory of the host's processes) and
// window.png, then closes the window as its close button does (the page is
// asked first); test_drop makes the files of drop/ the next dropped files;
// test_close asks to close the window, answering the question the window
// may ask with {"answer": "stay"} or "close" (the default), and test_close_questions lists
// the questions asked so far. KESTROVA_TEST_DRIVER names a script the host
// runs in the page, for pages that do not test themselves. KESTROVA_TEST_WASM_LANES=1
// keeps the page's engine lanes in its WebAssembly workers, as a browser runs
// them, so that the benchmark can time both kinds in the window.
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
gint64 started_at_wall = 0; // the clock the page's Date.now() reads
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

// The "Pss:" figure (KiB) of /proc/PID/smaps_rollup: the process's share of
// its resident pages, shared pages divided among their users.
long proportional_kib(int pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string line; std::getline(rollup, line);) {
    if (line.rfind("Pss:", 0) == 0) return std::stol(line.substr(4));
  }
  return 0;
}

// Resident memory (KiB) of this process and every process it started; the
// proportional total too, since resident figures count shared pages once per
// process.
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
  long proportional = 0;
  const int self = getpid();
  for (const auto& [pid, kib] : rss) {
    int p = pid;
    while (p > 1 && p != self) p = parent.count(p) ? parent[p] : 0;
    if (p != self) continue;
    processes[name[pid] + " " + std::to_string(pid)] = kib;
    total += kib;
    proportional += proportional_kib(pid);
  }
  return {{"processes_kib", processes}, {"total_kib", total}, {"proportional_kib", proportional}};
}

// The questions the window asked before closing, and the answer to give the
// next one (then "close" again, so the final close of a test always closes).
json close_questions = json::array();
bool close_answer = true;

// Answers the window's question before closing as the test said, noting it.
gboolean answer_close_question(gpointer) {
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item; item = item->next) {
    GtkWidget* widget = GTK_WIDGET(item->data);
    if (!GTK_IS_MESSAGE_DIALOG(widget) || !gtk_widget_get_mapped(widget)) continue;
    gchar* primary = nullptr;
    gchar* secondary = nullptr;
    g_object_get(widget, "text", &primary, "secondary-text", &secondary, nullptr);
    const std::string question =
        std::string(primary ? primary : "") + " " + (secondary ? secondary : "");
    g_free(primary);
    g_free(secondary);
    close_questions.push_back(question);
    std::cerr << "kestrova-test-host: asked before closing: " << question << "\n";
    gtk_dialog_response(GTK_DIALOG(widget),
                        close_answer ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
    close_answer = true;
  }
  g_list_free(windows);
  return G_SOURCE_CONTINUE;
}

gboolean request_close(gpointer data) {
  gtk_window_close(GTK_WINDOW(static_cast<kestrova::host::GtkShell*>(data)->window()));
  return G_SOURCE_REMOVE;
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
  request_close(shell);
  return G_SOURCE_REMOVE;
}

std::string driver_script;

void on_driver_ran(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  if (JSCValue* value =
          webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error)) {
    g_object_unref(value);
  } else {
    std::cerr << "kestrova-test-host: the driver script failed: " << error->message << "\n";
    g_clear_error(&error);
  }
}

// Run as soon as the document exists, so the driver sees the first screen
// appear; again once loaded in case the first run met the document before it
// (the driver runs once per document).
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_COMMITTED && event != WEBKIT_LOAD_FINISHED) return;
  webkit_web_view_evaluate_javascript(view, driver_script.data(),
                                      static_cast<gssize>(driver_script.size()), nullptr, nullptr,
                                      nullptr, on_driver_ran, nullptr);
}

// Runs first thing in the shell's main loop: the view exists and its first
// load has been asked for but cannot have committed yet.
gboolean attach_driver(gpointer data) {
  auto* shell = static_cast<kestrova::host::GtkShell*>(data);
  g_signal_connect(shell->view(), "load-changed", G_CALLBACK(on_load_changed), nullptr);
  return G_SOURCE_REMOVE;
}

} // namespace

int main(int argc, char** argv) {
  started_at = g_get_monotonic_time();
  started_at_wall = g_get_real_time();
  const char* out = std::getenv("KESTROVA_TEST_OUT");
  const bool serving = argc >= 2 && std::string_view(argv[1]) == "--serve";
  if (!out && !serving) {
    std::cerr << "kestrova-test-host: set KESTROVA_TEST_OUT to the test's output folder\n";
    return 2;
  }
  out_dir = out ? out : "";
  if (const char* driver = std::getenv("KESTROVA_TEST_DRIVER")) {
    std::ifstream file(driver, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    driver_script = text.str();
    if (!file || driver_script.empty()) {
      std::cerr << "kestrova-test-host: can't read the driver script " << driver << "\n";
      return 2;
    }
  }

  kestrova::host::ProgramHooks hooks;
  hooks.platform = [](kestrova::host::Shell&) { return std::make_unique<ScriptedDialogs>(); };
  hooks.commands = [](kestrova::host::Commands& commands, kestrova::host::Shell& shell) {
    auto* gtk = static_cast<kestrova::host::GtkShell*>(&shell);
    if (const char* wasm = std::getenv("KESTROVA_TEST_WASM_LANES"); wasm && *wasm == '1') {
      gtk->set_native_lanes(false);
    }
    if (!driver_script.empty()) g_idle_add_full(G_PRIORITY_HIGH, attach_driver, gtk, nullptr);
    g_timeout_add(50, answer_close_question, nullptr);
    commands.add("test_close", [gtk](const json& args) {
      close_answer = args.value("answer", "close") != "stay";
      g_idle_add(request_close, gtk);
      return CommandResult::success(nullptr);
    });
    commands.add("test_close_questions",
                 [](const json&) { return CommandResult::success(close_questions); });
    // Stands in for files let go on the window: the files of drop/ are
    // what the next "dropped_files" hands out.
    commands.add("test_drop", [&commands](const json&) {
      std::vector<std::string> paths;
      if (fs::is_directory(out_dir / "drop")) {
        for (const auto& entry : fs::directory_iterator(out_dir / "drop")) {
          paths.push_back(entry.path().string());
        }
      }
      std::sort(paths.begin(), paths.end());
      commands.set_dropped(std::move(paths));
      return CommandResult::success(nullptr);
    });
    commands.add("test_done", [gtk](const json& report) {
      passed = report.value("passed", false);
      const double startup_ms = static_cast<double>(gtk->page_loaded_at() - started_at) / 1000.0;
      json written{{"page", report}, {"startup_ms", startup_ms}, {"memory", resident_memory()}};
      // The driver reports when the first screen appeared on the wall clock.
      const json timings = report.value("timings", json::object());
      if (timings.is_object() && timings.contains("first_screen_at") &&
          timings["first_screen_at"].is_number()) {
        written["launch_to_first_screen_ms"] = timings["first_screen_at"].get<double>() -
                                               static_cast<double>(started_at_wall) / 1000.0;
      }
      std::ofstream(out_dir / "report.json") << written.dump(2) << "\n";
      // Let the window paint the results before the screenshot.
      g_timeout_add(500, finish, gtk);
      return CommandResult::success(nullptr);
    });
  };
  const int status = kestrova::host::run_program(argc, argv, hooks);
  return status != 0 ? status : passed ? 0 : 1;
}
