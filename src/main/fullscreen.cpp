// Fullscreen switches behind a cover of the page's colour until the page has repainted.
#include "main/fullscreen.h"

#include <gdk/gdkkeysyms.h>

#include <string>

#include "main/page_channel.h"
#include "main/setup.h"
#include "main/test_hooks.h"
#include "main/ui_state.h"
#include "shell/shell.h"

namespace tw {
namespace {

constexpr guint kCoverFallbackMs = 2500;

bool window_iconified(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED);
}

std::string painted_script(uint32_t n) {
  return "(function(n){var w=innerWidth,h=innerHeight;function post(){requestAnimationFrame(function(){"
         "requestAnimationFrame(function(){requestAnimationFrame(function(){try{window.webkit.messageHandlers.flip."
         "postMessage(JSON.stringify({type:'painted',n:n}));}catch(e){}});});});}function r(){if(innerWidth===w&&"
         "innerHeight===h)return;removeEventListener('resize',r);post();}addEventListener('resize',r);})(" +
         std::to_string(n) + ")";
}

gboolean lift_cover_after_wait(gpointer data) {
  lift_cover(GPOINTER_TO_UINT(data));
  return G_SOURCE_REMOVE;
}

}  // namespace

void set_fullscreen(bool on) {
  UiState& ui = ui_state();
  GtkWindow* window = ui.window.get();
  if (!window) return;
  bool visible = gtk_widget_get_visible(GTK_WIDGET(window));
  if (on == ui.fullscreen && visible) return;

  bool cover = ui.page_ready && visible && !window_iconified(window) && ui.webview;
  if (cover) {
    ui.paint_generation += 1;  // unsigned: wraps from 4294967295 to 0
    ui.cover = true;
    uint32_t n = ui.paint_generation;
    WebKitWebView* view = ui.webview.get();
    gtk_widget_queue_draw(GTK_WIDGET(window));
    std::string script = painted_script(n);
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, on_script_finished, nullptr);
    g_timeout_add_full(G_PRIORITY_DEFAULT, kCoverFallbackMs, lift_cover_after_wait, GUINT_TO_POINTER(n), nullptr);
    test_report("cover " + std::to_string(n));
  }
  if (on) gtk_window_fullscreen(window);
  else gtk_window_unfullscreen(window);
  ui_state().fullscreen = on;
  save_window_state();
}

void lift_cover(uint32_t n) {
  UiState& ui = ui_state();
  if (n != ui.paint_generation || !ui.cover) return;
  ui.cover = false;
  if (ui.window) gtk_widget_queue_draw(GTK_WIDGET(ui.window.get()));
  test_report("uncover " + std::to_string(n));
}

namespace {

gboolean on_window_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer) {
  GdkWindow* gdk = gtk_widget_get_window(widget);
  GdkWindowState st = gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
  UiState& ui = ui_state();
  if ((st & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) || ui.fullscreen) return FALSE;
  ui.windowed_width = event->width;
  ui.windowed_height = event->height;
  return FALSE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer) {
  if (event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN)
    ui_state().fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  return FALSE;
}

gboolean on_window_key_press(GtkWidget*, GdkEventKey* event, gpointer) {
  if (event->keyval == GDK_KEY_F11 && !(event->state & GDK_SHIFT_MASK)) {
    set_fullscreen(!ui_state().fullscreen);
    return TRUE;
  }
  if (event->keyval == GDK_KEY_Escape && ui_state().fullscreen) {
    set_fullscreen(false);
    return TRUE;
  }
  return FALSE;
}

gboolean on_window_draw(GtkWidget*, cairo_t* cr, gpointer) {
  if (!shell::on_main_thread()) return FALSE;
  if (ui_state().cover) {
    cairo_set_source_rgb(cr, 9 / 255.0, 10 / 255.0, 11 / 255.0);
    cairo_paint(cr);
  }
  return FALSE;
}

}  // namespace

void connect_window_handlers(GtkWindow* window) {
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), nullptr);
  g_signal_connect(window, "configure-event", G_CALLBACK(on_window_configure), nullptr);
  g_signal_connect(window, "key-press-event", G_CALLBACK(on_window_key_press), nullptr);
  g_signal_connect_after(window, "draw", G_CALLBACK(on_window_draw), nullptr);
}

}  // namespace tw
