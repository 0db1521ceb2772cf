// The host's one way to call a D-Bus method: synchronous, with a bounded wait.
#pragma once

#include <gio/gio.h>

#include <memory>

#include "common/result.h"

namespace tw {

// No D-Bus call of the host waits longer than this for its reply.
inline constexpr int kDbusCallTimeoutMs = 3000;

struct VariantUnref {
  void operator()(GVariant* value) const noexcept { g_variant_unref(value); }
};
// A reply tuple owned by the caller.
using OwnedVariant = std::unique_ptr<GVariant, VariantUnref>;

// Calls `method_name` and waits at most kDbusCallTimeoutMs for the reply tuple (any reply type,
// no call flags, not cancellable). `bus_name` may be null (a connection without a message bus);
// `parameters` may be null (no arguments). A floating `parameters` is consumed; a sunk one stays
// the caller's, who releases it after the call. Names or paths that D-Bus would reject, and a
// null connection, come back as errors instead of reaching GDBus.
Result<OwnedVariant> dbus_call_sync(GDBusConnection* connection, const char* bus_name,
                                    const char* object_path, const char* interface_name,
                                    const char* method_name, GVariant* parameters);

}  // namespace tw
