// Both ends of the host's side of the page channel.
#include "main/page_channel.h"

#include <climits>
#include <cmath>

#include "awake/keep_awake.h"
#include "main/file_drop.h"
#include "main/fullscreen.h"
#include "main/navigation.h"
#include "main/page_call.h"
#include "main/page_message.h"
#include "main/test_hooks.h"
#include "main/theme_download.h"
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
    request_theme_download(std::move(a->id));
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
  } else if (auto* a = std::get_if<EscapeAnswer>(&action)) {
    escape_answered(a->used);
  } else if (auto* a = std::get_if<PackReceived>(&action)) {
    test_report("pack-received " + std::to_string(a->n));
    drop_received(a->n);
  }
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
  // A call can carry a whole pack file; the report keeps its start.
  constexpr size_t kReportChars = 512;
  test_report("call " + (text.size() > kReportChars ? text.substr(0, kReportChars) + "..." : text));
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

}  // namespace tw
