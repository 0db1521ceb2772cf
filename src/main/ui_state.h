// The host's one record of state. It lives on the main thread only: every handler
// borrows it briefly and lets go before calling into GTK, WebKit or another handler.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <optional>
#include <string>

#include "common/object_ref.h"
#include "core/download_admission.h"
#include "main/file_drop.h"
#include "main/navigation.h"

namespace tw {

struct ButtonPress {
  double x_root = 0;
  double y_root = 0;
  uint32_t button = 1;
  uint32_t time = 0;
};

// A drag of files from another program over the web view, which the host takes (file_drop.h).
struct OutsideDrag {
  ObjectRef<GdkDragContext> context;
  bool inside = false;        // the pointer is over the view
  bool asked = false;         // its addresses were asked for while it moved
  bool known = false;         // ... and came
  bool carries_pack = false;  // ... and name a pack file
  bool dropped = false;       // it was dropped; the addresses asked for now are the drop's
  bool overlay = false;       // the page shows its drop overlay
};

struct UiState {
  std::optional<ButtonPress> last_press;
  std::optional<std::string> pending_theme;
  std::optional<std::string> pending_link;
  std::optional<MonotonicInstant> last_external_open;
  ObjectRef<WebKitWebView> webview;
  ObjectRef<GtkWindow> window;
  int32_t windowed_width = 0;
  int32_t windowed_height = 0;
  // The store downloads asked for and not yet answered.
  DownloadAdmission downloads;
  OutsideDrag outside_drag;
  DropHandOver dropped_pack;  // a drop's result, until the page has dealt with it
  uint32_t paint_generation = 0;
  // Escape presses in fullscreen handed to the page and not answered yet, the event time of
  // the latest one, and the timer that leaves fullscreen when no answer comes.
  uint32_t escape_asked = 0;
  std::optional<uint32_t> escape_press;
  guint escape_timer = 0;
  // The window mode the page was last told (true: full screen); none since its load began.
  std::optional<bool> page_told_fullscreen;
  bool page_ready = false;
  bool fullscreen = false;
  bool closing = false;
  bool cover = false;
  // The load in progress has failed (for example the boot page cancelled by the app page):
  // its "finished" event must not count as the app page having loaded.
  bool load_failed = false;
};

// The main thread's record, created with its initial values on first use.
UiState& ui_state();

// A reference of the caller's own to the main window, or none.
ObjectRef<GtkWindow> main_window();

// A reference of the caller's own to the web view, or none.
ObjectRef<WebKitWebView> main_webview();

}  // namespace tw
