// Both ends of the host's side of the page channel, and the outside-link glue.
#include <climits>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <thread>

#include "awake/keep_awake.h"
#include "build_settings.h"
#include "core/data_dir.h"
#include "core/store_download.h"
#include "main/host.h"
#include "main/page_call.h"
#include "main/page_message.h"
#include "main/scheme.h"
#include "main/ui_state.h"

namespace tw {
namespace {

int clamp_root(double v) {
  if (std::isnan(v)) return 0;
  double t = std::trunc(v);
  if (t < INT_MIN) return INT_MIN;
  if (t > INT_MAX) return INT_MAX;
  return static_cast<int>(t);
}

void start_window_drag() {
  UiState& ui = ui_state();
  if (!ui.window || !ui.last_press || ui.fullscreen) return;
  GtkWindow* window = ui.window.get();
  ButtonPress p = *ui.last_press;
  gtk_window_begin_move_drag(window, static_cast<gint>(p.button), clamp_root(p.x_root), clamp_root(p.y_root), p.time);
}

void carry_out(PageAction action) {
  if (auto* a = std::get_if<InstallTheme>(&action)) {
    test_report("install-theme " + a->id);
    // Each request gets its own detached worker; it reports back through the main loop.
    try {
      std::thread(download_thread_entry, std::move(a->id)).detach();
    } catch (const std::system_error& e) {
      std::fprintf(stderr, "Tockwheel could not start a download worker: %s\n", e.what());
      std::exit(1);
    }
  } else if (auto* a = std::get_if<OpenUrl>(&action)) {
    if (a->url) open_external_link(*a->url);
  } else if (auto* a = std::get_if<WindowMode>(&action)) {
    if (a->mode == "window") set_fullscreen(false);
    else if (a->mode == "full") set_fullscreen(true);
    else if (a->mode == "toggle") set_fullscreen(!ui_state().fullscreen);
  } else if (std::holds_alternative<Drag>(action)) {
    start_window_drag();
  } else if (auto* a = std::get_if<Awake>(&action)) {
    set_awake(a->on ? AwakeCommand::KeepAwake : AwakeCommand::Release);
  } else if (auto* a = std::get_if<Painted>(&action)) {
    lift_cover(a->n);
  }
}

std::optional<MonotonicInstant> monotonic_now() {
  struct timespec ts;
  if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return std::nullopt;
  return MonotonicInstant{static_cast<int64_t>(ts.tv_sec), static_cast<uint32_t>(ts.tv_nsec)};
}

gboolean open_refused_url_on_main(gpointer data) {
  open_external_link(std::string_view(static_cast<const char*>(data)));
  return G_SOURCE_REMOVE;
}

}  // namespace

void handle_page_message(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer) {
  {
    WebKitWebView* view = ui_state().webview.get();
    const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
    if (!uri || !is_app_origin(uri)) return;
  }
  JSCValue* value = webkit_javascript_result_get_js_value(message);
  if (!value || !jsc_value_is_string(value)) return;
  g_autofree gchar* text = jsc_value_to_string(value);
  if (!text) return;
  auto action = decode_page_message(text);
  if (!action) return;
  carry_out(std::move(*action));
}

void on_script_finished(GObject* source, GAsyncResult* result, gpointer) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(JSCValue) value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
}

void call_page(std::string_view function_path, std::initializer_list<std::string_view> args) {
  std::string text = page_call_text(function_path, std::vector<std::string>(args.begin(), args.end()));
  WebKitWebView* view = ui_state().webview.get();
  test_report("call " + text);
  if (!view) return;
  webkit_web_view_evaluate_javascript(view, text.c_str(), static_cast<gssize>(text.size()), nullptr, nullptr, nullptr,
                                      on_script_finished, nullptr);
}

void deliver_link(DeepLink link) {
  UiState& ui = ui_state();
  if (link.kind == DeepLink::Kind::Theme) {
    if (!ui.page_ready) {
      ui.pending_theme = std::move(link.value);
      return;
    }
    call_page("window.tockWheelOpenStoreTheme", {link.value});
  } else {
    if (!ui.page_ready) {
      ui.pending_link = std::move(link.value);
      return;
    }
    call_page("window.tockWheelLink", {link.value});
  }
}

void open_external_link(std::optional<std::string_view> text) {
  auto target = external_link_target(text, build::kWebDomain);
  if (!target) return;
  auto now = monotonic_now();
  if (!now) return;
  {
    UiState& ui = ui_state();
    if (external_open_too_soon(ui.last_external_open, *now)) return;
    ui.last_external_open = *now;
  }
  test_report("open " + *target);
  g_app_info_launch_default_for_uri(target->c_str(), nullptr, nullptr);
}

bool allow_navigation(GUri* address) {
  const char* scheme = g_uri_get_scheme(address);
  const char* host = g_uri_get_host(address);
  if (scheme && host && is_app_navigation(scheme, host)) return true;
  // Later on the main loop, outside WebKit's navigation callback; the idle source owns the text.
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, open_refused_url_on_main, g_uri_to_string(address), g_free);
  return false;
}

void serve_app_scheme(WebKitURISchemeRequest* request, shell::SchemeResponder responder) {
  const char* path = webkit_uri_scheme_request_get_path(request);
#ifdef TOCKWHEEL_TEST_HOOKS
  // Test builds can make the page's own load fail, to show the start-failure dialog.
  if (g_getenv("TOCKWHEEL_TEST_FAIL_PAGE") && g_strcmp0(path, "/slatedeck.html") == 0) {
    responder.fail(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "test: page load failure");
    return;
  }
#endif
  SchemeResponse r = serve_app_path(path ? path : "/", embedded_asset, downloads_dir());
  responder.respond(r.status, r.headers, std::move(r.body));
}

}  // namespace tw
