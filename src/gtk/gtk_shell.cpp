#include "gtk_shell.h"

#include <libsoup/soup.h>

#include "mime.h"

namespace kestrova::host {
namespace {

using nlohmann::json;

constexpr const char* kHandler = "kestrova";

// Injected before any page script: the page's one way to the host, a frozen
// global whose invoke(command, args) answers a promise that resolves with the
// command's answer or rejects with its failure sentence as a plain string;
// `lanes` says whether the host answers the engine's lanes itself (the
// "lane" command).
constexpr const char* kBridgeScript = R"js(((lanes) => {
  "use strict";
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.kestrova;
  if (!handler) return;
  const post = handler.postMessage.bind(handler);
  const invoke = (command, args) =>
    post({ command: String(command), args: args === undefined ? {} : args }).then(
      (answer) => {
        if (answer && answer.ok === true) return answer.value;
        throw String(answer && typeof answer.error === "string" ? answer.error : "The app gave no answer.");
      },
      (error) => {
        throw String(error && error.message !== undefined ? error.message : error);
      });
  Object.defineProperty(window, "KestrovaHost", {
    value: Object.freeze({ invoke, lanes }),
    enumerable: true,
  });
})()js";

std::string origin_of_start() { return std::string(kScheme) + "://localhost"; }

// The path, query and fragment of an address on the app's scheme.
std::string_view target_of(std::string_view uri) {
  const auto authority = uri.find("://");
  if (authority == std::string_view::npos) return "/";
  const auto path = uri.find('/', authority + 3);
  return path == std::string_view::npos ? std::string_view("/") : uri.substr(path);
}

bool has_scheme(std::string_view uri, std::string_view scheme) {
  return uri.size() > scheme.size() && uri.substr(0, scheme.size()) == scheme &&
         uri[scheme.size()] == ':';
}

// "*.selvane" matching any case, as file names on disk vary.
std::string any_case_pattern(const std::string& extension) {
  std::string pattern = "*.";
  for (char c : extension) {
    const char lower = g_ascii_tolower(c), upper = g_ascii_toupper(c);
    if (lower == upper) {
      pattern += c == '[' || c == '*' || c == '?' ? std::string("[") + c + "]" : std::string(1, c);
    } else {
      pattern += std::string("[") + lower + upper + "]";
    }
  }
  return pattern;
}

// A modal file dialog of the system's (a portal's where there is one).
GtkFileChooserNative* new_chooser(GtkWindow* parent, GtkFileChooserAction action,
                                  const std::string& start_folder) {
  const bool save = action == GTK_FILE_CHOOSER_ACTION_SAVE;
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(save ? "Save" : "Open", parent, action,
                                                             save ? "_Save" : "_Open", "_Cancel");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  if (!start_folder.empty()) {
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), start_folder.c_str());
  }
  return dialog;
}

void set_icons(GtkWindow* window, const AssetTable& icons) {
  GList* list = nullptr;
  for (const AssetEntry& icon : icons.entries) {
    const std::optional<std::string> png = decompress(icon.brotli);
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (png && loader &&
        gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png->data()), png->size(),
                                nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
      list = g_list_append(list, g_object_ref(gdk_pixbuf_loader_get_pixbuf(loader)));
    }
    if (loader) g_object_unref(loader);
  }
  gtk_window_set_icon_list(window, list);
  g_list_free_full(list, g_object_unref);
}

// The window holds no permission of its own (camera, location, …).
gboolean deny_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);
  return TRUE;
}

} // namespace

std::unique_ptr<Shell> make_shell(std::string& error) {
  if (!gtk_init_check(nullptr, nullptr)) {
    error = "there is no display to open the window on (DISPLAY is not set or not reachable)";
    return nullptr;
  }
  return std::make_unique<GtkShell>();
}

GtkShell::GtkShell() { g_set_prgname("kestrova"); }

GtkShell::~GtkShell() {
  // The lanes' running requests finish first: no answer arrives after this.
  lanes_.reset();
  while (g_idle_remove_by_data(this)) {
  }
  drop_lane_calls();
  for (PendingCall& call : calls_) drop(call);
}

void GtkShell::drop(PendingCall& call) {
  webkit_script_message_reply_unref(call.reply);
  g_object_unref(call.context);
}

void GtkShell::drop_lane_calls() {
  for (auto& [ticket, call] : lane_calls_) drop(call);
  lane_calls_.clear();
}

std::string GtkShell::run(const AppContext& context, Commands& commands) {
  context_ = &context;
  commands_ = &commands;

  WebKitWebContext* web = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(web, kScheme, on_scheme_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-with-reply-received::kestrova", G_CALLBACK(on_message),
                   this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandler,
                                                                         nullptr);
  const std::string allowed = origin_of_start() + "/*";
  const char* const allow_list[] = {allowed.c_str(), nullptr};
  const std::string bridge_script =
      std::string(kBridgeScript) + (native_lanes_ ? "true" : "false") + ");";
  WebKitUserScript* bridge =
      webkit_user_script_new(bridge_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content, bridge);
  webkit_user_script_unref(bridge);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web,
                                       "user-content-manager", content, nullptr));
  g_object_unref(content);
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "permission-request", G_CALLBACK(deny_permission), nullptr);
  g_signal_connect(view_, "drag-data-received", G_CALLBACK(on_drag_data), this);
  g_signal_connect(view_, "drag-drop", G_CALLBACK(on_drag_drop), this);

  const WindowConfig& config = context.window;
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_name(window_, std::string(config.label).c_str());
  gtk_window_set_title(GTK_WINDOW(window_), std::string(config.title).c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), config.width, config.height);
  GdkGeometry hints{};
  hints.min_width = config.min_width;
  hints.min_height = config.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(GTK_WINDOW(window_), TRUE);
  set_icons(GTK_WINDOW(window_), *context.icons);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete_event), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  const std::string start = origin_of_start() + std::string(config.start_path);
  webkit_web_view_load_uri(view_, start.c_str());
  gtk_widget_show_all(window_);
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  gtk_main();
  window_ = nullptr;
  view_ = nullptr;
  return {};
}

void GtkShell::close() const {
  if (window_) gtk_widget_destroy(window_);
}

// Closing the window asks the page first, as a browser asks before closing a
// tab: its beforeunload handlers run, and one that cancels the event means the
// page holds something closing would lose. The page is asked directly: through
// webkit_web_view_try_close a busy machine sometimes closed the window without
// waiting for the answer, and WebKit asks only after a click or key press.
constexpr const char* kAskBeforeClosing = R"js((() => {
  const event = new Event("beforeunload", { cancelable: true });
  dispatchEvent(event);
  return event.defaultPrevented;
})())js";

gboolean GtkShell::on_delete_event(GtkWidget*, GdkEvent*, gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  if (!webkit_web_view_get_is_web_process_responsive(shell->view_)) return FALSE;
  if (!shell->closing_) {
    shell->closing_ = true;
    webkit_web_view_evaluate_javascript(shell->view_, kAskBeforeClosing, -1, nullptr, nullptr,
                                        nullptr, on_close_answer, shell);
  }
  return TRUE;
}

void GtkShell::on_close_answer(GObject* view, GAsyncResult* result, gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  shell->closing_ = false;
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  // A page that cannot answer has nothing to keep the window open for.
  const bool warn = value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
  if (value) g_object_unref(value);
  g_clear_error(&error);
  if (!warn || shell->confirm_close()) shell->close();
}

bool GtkShell::confirm_close() {
  GtkWidget* ask =
      gtk_message_dialog_new(GTK_WINDOW(window_), GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING,
                             GTK_BUTTONS_NONE, "%s", "Close without keeping your numbers?");
  gtk_message_dialog_format_secondary_text(
      GTK_MESSAGE_DIALOG(ask), "%s",
      "The numbers in this window are not kept on this computer or saved in an encrypted file. "
      "Closing the window clears them.");
  gtk_dialog_add_buttons(GTK_DIALOG(ask), "_Go back", GTK_RESPONSE_CANCEL, "_Close and clear them",
                         GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(ask), GTK_RESPONSE_CANCEL);
  const bool close = gtk_dialog_run(GTK_DIALOG(ask)) == GTK_RESPONSE_ACCEPT;
  gtk_widget_destroy(ask);
  return close;
}

void GtkShell::on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
  static_cast<GtkShell*>(self)->serve(request);
}

void GtkShell::serve(WebKitURISchemeRequest* request) {
  const std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  int status = 200;
  std::string_view mime = "text/plain";
  std::string body;
  if (const AssetEntry* entry = find_asset(*context_->assets, target_of(uri))) {
    if (std::optional<std::string> bytes = decompress(entry->brotli)) {
      mime = mime_type(entry->key, *bytes);
      body = std::move(*bytes);
    } else {
      status = 500;
      body = "This file is damaged in the program.\n";
    }
  } else {
    status = 404;
    body = "Not found.\n";
  }
  const std::string content_type = content_type_header(mime);
  auto* owned = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, std::string(mime).c_str());
  // Once headers are set WebKit takes the type from them alone: scripts
  // without it here are blocked.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", context_->policy.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

gboolean GtkShell::on_message(WebKitUserContentManager*, JSCValue* message,
                              WebKitScriptMessageReply* reply, gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  // The reply outlives this handler when a dialog is open or calls queue up.
  webkit_script_message_reply_ref(reply);
  // Answers are made in the message's own context: a value of another
  // JavaScriptCore machine handed to the reply corrupted the heap after a few
  // hundred answers holding strings.
  JSCContext* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)));
  char* text = jsc_value_to_json(message, 0);
  const std::string_view sent = text ? text : "";
  // Nothing larger than the largest command is parsed.
  json call = sent.size() <= kMaxCommandBytes ? json::parse(sent, nullptr, false) : json();
  g_free(text);
  if (!call.is_object() || !call.contains("command") || !call["command"].is_string()) {
    shell->reply(reply, context,
                 CommandResult::failure("The page sent a command the app couldn't read."));
    return TRUE;
  }
  // Moved, not copied: a lane's sealed file may be tens of MiB.
  json args = call.contains("args") ? std::move(call["args"]) : json::object();
  PendingCall pending{call["command"].get<std::string>(), std::move(args), reply, context};
  // The engine's lanes never wait for another command (a dialog's own loop).
  if (pending.command == "lane" && shell->native_lanes_) {
    shell->queue_on_lane(std::move(pending));
    return TRUE;
  }
  shell->calls_.push_back(std::move(pending));
  shell->answer_calls();
  return TRUE;
}

// {"lane": name, "message": the worker's message} is answered off the main
// thread with the worker's answer, {id, ok, out, ms}.
void GtkShell::queue_on_lane(PendingCall call) {
  const json& args = call.args;
  const bool readable = args.is_object() && args.contains("lane") && args["lane"].is_string() &&
                        args.contains("message") && args["message"].is_object();
  if (!readable) {
    reply(call.reply, call.context,
          CommandResult::failure("The page sent the engine a request it couldn't read."));
    return;
  }
  if (!lanes_) {
    // At the default priority, not an idle one: a busy window (a spinner
    // being painted) must not hold the answers back.
    lanes_ = std::make_unique<LanePool>(
        [this] { g_idle_add_full(G_PRIORITY_DEFAULT, on_lane_answers, this, nullptr); });
  }
  const std::uint64_t ticket = ++last_ticket_;
  std::string refused =
      lanes_->submit(args["lane"].get<std::string>(), ticket, std::move(call.args["message"]));
  if (!refused.empty()) {
    reply(call.reply, call.context, CommandResult::failure(std::move(refused)));
    return;
  }
  call.args = nullptr;
  lane_calls_.emplace(ticket, std::move(call));
}

gboolean GtkShell::on_lane_answers(gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  for (LanePool::Answer& answer : shell->lanes_->take_answers()) {
    const auto it = shell->lane_calls_.find(answer.ticket);
    if (it == shell->lane_calls_.end()) continue;
    PendingCall call = std::move(it->second);
    shell->lane_calls_.erase(it);
    shell->reply(call.reply, call.context, CommandResult::success(std::move(answer.reply)));
  }
  return G_SOURCE_REMOVE;
}

// One command at a time, each to completion: a call that arrives while a
// dialog runs its own loop waits its turn here.
void GtkShell::answer_calls() {
  if (answering_) return;
  answering_ = true;
  while (!calls_.empty()) {
    PendingCall call = std::move(calls_.front());
    calls_.pop_front();
    reply(call.reply, call.context, commands_->run(call.command, call.args));
  }
  answering_ = false;
}

void GtkShell::reply(WebKitScriptMessageReply* reply, JSCContext* context,
                     const CommandResult& result) {
  const json answer = result.ok ? json{{"ok", true}, {"value", result.value}}
                                : json{{"ok", false}, {"error", result.error}};
  const std::string text = answer.dump(-1, ' ', false, json::error_handler_t::replace);
  JSCValue* value = jsc_value_new_from_json(context, text.c_str());
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
  webkit_script_message_reply_unref(reply);
  g_object_unref(context);
}

// Only the app's own pages load in the window. A link the user clicks to the
// web site goes to the browser through open_site's rules; everything else is
// refused.
gboolean GtkShell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, gpointer self) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* shell = static_cast<GtkShell*>(self);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && has_scheme(uri, kScheme)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  const std::string& site = shell->context_->site_base;
  if (webkit_navigation_action_is_user_gesture(action) &&
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
      uri.size() > site.size() && uri.compare(0, site.size(), site) == 0 &&
      uri[site.size()] == '/') {
    shell->commands_->run("open_site", {{"path", uri.substr(site.size())}});
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void GtkShell::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  // A new document: the old one's lanes end after their running request and
  // their answers are dropped, never given to a page that is gone.
  if (event == WEBKIT_LOAD_COMMITTED && shell->lanes_) {
    shell->lanes_->new_page();
    shell->drop_lane_calls();
  }
  if (event == WEBKIT_LOAD_FINISHED && shell->page_loaded_at_ == 0) {
    shell->page_loaded_at_ = g_get_monotonic_time();
  }
}

// WebKit gives the page drag events but not the dropped files' contents, so
// the paths are taken here and handed out by the "dropped_files" command.
void GtkShell::on_drag_data(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint,
                            guint, gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  gchar* target = gdk_atom_name(gtk_selection_data_get_target(data));
  const bool uri_list = g_strcmp0(target, "text/uri-list") == 0;
  g_free(target);
  if (!uri_list) return;
  shell->dragged_.clear();
  if (gchar** uris = gtk_selection_data_get_uris(data)) {
    for (gchar** uri = uris; *uri; ++uri) {
      if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
        shell->dragged_.emplace_back(path);
        g_free(path);
      }
    }
    g_strfreev(uris);
  }
  if (shell->dropping_) {
    shell->commands_->set_dropped(shell->dragged_);
    shell->dropping_ = false;
  }
}

gboolean GtkShell::on_drag_drop(GtkWidget*, GdkDragContext* drag, gint, gint, guint,
                                gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  bool files = false;
  for (GList* t = gdk_drag_context_list_targets(drag); t; t = t->next) {
    gchar* name = gdk_atom_name(GDK_POINTER_TO_ATOM(t->data));
    files = files || g_strcmp0(name, "text/uri-list") == 0;
    g_free(name);
  }
  shell->commands_->set_dropped({});
  // The page asks for the drop's data now; its arrival completes the list.
  shell->dropping_ = files;
  return FALSE;
}

std::optional<std::string> GtkShell::choose_save_path(const std::string& name,
                                                      const std::string& start_folder) {
  GtkFileChooserNative* dialog =
      new_chooser(GTK_WINDOW(window_), GTK_FILE_CHOOSER_ACTION_SAVE, start_folder);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_current_name(chooser, name.c_str());
  std::optional<std::string> path;
  // run() returns on a response and also when the dialog is hidden, so the
  // page's pending reply is always answered.
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    if (gchar* chosen = gtk_file_chooser_get_filename(chooser)) {
      path = chosen;
      g_free(chosen);
    }
  }
  g_object_unref(dialog);
  return path;
}

std::vector<std::string> GtkShell::choose_open_paths(const std::optional<FileFilter>& filter,
                                                     bool several,
                                                     const std::string& start_folder) {
  GtkFileChooserNative* dialog =
      new_chooser(GTK_WINDOW(window_), GTK_FILE_CHOOSER_ACTION_OPEN, start_folder);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, several);
  if (filter) {
    GtkFileFilter* files = gtk_file_filter_new();
    gtk_file_filter_set_name(files, filter->name.c_str());
    for (const std::string& extension : filter->extensions) {
      gtk_file_filter_add_pattern(files, any_case_pattern(extension).c_str());
    }
    gtk_file_chooser_add_filter(chooser, files); // takes the floating reference
  }
  std::vector<std::string> paths;
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    GSList* chosen = gtk_file_chooser_get_filenames(chooser);
    for (GSList* item = chosen; item; item = item->next) {
      paths.emplace_back(static_cast<const char*>(item->data));
    }
    g_slist_free_full(chosen, g_free);
  }
  g_object_unref(dialog);
  return paths;
}

std::string GtkShell::open_in_browser(const std::string& address) {
  GError* error = nullptr;
  if (gtk_show_uri_on_window(GTK_WINDOW(window_), address.c_str(), GDK_CURRENT_TIME, &error)) {
    return {};
  }
  std::string text = error ? error->message : "The browser could not be started.";
  g_clear_error(&error);
  return text;
}

} // namespace kestrova::host
