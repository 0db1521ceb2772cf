#include "main/ui_state.h"

#include <cassert>

#include "shell/shell.h"

namespace tw {
namespace {
UiState* g_state = nullptr;
}  // namespace

UiState& ui_state() {
  assert(shell::on_main_thread());
  if (!g_state) g_state = new UiState();
  return *g_state;
}

ObjectRef<GtkWindow> main_window() { return ui_state().window; }

ObjectRef<WebKitWebView> main_webview() { return ui_state().webview; }

}  // namespace tw
