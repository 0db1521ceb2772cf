#include "shell/shell.h"

#include <cstdio>
#include <cstdlib>

namespace tw::shell {
namespace {

GThread* g_main_thread = nullptr;  // the thread that initialised GTK

}  // namespace

// ---- SchemeResponder ----

SchemeResponder::SchemeResponder(WebKitURISchemeRequest* request)
    : request_(ObjectRef<WebKitURISchemeRequest>::ref(request)) {}

SchemeResponder::~SchemeResponder() {
  if (request_) {
    // An unanswered request would hang the load; end it as a failure instead.
    g_autoptr(GError) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "no answer");
    webkit_uri_scheme_request_finish_error(request_.get(), error);
  }
}

void SchemeResponder::respond(int status, const std::vector<std::pair<std::string, std::string>>& headers,
                              std::string body) {
  if (!request_) return;
  auto* heap = new std::string(std::move(body));
  g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(
      heap->data(), heap->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, heap);
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
  g_autoptr(WebKitURISchemeResponse) response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  std::string content_type;
  for (const auto& [name, value] : headers) {
    soup_message_headers_append(h, name.c_str(), value.c_str());
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) content_type = value;
  }
  if (!content_type.empty()) webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, h);  // takes ownership of h
  webkit_uri_scheme_request_finish_with_response(request_.get(), response);
  request_.reset();
}

void SchemeResponder::fail(GQuark domain, int code, const char* message) {
  if (!request_) return;
  g_autoptr(GError) error = g_error_new_literal(domain, code, message);
  webkit_uri_scheme_request_finish_error(request_.get(), error);
  request_.reset();
}

// ---- Window ----

Window::Window(std::string label, GtkWindow* window, WebKitWebView* view)
    : label_(std::move(label)), window_(window), view_(view) {}

// ---- App ----

namespace {

struct ViewData {
  NavigationFilter filter;
};

gboolean on_navigation_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                              gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto* vd = static_cast<ViewData*>(data);
  if (!vd->filter) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  g_autoptr(GUri) parsed = uri ? g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr) : nullptr;
  if (parsed && vd->filter(parsed)) return FALSE;  // let WebKit go on
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean on_window_delete(GtkWidget*, GdkEvent*, gpointer data);

struct WindowSlot {
  App* app;
  Window* window;
};

void scheme_entry(WebKitURISchemeRequest* request, gpointer data) {
  auto* handler = static_cast<SchemeHandler*>(data);
  (*handler)(request, SchemeResponder(request));
}

}  // namespace

Result<Window*> App::create_window(const WindowOptions& o) {
  g_autoptr(WebKitUserContentManager) ucm = webkit_user_content_manager_new();
  if (!o.initialization_script.empty()) {
    g_autoptr(WebKitUserScript) script =
        webkit_user_script_new(o.initialization_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(ucm, script);
  }
  // The autoplay policy is set when the view is made and holds for every page it loads.
  g_autoptr(WebKitWebsitePolicies) policies = webkit_website_policies_new_with_policies(
      "autoplay", o.media_plays_by_itself ? WEBKIT_AUTOPLAY_ALLOW : WEBKIT_AUTOPLAY_ALLOW_WITHOUT_SOUND, nullptr);
  // Floating until packed into the box below, which then owns it.
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                            ucm, "website-policies", policies, nullptr));
  if (!view) return fail("the web view could not be created");

  GdkRGBA bg{o.background.r / 255.0, o.background.g / 255.0, o.background.b / 255.0, o.background.a / 255.0};
  webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &bg);

  auto* vd = new ViewData{o.navigation_filter};
  g_signal_connect_data(view, "decide-policy", G_CALLBACK(on_navigation_policy), vd,
                        [](gpointer p, GClosure*) { delete static_cast<ViewData*>(p); }, GConnectFlags(0));

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (!window) return fail("the window could not be created");
  gtk_window_set_title(GTK_WINDOW(window), o.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), o.width, o.height);
  if (o.min_width > 0 || o.min_height > 0) {
    GdkGeometry geometry{};
    geometry.min_width = o.min_width;
    geometry.min_height = o.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  if (!config_.icon_rgba.empty()) {
    auto* copy = new std::vector<uint8_t>(config_.icon_rgba);
    g_autoptr(GdkPixbuf) icon = gdk_pixbuf_new_from_data(
        copy->data(), GDK_COLORSPACE_RGB, TRUE, 8, config_.icon_width, config_.icon_height, config_.icon_width * 4,
        [](guchar*, gpointer p) { delete static_cast<std::vector<uint8_t>*>(p); }, copy);
    gtk_window_set_icon(GTK_WINDOW(window), icon);
  }

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(box), view, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), box);

  windows_.push_back(std::make_unique<Window>(o.label, GTK_WINDOW(window), WEBKIT_WEB_VIEW(view)));
  Window* w = windows_.back().get();
  auto* slot = new WindowSlot{this, w};
  g_signal_connect_data(window, "delete-event", G_CALLBACK(on_window_delete), slot,
                        [](gpointer p, GClosure*) { delete static_cast<WindowSlot*>(p); }, GConnectFlags(0));

  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), o.url.c_str());
  gtk_widget_show_all(window);
  return w;
}

namespace {
gboolean on_window_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* slot = static_cast<WindowSlot*>(data);
  WindowEventApi api;
  slot->app->dispatch_window_event(*slot->window, WindowEvent::CloseRequested, api);
  return api.prevented() ? TRUE : FALSE;
}
}  // namespace

void App::exit(int status) {
  if (exiting_) return;
  exiting_ = true;
  exit_status_ = status;
  if (run_events_) run_events_(*this, RunEvent::Exit);
  if (loop_) g_main_loop_quit(loop_);
}

void App::run(RunEventCallback on_event) {
  run_events_ = std::move(on_event);
  loop_ = g_main_loop_new(nullptr, FALSE);
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* app = static_cast<App*>(data);
        if (app->run_events_) app->run_events_(*app, RunEvent::Ready);
        if (app->setup_) {
          auto result = app->setup_(*app);
          if (!result) {
            std::fprintf(stderr, "Tockwheel could not set up its window: %s\n", result.error().c_str());
            std::_Exit(1);
          }
        }
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  g_main_loop_run(loop_);
  std::fflush(nullptr);
  std::_Exit(exit_status_);
}

// ---- AppBuilder ----

AppBuilder& AppBuilder::register_asynchronous_uri_scheme_protocol(std::string scheme, SchemeHandler handler) {
  schemes_.emplace_back(std::move(scheme), std::move(handler));
  return *this;
}

AppBuilder& AppBuilder::setup(SetupStep step) {
  setup_ = std::move(step);
  return *this;
}

AppBuilder& AppBuilder::on_window_event(WindowEventCallback callback) {
  window_events_ = std::move(callback);
  return *this;
}

Result<App*> AppBuilder::build(AppConfig config) {
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "%s: cannot open a display; a graphical session is needed.\n", config.product_name.c_str());
    std::exit(2);
  }
  g_main_thread = g_thread_self();
  g_set_application_name(config.product_name.c_str());

  auto* app = new App();  // lives for the whole process
  app->config_ = std::move(config);
  app->setup_ = std::move(setup_);
  app->window_events_ = std::move(window_events_);
  app->schemes_ = std::move(schemes_);

  g_autofree gchar* cache_dir = g_build_filename(app->config_.storage_dir.c_str(), "cache", nullptr);
  g_autoptr(WebKitWebsiteDataManager) data = webkit_website_data_manager_new(
      "base-data-directory", app->config_.storage_dir.c_str(), "base-cache-directory", cache_dir, nullptr);
  app->context_ = webkit_web_context_new_with_website_data_manager(data);
  if (!app->context_) return fail("the web context could not be created");

  for (auto& [name, handler] : app->schemes_) {
    webkit_web_context_register_uri_scheme(app->context_, name.c_str(), scheme_entry, &handler, nullptr);
  }
  return app;
}

void App::dispatch_window_event(Window& window, WindowEvent event, WindowEventApi& api) {
  if (window_events_) window_events_(window, event, api);
}

bool on_main_thread() { return g_main_thread == g_thread_self(); }

}  // namespace tw::shell
