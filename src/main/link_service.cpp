// One clock per desktop session: a second start hands its arguments to the first.
#include "main/link_service.h"

#include <glib.h>

#include <cstdlib>

#include "awake/dbus_call.h"
#include "core/deep_link.h"
#include "main/page_call.h"
#include "main/test_hooks.h"
#include "main/ui_state.h"

namespace tw {
namespace {

constexpr const char* kLinkBusName = "app.tockwheel.clock.Link";
constexpr const char* kLinkObjectPath = "/app/tockwheel/clock/Link";

// RequestName flag from the D-Bus standard: refuse a place in the owner queue, so the call either
// takes the name at once or reports that another connection holds it.
constexpr guint32 kDoNotQueue = 4;
// RequestName reply meaning the name already has an owner and this connection was not queued for
// it.
constexpr guint32 kExistsReply = 3;
// Together with kOpenRetryMs, a second start keeps trying Open for about 25 × 200 ms = 5 seconds
// before it gives up and runs on its own.
constexpr int kOpenAttempts = 25;
constexpr int kOpenRetryMs = 200;

constexpr const char* kIntrospection =
    "<node>"
    "  <interface name='app.tockwheel.clock.Link'>"
    "    <method name='Open'>"
    "      <arg type='as' name='arguments' direction='in'/>"
    "    </method>"
    "  </interface>"
    "</node>";

// Packs the arguments as a single "(as)" tuple. The floating reference is sunk, so the caller owns
// one full reference and must unref it, which the g_autoptr in claim_single_instance does on each
// attempt.
GVariant* string_array_tuple(const std::vector<std::string>& args) {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("as"));
  for (const auto& a : args) g_variant_builder_add(&b, "s", a.c_str());
  return g_variant_ref_sink(g_variant_new("(as)", &b));
}

// Destroy notify for g_main_context_invoke_full: frees the argument list once handle_open_on_main
// has run.
void free_open_args(gpointer data) { delete static_cast<std::vector<std::string>*>(data); }

// Runs once on the main thread per Open call. It hands over at most one link and one theme, then
// raises and deiconifies the window if there is one. The list is freed by free_open_args, not
// here.
gboolean handle_open_on_main(gpointer data) {
  auto* args = static_cast<std::vector<std::string>*>(data);
  // However many links came, the page hears of the last one of each kind only, token first
  // as for links that waited for the page to load.
  LastLinks links = last_links(*args);
  if (links.link) deliver_link(DeepLink{DeepLink::Kind::Link, std::move(*links.link)});
  if (links.theme) deliver_link(DeepLink{DeepLink::Kind::Theme, std::move(*links.theme)});
  if (ObjectRef<GtkWindow> window = main_window()) {
    gtk_window_deiconify(window.get());
    gtk_window_present(window.get());
  }
  test_report("raised");
  return G_SOURCE_REMOVE;
}

void link_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
  // Open is accepted only with a container whose every item is a string. A single non-string item
  // drops the whole call.
  if (g_strcmp0(method, "Open") == 0 && parameters && g_variant_n_children(parameters) >= 1) {
    g_autoptr(GVariant) list = g_variant_get_child_value(parameters, 0);
    if (g_variant_is_container(list)) {
      auto* args = new std::vector<std::string>();
      bool all_strings = true;
      gsize n = g_variant_n_children(list);
      for (gsize i = 0; i < n && all_strings; ++i) {
        g_autoptr(GVariant) item = g_variant_get_child_value(list, i);
        if (g_variant_is_of_type(item, G_VARIANT_TYPE_STRING)) args->emplace_back(g_variant_get_string(item, nullptr));
        else all_strings = false;
      }
      if (all_strings) {
        // Runs at once: this handler already owns the default context.
        g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT_IDLE, handle_open_on_main, args, free_open_args);
      } else {
        delete args;
      }
    }
  }
  // Every call gets an empty success reply, even one that was ignored, so the starting instance
  // treats its hand-off as done and exits.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

// The interface declares no properties: reads get an empty tuple and writes are refused.
GVariant* link_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**,
                            gpointer) {
  return g_variant_new_tuple(nullptr, 0);
}

gboolean link_set_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                           GError**, gpointer) {
  return FALSE;
}

const GDBusInterfaceVTable kLinkVTable = {link_method_call, link_get_property, link_set_property, {}};

}  // namespace

ObjectRef<GDBusConnection> claim_single_instance(const std::vector<std::string>& args) {
  auto bus = ObjectRef<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus) return {};

  auto reply = dbus_call_sync(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                              "RequestName", g_variant_new("(su)", kLinkBusName, kDoNotQueue));
  // If RequestName itself fails, or any reply other than "exists" comes back, this process keeps
  // the bus as the single instance.
  if (!reply) return bus;
  GVariant* tuple = reply->get();
  bool taken = false;
  if (g_variant_n_children(tuple) >= 1) {
    g_autoptr(GVariant) first = g_variant_get_child_value(tuple, 0);
    taken = g_variant_is_of_type(first, G_VARIANT_TYPE_UINT32) && g_variant_get_uint32(first) == kExistsReply;
  }
  if (!taken) return bus;

  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    g_autoptr(GVariant) params = string_array_tuple(args);
    auto open = dbus_call_sync(bus.get(), kLinkBusName, kLinkObjectPath, kLinkBusName, "Open", params);
    if (open) {
      // Pushes out anything still queued on the connection, since std::exit does not wait for it.
      g_dbus_connection_flush_sync(bus.get(), nullptr, nullptr);
      std::exit(0);
    }
    g_usleep(kOpenRetryMs * 1000);
  }
  // The owner never answered: run as a further instance, without the link service.
  return {};
}

void export_link_service(GDBusConnection* bus) {
  g_autoptr(GDBusNodeInfo) node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  // If the introspection XML does not parse or lacks the interface, nothing is registered and
  // later starts get no answer.
  if (!node) return;
  GDBusInterfaceInfo* iface = g_dbus_node_info_lookup_interface(node, kLinkBusName);
  if (!iface) return;
  g_dbus_connection_register_object(bus, kLinkObjectPath, iface, &kLinkVTable, nullptr, nullptr, nullptr);
}

}  // namespace tw
