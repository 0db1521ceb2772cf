#include "awake/dbus_call.h"

#include <string>

namespace tw {

Result<OwnedVariant> dbus_call_sync(GDBusConnection* connection, const char* bus_name,
                                    const char* object_path, const char* interface_name,
                                    const char* method_name, GVariant* parameters) {
  // Take our own reference first, so that a floating value is consumed on every path.
  g_autoptr(GVariant) args = parameters ? g_variant_ref_sink(parameters) : nullptr;

  // GDBus only warns and returns nothing for these; a name or path that came from a peer's reply
  // must not get that far.
  if (connection == nullptr) return fail("There is no D-Bus connection.");
  if (bus_name != nullptr && !g_dbus_is_name(bus_name)) return fail("Invalid D-Bus bus name.");
  if (object_path == nullptr || !g_variant_is_object_path(object_path))
    return fail("Invalid D-Bus object path.");
  if (interface_name == nullptr || !g_dbus_is_interface_name(interface_name))
    return fail("Invalid D-Bus interface name.");
  if (method_name == nullptr || !g_dbus_is_member_name(method_name))
    return fail("Invalid D-Bus method name.");
  if (args != nullptr && !g_variant_is_of_type(args, G_VARIANT_TYPE_TUPLE))
    return fail("D-Bus call parameters must be a tuple.");

  g_autoptr(GError) error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(connection, bus_name, object_path, interface_name,
                                                method_name, args, nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                kDbusCallTimeoutMs, nullptr, &error);
  if (reply == nullptr) {
    return fail(error != nullptr ? std::string(error->message) : std::string("D-Bus call failed."));
  }
  return OwnedVariant(reply);
}

}  // namespace tw
