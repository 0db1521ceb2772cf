// The web view: settings, the page channel, and the handlers that track the page.
#include "main/webview.h"

#include <string>

#include "awake/keep_awake.h"
#include "common/object_ref.h"
#include "main/dialog.h"
#include "main/file_drop.h"
#include "main/fullscreen.h"
#include "main/navigation.h"
#include "main/page_call.h"
#include "main/page_channel.h"
#include "main/test_hooks.h"
#include "main/ui_state.h"
#include "main/zoom.h"

namespace tw {
namespace {

constexpr const char* kAppPageUrl = "slatedeck://app/slatedeck.html";

// Connects a handler whose data is the view, holding a reference to it for as long as the
// handler stays connected.
template <class Handler>
void connect_with_view(gpointer instance, const char* signal, Handler handler, WebKitWebView* view) {
  g_signal_connect_data(instance, signal, G_CALLBACK(handler), g_object_ref(view),
                        unref_object_closure_data, GConnectFlags(0));
}

void on_view_map(GtkWidget*, gpointer view) { schedule_dpi_zoom(WEBKIT_WEB_VIEW(view)); }

void on_load_committed(WebKitWebView*, WebKitLoadEvent event, gpointer view) {
  if (event == WEBKIT_LOAD_COMMITTED) schedule_dpi_zoom(WEBKIT_WEB_VIEW(view));
}

void on_scale_changed(GObject*, GParamSpec*, gpointer view) { schedule_dpi_zoom(WEBKIT_WEB_VIEW(view)); }

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
  return TRUE;
}

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  const char* uri = webkit_web_view_get_uri(view);
  if (uri && is_app_origin(uri) && WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request))
    webkit_permission_request_allow(request);
  else
    webkit_permission_request_deny(request);
  return TRUE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
  if (request) {
    const char* uri = webkit_uri_request_get_uri(request);
    open_external_link(uri ? std::optional<std::string_view>(uri) : std::nullopt);
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_STARTED) {
    ui_state().page_ready = false;
    ui_state().page_told_fullscreen = std::nullopt;
    ui_state().load_failed = false;
    set_awake(AwakeCommand::Release);
    return;
  }
  if (event != WEBKIT_LOAD_FINISHED) return;
  // WebKit also finishes a failed or cancelled load, and by then the view may already show
  // the address of the load that replaced it.
  if (std::exchange(ui_state().load_failed, false)) return;
  const char* uri = webkit_web_view_get_uri(view);
  if (!uri || !is_app_origin(uri) || g_str_has_suffix(uri, "/__boot")) return;
  std::optional<std::string> link, theme;
  {
    UiState& ui = ui_state();
    ui.page_ready = true;
    link = std::exchange(ui.pending_link, std::nullopt);
    theme = std::exchange(ui.pending_theme, std::nullopt);
  }
  test_report("ready");
  tell_page_window_mode();
  if (link) deliver_link(DeepLink{DeepLink::Kind::Link, std::move(*link)});
  if (theme) deliver_link(DeepLink{DeepLink::Kind::Theme, std::move(*theme)});
  deliver_waiting_drop();
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError* error, gpointer) {
  ui_state().load_failed = true;
  test_report(std::string("load-failed ") + (failing_uri ? failing_uri : ""));
  if (error && error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED) return FALSE;
  if (error && error->domain == WEBKIT_POLICY_ERROR &&
      error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)
    return FALSE;
  if (!failing_uri || !is_app_origin(failing_uri)) return FALSE;
  show_start_failure_and_exit();
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
  test_report("web-process-ended " + std::to_string(static_cast<int>(reason)));
  ui_state().page_ready = false;
  ui_state().page_told_fullscreen = std::nullopt;
  set_awake(AwakeCommand::Release);
  webkit_web_view_load_uri(view, kAppPageUrl);
}

gboolean on_view_button_press(GtkWidget*, GdkEventButton* event, gpointer) {
  if (event->button == 1) ui_state().last_press = ButtonPress{event->x_root, event->y_root, 1, event->time};
  return FALSE;
}

}  // namespace

void setup_webview(WebKitWebView* view) {
  ui_state().webview = ObjectRef<WebKitWebView>::ref(view);

  GdkRGBA bg{9 / 255.0, 10 / 255.0, 11 / 255.0, 1};
  webkit_web_view_set_background_color(view, &bg);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_enable_fullscreen(settings, FALSE);
  // The page's web services (the forecast service's terms ask it outright) want to know
  // which program asks: the browser's user agent followed by "Tockwheel/<version>".
  webkit_settings_set_user_agent_with_application_details(settings, "Tockwheel", TOCKWHEEL_VERSION);

  schedule_dpi_zoom(view);

  connect_with_view(view, "map", on_view_map, view);
  connect_with_view(view, "load-changed", on_load_committed, view);
  if (GtkSettings* gs = gtk_settings_get_default()) connect_with_view(gs, "notify::gtk-xft-dpi", on_scale_changed, view);
  if (GdkScreen* screen = gdk_screen_get_default())
    connect_with_view(screen, "notify::resolution", on_scale_changed, view);

  WebKitWebContext* context = webkit_web_view_get_context(view);
  webkit_web_context_set_spell_checking_enabled(context, FALSE);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "slatedeck");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "slatedeck");
  test_network(context);
#ifdef TOCKWHEEL_TEST_HOOKS
  // Test builds trust the certificate of the tests' loopback services (a PEM file).
  if (const char* pem = g_getenv("TOCKWHEEL_TEST_PAGE_CERT")) {
    g_autoptr(GTlsCertificate) cert = g_tls_certificate_new_from_file(pem, nullptr);
    if (cert) webkit_web_context_allow_tls_certificate_for_host(context, cert, "127.0.0.1");
  }
#endif

  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);

  WebKitUserContentManager* ucm = webkit_web_view_get_user_content_manager(view);
  webkit_user_content_manager_register_script_message_handler(ucm, "flip");
  g_signal_connect(ucm, "script-message-received::flip", G_CALLBACK(handle_page_message), nullptr);
  test_page_reports(ucm);

  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_view_button_press), nullptr);
  connect_file_drop(view);

  webkit_web_view_load_uri(view, kAppPageUrl);
}

// ---- zoom ----

namespace {
gboolean apply_dpi_zoom(gpointer data) {
  auto* view = WEBKIT_WEB_VIEW(data);
  std::optional<double> resolution;
  std::optional<int> xft;
  if (GdkScreen* screen = gdk_screen_get_default()) resolution = gdk_screen_get_resolution(screen);
  if (GtkSettings* settings = gtk_settings_get_default()) {
    int value = 0;
    g_object_get(settings, "gtk-xft-dpi", &value, nullptr);
    xft = value;
  }
  double zoom = dpi_zoom_level(resolution, xft);
  webkit_web_view_set_zoom_level(view, zoom);
  test_report("zoom " + std::to_string(zoom));
  return G_SOURCE_REMOVE;
}
}  // namespace

void schedule_dpi_zoom(WebKitWebView* view) {
  // The timer holds a reference to the view until it has run or been removed.
  g_timeout_add_full(G_PRIORITY_DEFAULT, 250, apply_dpi_zoom, g_object_ref(view), unref_object_data);
}

}  // namespace tw
