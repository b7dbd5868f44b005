#include "shell/desktop_shell.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include "config/page_serving.h"
#include "core/autostart_xdg.h"
#include "core/platform_wording.h"
#include "shell/color_scheme_follower.h"
#include "shell/compositor_mark.h"
#include "shell/desktop_tray.h"
#include "shell/dropped_file_stream.h"
#include "shell/file_drop.h"
#include "shell/fitted_web_view.h"
#include "shell/frame_bin.h"
#include "shell/gtk_folder_picker.h"
#include "shell/gtk_main_window.h"
#include "shell/main_thread.h"
#include "shell/page_file_chooser.h"
#include "shell/page_painting.h"
#include "shell/still_pointer.h"
#include "shell/test_hooks.h"
#include "shell/x11_hotkey.h"

extern "C" const char kShellInterfaceScript[];
extern "C" const char kAppIconSvg[];

namespace velto {
namespace {

constexpr char kStartupCaption[] = "Velto startup problem";

// "scheme://host[:port]" of an address; empty when it has none.
std::string origin_of(const char* uri) {
  if (!uri) return "";
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return "";
  std::string origin;
  const char* scheme = g_uri_get_scheme(parsed);
  const char* host = g_uri_get_host(parsed);
  if (scheme && host && *host) {
    origin = std::string(scheme) + "://" + host;
    if (g_uri_get_port(parsed) != -1) origin += ":" + std::to_string(g_uri_get_port(parsed));
  }
  g_uri_unref(parsed);
  return origin;
}

// The application icon, drawn from its SVG; null when it cannot be read.
GdkPixbuf* load_app_icon() {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("svg", nullptr);
  if (!loader) return nullptr;
  gdk_pixbuf_loader_set_size(loader, 64, 64);
  GdkPixbuf* icon = nullptr;
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(kAppIconSvg), strlen(kAppIconSvg), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    if (GdkPixbuf* made = gdk_pixbuf_loader_get_pixbuf(loader)) icon = GDK_PIXBUF(g_object_ref(made));
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return icon;
}

bool starts_with(const char* text, std::string_view prefix) {
  return text && std::string_view(text).starts_with(prefix);
}

// Our page, or a blob the page made (its download links).
bool is_own_address(const char* uri) {
  std::string base = std::string(config::kPageOrigin) + "/";
  return starts_with(uri, base) || starts_with(uri, "blob:" + base) ||
         (uri && std::string_view(uri) == config::kPageOrigin);
}

}  // namespace

struct DesktopShell::Impl {
  config::AppContext context;
  Hooks hooks;
  DesktopShell* owner = nullptr;
  GMainLoop* loop = nullptr;
  int exit_code = 0;
  WebKitWebContext* web_context = nullptr;
  WebKitUserContentManager* content = nullptr;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  std::unique_ptr<GtkMainWindow> main_window;
  std::unique_ptr<FileDrop> file_drop;
  std::unique_ptr<StillPointer> still_pointer;
  std::unique_ptr<CompositorMark> compositor_mark;
  std::atomic<GtkMainWindow*> main_window_any_thread{nullptr};
  std::unique_ptr<X11Hotkey> hotkey;
  std::unique_ptr<XdgAutostart> autostart;
  GtkFolderPicker folder_picker;
  std::unique_ptr<ColorSchemeFollower> color_scheme;
  bool automation = false;  // display tests only
  std::string frame_key;
  gint64 last_crash = 0;
  guint reload_delay_ms = 0;
};

namespace {

// One page call's reply, sent once, on the main thread.
class PageResponder : public Responder {
 public:
  PageResponder(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~PageResponder() override {
    if (!answered_) send(reject_text("The shell dropped this call."));
  }
  void resolve(nlohmann::ordered_json value) override { send(resolve_text(value)); }
  void reject(nlohmann::ordered_json error) override { send(reject_text(error)); }

 private:
  void send(std::string text) {
    if (answered_.exchange(true)) return;
    WebKitScriptMessageReply* reply = reply_;
    JSCContext* context = context_;
    invoke_on_main([reply, context, text = std::move(text)] {
      JSCValue* value = jsc_value_new_string(context, text.c_str());
      webkit_script_message_reply_return_value(reply, value);
      g_object_unref(value);
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  }

  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  std::atomic<bool> answered_{false};
};

void handle_script_message(DesktopShell::Impl* impl, JSCValue* message, WebKitScriptMessageReply* reply) {
  std::string text;
  if (jsc_value_is_string(message)) {
    // As bytes with their length: a NUL inside the text must reach the
    // bridge, which refuses it, rather than silently end the message.
    if (GBytes* bytes = jsc_value_to_string_as_bytes(message)) {
      gsize size = 0;
      const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
      if (data) text.assign(data, size);
      g_bytes_unref(bytes);
    }
  }
  bool top_frame = take_frame_key(text, impl->frame_key);
  Caller caller{impl->context.config.window.label, origin_of(impl->view ? webkit_web_view_get_uri(impl->view) : nullptr),
                top_frame};
  auto responder = std::make_shared<PageResponder>(reply, jsc_value_get_context(message));
  if (impl->hooks.page_message) {
    impl->hooks.page_message(text, caller, responder);
  } else {
    responder->reject("The shell is not ready yet.");
  }
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                           gpointer data) {
  try {
    handle_script_message(static_cast<DesktopShell::Impl*>(data), message, reply);
  } catch (...) {
    // The responder, if made, answers for itself; nothing escapes into GTK.
  }
  return TRUE;
}

// Answers a request of the page with `stream`, `length` bytes of `content_type`.
void finish_with_stream(WebKitURISchemeRequest* request, int status, const std::string& content_type,
                        GInputStream* stream, gint64 length, const std::optional<std::string>& policy) {
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  // Once headers are set, WebKit takes the content type only from them.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", content_type.c_str());
  soup_message_headers_replace(headers, "X-Content-Type-Options", "nosniff");
  if (policy) soup_message_headers_replace(headers, "Content-Security-Policy", policy->c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void finish_request(WebKitURISchemeRequest* request, const config::PageResponse& page) {
  GBytes* bytes = g_bytes_new(page.body.data(), page.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  finish_with_stream(request, page.status, page.content_type, stream, static_cast<gint64>(page.body.size()),
                     page.policy);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// A dropped file that the page reads: opened off the main thread, then
// streamed from disk by the stream's own feed while WebKit reads it, so the
// shell never holds it whole, keeps nothing of it once the page has it, and
// its main thread only takes each piece from memory.
void serve_dropped_file(DesktopShell::Impl* impl, WebKitURISchemeRequest* request, DroppedFile file) {
  g_object_ref(request);
  bool started = impl->owner->tasks().spawn([request, file = std::move(file)] {
    // Made here, where its feed may start a thread; unreffed on whichever
    // thread lets it go last.
    std::shared_ptr<GInputStream> stream;
    DroppedOpen opened;
    try {
      opened = open_dropped_file(file);
      if (opened.outcome == DroppedOpen::Outcome::kOpened)
        stream.reset(dropped_file_stream_new(std::move(opened.file), opened.version), g_object_unref);
    } catch (...) {
      // answered as unreadable
    }
    bool ready = opened.outcome == DroppedOpen::Outcome::kOpened;
    std::uint64_t size = opened.version.size;
    invoke_on_main([request, ready, stream, size] {
      if (stream) {
        finish_with_stream(request, 200, "application/octet-stream", stream.get(), static_cast<gint64>(size),
                           std::nullopt);
      } else if (ready) {  // opened, but its feed could not start
        finish_request(request, {503, "text/plain; charset=utf-8", "", std::nullopt});
      } else {
        // Gone, replaced, changed or no longer a regular file: as for a file gone.
        finish_request(request, {404, "application/octet-stream", "", std::nullopt});
      }
      g_object_unref(request);
    });
  });
  if (!started) {
    finish_request(request, {503, "text/plain; charset=utf-8", "", std::nullopt});
    g_object_unref(request);
  }
}

// An address of a dropped file: read while the page holds it, given back
// by a DELETE once the page lets the file go.
void serve_drop_address(DesktopShell::Impl* impl, WebKitURISchemeRequest* request, std::string_view address) {
  DropHandout* handout = impl->file_drop ? &impl->file_drop->handout() : nullptr;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  std::optional<DroppedFile> file;
  if (handout && method && std::string_view(method) == "DELETE") {
    handout->release(address);
    finish_request(request, {204, "text/plain; charset=utf-8", "", std::nullopt});
  } else if (handout && (file = handout->file_of(address))) {
    serve_dropped_file(impl, request, std::move(*file));
  } else {  // never handed out, or given back
    finish_request(request, {404, "text/plain; charset=utf-8", "Not found", std::nullopt});
  }
}

void serve_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* impl = static_cast<DesktopShell::Impl*>(data);
  const config::AppConfig& config = impl->context.config;
  config::PageResponse missing{404, "text/plain; charset=utf-8", "Not found", std::nullopt};
  if (origin_of(webkit_uri_scheme_request_get_uri(request)) != config.page_origin) {
    finish_request(request, missing);
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (path && std::string_view(path).starts_with(DropHandout::kPrefix)) {
    serve_drop_address(impl, request, path);
    return;
  }
  char* decoded = g_uri_unescape_string(path ? path : "", "/");
  if (!decoded) {  // an escaped "/" or NUL names no file of ours
    finish_request(request, missing);
    return;
  }
  config::PageResponse page = config::serve_page(*impl->context.files, decoded, config.page_origin, config.cloud_origin);
  g_free(decoded);
  finish_request(request, page);
}

void on_page_request(WebKitURISchemeRequest* request, gpointer data) {
  try {
    serve_request(request, data);
  } catch (...) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "The page file could not be served.");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
  }
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (is_own_address(uri)) {
      webkit_policy_decision_use(decision);
    } else {
      webkit_policy_decision_ignore(decision);
    }
    return TRUE;
  }
  return FALSE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
      break;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
      break;
    default:  // alert shows nothing; prompt answers null
      break;
  }
  return TRUE;
}

gboolean reload_page(gpointer data) {
  auto* impl = static_cast<DesktopShell::Impl*>(data);
  // The page that held dropped files is gone with its process.
  if (impl->file_drop) impl->file_drop->handout().clear();
  if (impl->view) webkit_web_view_load_uri(impl->view, impl->context.config.page_url.c_str());
  return G_SOURCE_REMOVE;
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  auto* impl = static_cast<DesktopShell::Impl*>(data);
  // Reload at once; a process that keeps dying is retried ever more slowly.
  gint64 now = g_get_monotonic_time();
  bool again_soon = impl->last_crash != 0 && now - impl->last_crash < 10 * G_USEC_PER_SEC;
  impl->reload_delay_ms = again_soon ? std::min<guint>(std::max<guint>(impl->reload_delay_ms * 2, 250), 8000) : 0;
  impl->last_crash = now;
  g_timeout_add(impl->reload_delay_ms, reload_page, impl);
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<DesktopShell::Impl*>(data)->owner->request_exit(0);
  return TRUE;  // the loop ends; the window stays until the process does
}

gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer) {
  cairo_set_source_rgba(cr, 0, 0, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  return FALSE;
}

void on_scale_factor(GObject*, GParamSpec*, gpointer data) {
  auto* impl = static_cast<DesktopShell::Impl*>(data);
  if (impl->main_window) impl->main_window->refresh_scale();
  if (impl->hooks.window_event) {
    impl->hooks.window_event({impl->context.config.window.label, WindowEvent::Kind::kScaleFactorChanged});
  }
}

void on_composited_changed(GdkScreen* screen, gpointer data) {
  auto* impl = static_cast<DesktopShell::Impl*>(data);
  if (impl->main_window) impl->main_window->apply_bounding_shape();
  if (impl->compositor_mark) impl->compositor_mark->set(gdk_screen_is_composited(screen));
}

WebKitWebView* create_view(DesktopShell::Impl* impl) {
  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-developer-extras", FALSE,
      "javascript-can-open-windows-automatically", FALSE,
#ifdef VELTO_SHELL_CONSOLE_TO_STDERR
      "enable-write-console-messages-to-stdout", TRUE,
#endif
      nullptr);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(fitted_web_view_get_type(), "web-context", impl->web_context,
                                            "user-content-manager", impl->content, "settings", settings,
                                            "is-controlled-by-automation", impl->automation, nullptr));
  g_object_unref(settings);
  GdkRGBA clear = {0, 0, 0, 0};
  webkit_web_view_set_background_color(view, &clear);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), impl);
  g_signal_connect(view, "create", G_CALLBACK(on_create), impl);
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), impl);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), impl);
  answer_file_choosers(view);
  return view;
}

// Window "main" as configured: frameless, transparent, above the others.
void create_main_window(DesktopShell::Impl* impl) {
  const config::WindowConfig& config = impl->context.config.window;
  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window, config.title.c_str());
  gtk_window_set_decorated(window, config.decorations);
  gtk_window_set_keep_above(window, config.always_on_top);
  gtk_window_set_keep_below(window, config.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar);
  gtk_window_set_resizable(window, config.resizable);
  gtk_window_set_default_size(window, config.width, config.height);
  gtk_window_set_position(window, config.centered ? GTK_WIN_POS_CENTER : GTK_WIN_POS_NONE);
  gtk_window_set_accept_focus(window, TRUE);
  if (config.transparent) {
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(GTK_WIDGET(window)))) {
      gtk_widget_set_visual(GTK_WIDGET(window), rgba);
    }
    gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
    g_signal_connect(window, "draw", G_CALLBACK(on_draw), impl);
  }
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), impl);
  g_signal_connect(window, "notify::scale-factor", G_CALLBACK(on_scale_factor), impl);

  WebKitWebView* view = create_view(impl);
  // The page sizes itself to the window; its natural size must not hold the window.
  gtk_widget_set_size_request(GTK_WIDGET(view), config.width, config.height);
  // Without a compositor the window's shape follows what each frame paints.
  GtkWidget* frame = frame_bin_new();
  gtk_container_add(GTK_CONTAINER(frame), GTK_WIDGET(view));
  gtk_container_add(GTK_CONTAINER(window), frame);
  impl->window = window;
  impl->view = view;
  impl->main_window = std::make_unique<GtkMainWindow>(config.label, window, frame, GTK_WIDGET(view));
  impl->main_window_any_thread = impl->main_window.get();
  // Files dragged from other programs reach the page through the shell.
  impl->file_drop = std::make_unique<FileDrop>(GTK_WIDGET(window), GTK_WIDGET(view), impl->context.config.page_origin,
                                               [impl](nlohmann::ordered_json payload) {
                                                 impl->owner->emit(kFileDragEvent, std::move(payload));
                                               });
  // A tooltip goes with its element even when the pointer rests.
  impl->still_pointer = std::make_unique<StillPointer>(GTK_WIDGET(view));
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
  impl->compositor_mark = std::make_unique<CompositorMark>(view, impl->content);
  impl->compositor_mark->set(gdk_screen_is_composited(screen));
  g_signal_connect(screen, "composited-changed", G_CALLBACK(on_composited_changed), impl);
}

// After the setup step placed the window: the page loads at its final size.
void open_page(DesktopShell::Impl* impl) {
  const config::WindowConfig& config = impl->context.config.window;
  webkit_web_view_load_uri(impl->view, impl->context.config.page_url.c_str());
  if (config.visible) {
    gtk_widget_show_all(GTK_WIDGET(impl->window));
    if (config.focused) gtk_window_present(impl->window);
  }
}

gboolean on_ready(gpointer data) {
  auto* impl = static_cast<DesktopShell::Impl*>(data);
  create_main_window(impl);
  if (impl->hooks.setup) {
    std::optional<std::string> failure;
    try {
      failure = impl->hooks.setup();
    } catch (const std::exception& error) {
      failure = error.what();
    } catch (...) {
      failure = "an unknown failure";
    }
    if (failure) {
      std::fprintf(stderr, "Velto could not start: setting up the application failed: %s\n", failure->c_str());
      end_process(101);
    }
  }
  open_page(impl);
  return G_SOURCE_REMOVE;
}

std::string user_folder(const char* base, const std::string& identifier) {
  return std::string(base) + "/" + identifier + "/webview";
}

}  // namespace

DesktopShell::DesktopShell(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) { impl_->owner = this; }

DesktopShell::~DesktopShell() = default;

std::unique_ptr<DesktopShell> DesktopShell::create(const config::AppContext& context, std::string* error,
                                                   bool* display_missing) {
  *display_missing = false;
  paint_page_on_cpu();  // still the only thread
  g_set_prgname("velto");
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) {
    *display_missing = true;
    *error = "no X11 display could be opened";
    return nullptr;
  }
  g_set_application_name(context.config.product_name.c_str());
  if (GdkPixbuf* icon = load_app_icon()) {
    gtk_window_set_default_icon(icon);
    g_object_unref(icon);
  }
  auto impl = std::make_unique<Impl>();
  impl->context = context;
  // Before the page loads, so its first paint already has the desktop's scheme when the answer is quick.
  impl->color_scheme = std::make_unique<ColorSchemeFollower>();
  const std::string& identifier = context.config.identifier;
  std::string data = user_folder(g_get_user_data_dir(), identifier);
  std::string cache = user_folder(g_get_user_cache_dir(), identifier);
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  impl->web_context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  if (!impl->web_context) {
    *error = "the web view could not be set up";
    return nullptr;
  }
  webkit_web_context_set_cache_model(impl->web_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  TestHooks test_hooks = requested_test_hooks(context.config.cloud_origin);
  impl->automation = test_hooks.automation;
  Impl* shell = impl.get();
  install_test_hooks(impl->web_context, test_hooks, [shell] { return shell->view; });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(impl->web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, config::kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, config::kPageScheme);
  webkit_web_context_register_uri_scheme(impl->web_context, config::kPageScheme, on_page_request, impl.get(), nullptr);

  impl->content = webkit_user_content_manager_new();
  std::optional<std::string> frame_key = new_frame_key();
  if (!frame_key) {
    *error = "the page's frame key could not be made";
    return nullptr;
  }
  impl->frame_key = *frame_key;
  std::string interface = interface_script_with_key(kShellInterfaceScript, impl->frame_key);
  WebKitUserScript* script = webkit_user_script_new(interface.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(impl->content, script);
  webkit_user_script_unref(script);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(impl->content, "velto", nullptr)) {
    *error = "the page's message handler could not be registered";
    return nullptr;
  }
  g_signal_connect(impl->content, "script-message-with-reply-received::velto", G_CALLBACK(on_script_message),
                   impl.get());
  return std::unique_ptr<DesktopShell>(new DesktopShell(std::move(impl)));
}

void DesktopShell::set_hooks(Hooks hooks) { impl_->hooks = std::move(hooks); }

void DesktopShell::run() {
  impl_->loop = g_main_loop_new(nullptr, FALSE);
  g_idle_add_full(G_PRIORITY_HIGH, on_ready, impl_.get(), nullptr);
  g_main_loop_run(impl_->loop);
  end_process(impl_->exit_code);
}

void DesktopShell::emit(std::string_view event, nlohmann::ordered_json payload) {
  std::string script = event_dispatch_script(event, payload);
  Impl* impl = impl_.get();
  invoke_on_main([impl, script = std::move(script)] {
    // Events go only to our own page.
    if (!impl->view || origin_of(webkit_web_view_get_uri(impl->view)) != impl->context.config.page_origin) return;
    webkit_web_view_evaluate_javascript(impl->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  });
}

void DesktopShell::request_exit(int code) {
  Impl* impl = impl_.get();
  invoke_on_main([impl, code] {
    impl->exit_code = code;
    if (impl->loop && g_main_loop_is_running(impl->loop)) {
      g_main_loop_quit(impl->loop);
    } else {
      end_process(code);
    }
  });
}

void DesktopShell::run_on_main(std::function<void()> step) { invoke_on_main(std::move(step)); }

ShellWindow* DesktopShell::window(std::string_view label) {
  if (impl_->main_window && impl_->main_window->label() == label) return impl_->main_window.get();
  return nullptr;
}

ClickThroughWindow* DesktopShell::click_through_window() { return impl_->main_window_any_thread.load(); }

std::optional<std::optional<std::vector<Monitor>>> DesktopShell::watch_monitors() {
  GtkMainWindow* window = impl_->main_window_any_thread.load();
  if (!window) return std::nullopt;
  return std::optional<std::vector<Monitor>>(window->monitors_any_thread());
}

GlobalShortcutService& DesktopShell::shortcut() {
  if (!impl_->hotkey) {
    Impl* impl = impl_.get();
    impl_->hotkey = std::make_unique<X11Hotkey>([impl] {
      if (impl->hooks.shortcut_pressed) impl->hooks.shortcut_pressed();
    });
  }
  return *impl_->hotkey;
}

StartupService& DesktopShell::startup() {
  if (!impl_->autostart) {
    impl_->autostart = std::make_unique<XdgAutostart>(
        g_get_user_config_dir(), current_executable().value_or("velto"));
  }
  return *impl_->autostart;
}

FolderPicker& DesktopShell::folder_picker() { return impl_->folder_picker; }

TrayBuild DesktopShell::create_tray(const std::vector<TrayItem>& items, const std::string& tooltip) {
  Impl* impl = impl_.get();
  TrayHandlers handlers{[impl](std::string_view id) {
                          if (impl->hooks.tray_menu) impl->hooks.tray_menu(id);
                        },
                        [impl] {
                          if (impl->hooks.tray_icon_click) impl->hooks.tray_icon_click();
                        }};
  GList* icons = gtk_window_get_default_icon_list();
  TrayBuild build = create_desktop_tray(items, tooltip, icons, std::move(handlers));
  g_list_free(icons);
  return build;
}

void report_startup_failure(std::string_view error, bool display_available) {
  std::fprintf(stderr, "Velto could not start: %.*s\n", static_cast<int>(error.size()), error.data());
  std::fflush(stderr);
  if (!display_available) return;
  GtkWidget* dialog =
      gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", platform_wording().startup_failure);
  gtk_window_set_title(GTK_WINDOW(dialog), kStartupCaption);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

void end_process(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(code);
}

}  // namespace velto
