#pragma once
// The Linux shell: a GTK 3 window with a WebKitGTK 4.1 view. The page is
// served from the asset table on the app's own scheme under the policy, and
// reaches the commands through a script message handler with reply.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app_context.h"
#include "commands.h"
#include "lane_pool.h"
#include "platform.h"

namespace kestrova::host {

inline constexpr const char* kScheme = "kestrova";

class GtkShell : public Shell {
public:
  GtkShell();
  ~GtkShell() override;
  GtkShell(const GtkShell&) = delete;
  GtkShell& operator=(const GtkShell&) = delete;

  std::string run(const AppContext& context, Commands& commands) override;
  std::optional<std::string> choose_save_path(const std::string& name,
                                              const std::string& start_folder) override;
  std::vector<std::string> choose_open_paths(const std::optional<FileFilter>& filter, bool several,
                                             const std::string& start_folder) override;
  std::string open_in_browser(const std::string& address) override;

  GtkWidget* window() const { return window_; }
  // The page's view while the window is open (test builds drive the page through it).
  WebKitWebView* view() const { return view_; }
  // Monotonic time (microseconds) when the start page finished loading; 0 before.
  gint64 page_loaded_at() const { return page_loaded_at_; }
  void close() const;
  // Whether the page's engine lanes run natively in this process (the
  // default) or as the page's own WebAssembly workers; set before run().
  void set_native_lanes(bool native) { native_lanes_ = native; }

private:
  struct PendingCall {
    std::string command;
    nlohmann::json args;
    WebKitScriptMessageReply* reply;
    JSCContext* context; // the message's, where its answer is made
  };

  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* message,
                             WebKitScriptMessageReply* reply, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_drag_data(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint,
                           guint, gpointer self);
  static gboolean on_drag_drop(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer self);
  static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer self);
  static void on_close_answer(GObject* view, GAsyncResult* result, gpointer self);

  void serve(WebKitURISchemeRequest* request);
  // Whether to close although the page would lose numbers (a modal question).
  bool confirm_close();
  static gboolean on_lane_answers(gpointer self);

  void answer_calls();
  void queue_on_lane(PendingCall call);
  // Lets go of a call's reply and context without answering it.
  static void drop(PendingCall& call);
  void drop_lane_calls();
  // Answers a call and lets go of its reply and context.
  void reply(WebKitScriptMessageReply* reply, JSCContext* context, const CommandResult& result);

  const AppContext* context_ = nullptr;
  Commands* commands_ = nullptr;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::deque<PendingCall> calls_;
  bool answering_ = false;
  bool native_lanes_ = true;
  std::unique_ptr<LanePool> lanes_;                 // started by the first lane request
  std::map<std::uint64_t, PendingCall> lane_calls_; // waiting for their lane's answer
  std::uint64_t last_ticket_ = 0;
  std::vector<std::string> dragged_; // paths offered by the current drag
  bool dropping_ = false;            // dropped, waiting for the drag's data
  gint64 page_loaded_at_ = 0;
  bool closing_ = false; // the user asked to close; the page is being asked
};

} // namespace kestrova::host
