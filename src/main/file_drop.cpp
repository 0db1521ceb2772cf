// The host's side of a pack file dropped from another program: it takes the drag away from
// the web view, shows the page's drop overlay while the drag carries a pack, and on the drop
// reads the one pack file on a worker and hands its text to the page.
#include "main/file_drop.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "main/page_call.h"
#include "main/test_hooks.h"
#include "main/ui_state.h"

namespace tw {
namespace {

GdkAtom uri_list() { return gdk_atom_intern_static_string("text/uri-list"); }

// A drag the host takes: one from another program that offers file addresses. A drag the
// page started (a list entry moved) comes from the view itself and stays the web view's, as
// do drags that carry no addresses (text, which the page refuses on its own).
bool outside_file_drag(GdkDragContext* context) {
  if (gtk_drag_get_source_widget(context)) return false;
  for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next)
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list()) return true;
  return false;
}

// Copy, and only copy: a source asked to move would delete the user's file after the drop.
GdkDragAction copy_if_offered(GdkDragContext* context) {
  return (gdk_drag_context_get_actions(context) & GDK_ACTION_COPY) ? GDK_ACTION_COPY : GdkDragAction(0);
}

// The record of the drag over the view; a new drag starts a new one.
OutsideDrag& drag_record(GdkDragContext* context) {
  OutsideDrag& drag = ui_state().outside_drag;
  if (drag.context.get() != context) drag = OutsideDrag{ObjectRef<GdkDragContext>::ref(context)};
  return drag;
}

void show_overlay(bool on) {
  OutsideDrag& drag = ui_state().outside_drag;
  if (drag.overlay == on) return;
  drag.overlay = on;
  call_page("window.tockWheelPackDrag", {on ? "over" : "left"});
}

// The page hears of a drop once it can: at once while it is ready, else when it is again.
// The drop's number goes with it, for the page's word that it has dealt with it.
void tell_page(const DropOnItsWay& way) {
  const std::string n = std::to_string(way.n);
  if (way.drop.text.ok()) call_page("window.tockWheelDroppedPack", {way.drop.name, way.drop.text.value(), n});
  else call_page("window.tockWheelDroppedPackFailed", {way.drop.text.error(), n});
}

void hand_over(DroppedPack drop) {
  UiState& ui = ui_state();
  if (const DropOnItsWay* now = ui.dropped_pack.arrive(std::move(drop), ui.page_ready)) tell_page(*now);
}

// A read pack file on its way from the worker to the page.
struct PackRead {
  std::string path;
  std::string name;
  std::optional<Result<std::string>> text;
};

gboolean hand_to_page(gpointer data) {
  auto* read = static_cast<PackRead*>(data);
  hand_over(DroppedPack{read->name, std::move(*read->text)});
  return G_SOURCE_REMOVE;
}

void free_pack_read(gpointer data) { delete static_cast<PackRead*>(data); }

// On a worker: a file on a slow or stalled mount must not stop the clock.
void read_for_page(const std::string& path) {
  auto* read = new PackRead{path, dropped_file_name(path), std::nullopt};
  try {
    std::thread([read] {
      read->text = read_dropped_pack(read->path);
      g_main_context_invoke_full(g_main_context_default(), G_PRIORITY_DEFAULT_IDLE, hand_to_page, read,
                                 free_pack_read);
    }).detach();
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "Tockwheel could not start a worker: %s\n", e.what());
    std::exit(1);
  }
}

gboolean on_drag_motion(GtkWidget* view, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (!outside_file_drag(context)) return FALSE;
  OutsideDrag& drag = drag_record(context);
  drag.inside = true;
  if (drag.known) {
    gdk_drag_status(context, drag.carries_pack ? copy_if_offered(context) : GdkDragAction(0), time);
    show_overlay(drag.carries_pack && copy_if_offered(context));
  } else if (!drag.asked) {
    // Whether it carries a pack shows only in its addresses: the answer comes to
    // on_drag_data_received, which gives the drag its status.
    drag.asked = true;
    gtk_drag_get_data(view, context, uri_list(), time);
  }
  return TRUE;
}

void on_drag_leave(GtkWidget* view, GdkDragContext* context, guint, gpointer) {
  if (!outside_file_drag(context)) return;
  g_signal_stop_emission_by_name(view, "drag-leave");
  // GTK also leaves just before a drop: the record stays for it.
  if (ui_state().outside_drag.context.get() != context) return;
  ui_state().outside_drag.inside = false;
  show_overlay(false);
}

gboolean on_drag_drop(GtkWidget* view, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (!outside_file_drag(context)) return FALSE;
  drag_record(context).dropped = true;
  show_overlay(false);
  gtk_drag_get_data(view, context, uri_list(), time);
  return TRUE;
}

void on_drag_data_received(GtkWidget* view, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                           guint time, gpointer) {
  if (!outside_file_drag(context)) return;
  // Only the host asks for the addresses of such a drag.
  g_signal_stop_emission_by_name(view, "drag-data-received");
  if (ui_state().outside_drag.context.get() != context) return;

  std::vector<std::string> uris;
  g_auto(GStrv) list = gtk_selection_data_get_uris(data);
  for (gchar** u = list; u && *u; ++u) uris.emplace_back(*u);
  const std::vector<std::string> paths = local_dropped_paths(uris);

  OutsideDrag& drag = ui_state().outside_drag;
  if (!drag.dropped) {
    drag.known = true;
    drag.carries_pack = false;
    for (const std::string& path : paths) drag.carries_pack = drag.carries_pack || is_pack_path(path);
    const bool take = drag.carries_pack && copy_if_offered(context);
    gdk_drag_status(context, take ? GDK_ACTION_COPY : GdkDragAction(0), time);
    test_report(take ? "file-drag pack" : "file-drag none");
    show_overlay(take && drag.inside);
    return;
  }

  // The drop: its addresses are the last thing the drag brings.
  ui_state().outside_drag = OutsideDrag{};
  const DropChoice choice = choose_dropped_pack(paths);
  gtk_drag_finish(context, std::holds_alternative<OnePack>(choice), FALSE, time);
  if (auto* one = std::get_if<OnePack>(&choice)) read_for_page(one->path);
  else if (std::holds_alternative<TooManyPacks>(choice)) hand_over(DroppedPack{"", fail(kChooseOnePack)});
}

}  // namespace

void connect_file_drop(WebKitWebView* view) {
  // Before the web view's own handlers: a handler that takes the drag ends its signal there.
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), nullptr);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_drag_leave), nullptr);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), nullptr);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data_received), nullptr);
}

void deliver_waiting_drop() {
  if (const DropOnItsWay* again = ui_state().dropped_pack.again()) tell_page(*again);
}

void drop_received(uint32_t n) { ui_state().dropped_pack.received(n); }

}  // namespace tw
