// Fullscreen switches behind a cover of the page's colour until the page has repainted.
#include "main/fullscreen.h"

#include <gdk/gdkkeysyms.h>

#include <string>

#include "main/page_call.h"
#include "main/page_channel.h"
#include "main/setup.h"
#include "main/test_hooks.h"
#include "main/ui_state.h"
#include "shell/shell.h"

namespace tw {
namespace {

constexpr guint kCoverFallbackMs = 2500;
// How long Escape in fullscreen waits for the page to say whether it uses the key. The page
// answers as soon as the key reaches it, before it closes anything, so on a quiet machine the
// answer takes milliseconds; the wait leaves room for a machine so busy that the key itself
// takes seconds to reach the page. Only a page that hangs or is between loads runs into it.
constexpr unsigned kEscapeAnswerMs = 3000;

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

void stop_escape_wait(UiState& ui) {
  if (ui.escape_timer) g_source_remove(ui.escape_timer);
  ui.escape_timer = 0;
  ui.escape_asked = 0;
}

// No answer came: Escape leaves fullscreen as it would without a page.
gboolean escape_unanswered(gpointer) {
  if (!shell::on_main_thread()) return G_SOURCE_REMOVE;
  UiState& ui = ui_state();
  ui.escape_timer = 0;
  stop_escape_wait(ui);
  test_report("escape late");
  set_fullscreen(false);
  return G_SOURCE_REMOVE;
}

// Escape in fullscreen goes to the page first: it closes what is open there (a menu, a form,
// the dialog, the theme library, the search, the settings panel) or acknowledges an alert,
// and answers whether it used the key (escape_answered).
void ask_page_about_escape(uint32_t time) {
  UiState& ui = ui_state();
  ui.escape_asked += 1;
  ui.escape_press = time;
  if (ui.escape_timer) g_source_remove(ui.escape_timer);
  ui.escape_timer = g_timeout_add(kEscapeAnswerMs, escape_unanswered, nullptr);
  test_report("escape ask");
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

void tell_page_window_mode() {
  UiState& ui = ui_state();
  // Once per mode: the window manager also reports changes that leave the mode as it was.
  if (ui.page_told_fullscreen == ui.fullscreen) return;
  ui.page_told_fullscreen = ui.fullscreen;
  call_page("window.tockWheelWindowMode", {ui.fullscreen ? "full" : "window"});
}

void escape_answered(bool used) {
  UiState& ui = ui_state();
  if (ui.escape_asked == 0) return;
  ui.escape_asked -= 1;
  if (ui.escape_asked == 0) stop_escape_wait(ui);
  test_report(used ? "escape used" : "escape unused");
  if (!used) set_fullscreen(false);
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

// The window manager's word on the mode: the host's mirror follows it, and so does the page
// while the window is shown (a hidden window, as when closing, loses its fullscreen state
// with nothing to show for it; a page still loading is told once it has loaded).
gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer) {
  if (event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN)
    ui_state().fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  bool shown = !(event->new_window_state & GDK_WINDOW_STATE_WITHDRAWN);
  if ((event->changed_mask & (GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_WITHDRAWN)) && shown &&
      ui_state().page_ready)
    tell_page_window_mode();
  return FALSE;
}

gboolean on_window_key_press(GtkWidget*, GdkEventKey* event, gpointer) {
  if (event->keyval == GDK_KEY_F11 && !(event->state & GDK_SHIFT_MASK)) {
    set_fullscreen(!ui_state().fullscreen);
    return TRUE;
  }
  if (event->keyval == GDK_KEY_Escape && ui_state().fullscreen) {
    UiState& ui = ui_state();
    // A key the page did not use comes back from the web view as the same event: the page's
    // answer decides, not this second sighting.
    if (ui.escape_press == event->time) return FALSE;
    // Without a page to ask, Escape leaves fullscreen at once.
    if (!ui.page_ready || !ui.webview) {
      set_fullscreen(false);
      return TRUE;
    }
    ask_page_about_escape(event->time);
    return FALSE;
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
