// Closing is always the host's own: save, release, hide, let the page flush, exit.
#include "main/closing.h"

#include <unistd.h>

#include "awake/keep_awake.h"
#include "main/page_channel.h"
#include "main/setup.h"
#include "main/test_hooks.h"
#include "main/ui_state.h"

namespace tw {
namespace {

constexpr const char* kFlushScript = "window.tockWheelFlushStats && window.tockWheelFlushStats()";
constexpr guint kFlushWaitMs = 1000;
constexpr useconds_t kStopWaitUs = 150 * 1000;

gboolean exit_after_flush(gpointer) {
  if (!shell::on_main_thread()) return G_SOURCE_REMOVE;
  the_app().exit(0);
  return G_SOURCE_REMOVE;
}

}  // namespace

void on_close_requested(shell::App& app, shell::WindowEventApi& api) {
  api.prevent_close();
  test_report("close");
  {
    UiState& ui = ui_state();
    if (ui.closing) return;
    ui.closing = true;
  }
  save_window_state();
  set_awake(AwakeCommand::Release);

  ObjectRef<GtkWindow> window = main_window();
  ObjectRef<WebKitWebView> view = main_webview();
  bool ready = ui_state().page_ready;
  if (window) gtk_widget_hide(GTK_WIDGET(window.get()));
  if (view && ready) {
    test_report("flush");
    webkit_web_view_evaluate_javascript(view.get(), kFlushScript, -1, nullptr, nullptr, nullptr, on_script_finished,
                                        nullptr);
    g_timeout_add_full(G_PRIORITY_DEFAULT, kFlushWaitMs, exit_after_flush, nullptr, nullptr);
  } else {
    app.exit(0);
  }
}

void on_run_event(shell::App&, shell::RunEvent event) {
  if (event != shell::RunEvent::Exit) return;
  set_awake(AwakeCommand::Release);
  AwakeSenderLock lock = lock_awake();
  std::optional<AwakeSender> sender = lock.take();
  if (sender) {
    sender->send(AwakeCommand::Stop);
    usleep(kStopWaitUs);
    sender.reset();  // closes the channel
  }
  test_report("exit");
}

}  // namespace tw
