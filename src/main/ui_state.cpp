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
  g_state->webview.reset();
  g_state->window.reset();
  g_state->pending_link.reset();
  g_state->pending_theme.reset();
  delete g_state;
  g_state = nullptr;
  g_destroyed = true;
}

ObjectRef<GtkWindow> main_window() { return ui_state().window; }

ObjectRef<WebKitWebView> main_webview() { return ui_state().webview; }

}  // namespace tw
