#include "main/ui_state.h"

#include <cassert>

#include "shell/shell.h"

namespace tw {
namespace {
UiState* g_state = nullptr;
bool g_destroyed = false;
}  // namespace

UiState& ui_state() {
  assert(shell::on_main_thread() && !g_destroyed);
  if (!g_state) g_state = new UiState();
  return *g_state;
}

void destroy_ui_state() {
  if (!g_state) return;
  replace_ref(g_state->webview, static_cast<WebKitWebView*>(nullptr));
  replace_ref(g_state->window, static_cast<GtkWindow*>(nullptr));
  g_state->pending_link.reset();
  g_state->pending_theme.reset();
  delete g_state;
  g_state = nullptr;
  g_destroyed = true;
}

GtkWindow* main_window() {
  GtkWindow* w = ui_state().window;
  return w ? GTK_WINDOW(g_object_ref(w)) : nullptr;
}

WebKitWebView* main_webview() {
  WebKitWebView* v = ui_state().webview;
  return v ? WEBKIT_WEB_VIEW(g_object_ref(v)) : nullptr;
}

}  // namespace tw
