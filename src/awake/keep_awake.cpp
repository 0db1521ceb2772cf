#include "awake/keep_awake.h"

#include <gio/gio.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "awake/dbus_call.h"

namespace tw {

namespace {

constexpr const char* kPortalBusName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kPortalInhibitInterface = "org.freedesktop.portal.Inhibit";
constexpr const char* kPortalRequestInterface = "org.freedesktop.portal.Request";
constexpr guint32 kPortalInhibitIdle = 8;
constexpr const char* kPortalReasonKey = "reason";

constexpr const char* kScreenSaverBusName = "org.freedesktop.ScreenSaver";
constexpr const char* kScreenSaverPath = "/org/freedesktop/ScreenSaver";
constexpr const char* kScreenSaverInterface = "org.freedesktop.ScreenSaver";

constexpr const char* kAppName = "Tockwheel";
constexpr const char* kReason = "Showing the time";

// What the worker holds with the desktop: nothing, a portal request handle, or a ScreenSaver
// cookie.
struct PortalRequest {
  std::string path;
};
struct ScreenSaverCookie {
  guint32 cookie;
};
using Inhibition = std::variant<std::monostate, PortalRequest, ScreenSaverCookie>;

// The first value of a reply tuple, or null when the reply has none.
OwnedVariant first_value(const Result<OwnedVariant>& reply) {
  if (!reply.ok() || !g_variant_is_container(reply.value().get()) ||
      g_variant_n_children(reply.value().get()) == 0) {
    return nullptr;
  }
  return OwnedVariant(g_variant_get_child_value(reply.value().get(), 0));
}

Inhibition inhibit(GDBusConnection* bus) {
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", kPortalReasonKey, g_variant_new_string(kReason));
  const Result<OwnedVariant> portal =
      dbus_call_sync(bus, kPortalBusName, kPortalPath, kPortalInhibitInterface, "Inhibit",
                     g_variant_new("(sua{sv})", "", kPortalInhibitIdle, &options));
  if (OwnedVariant handle = first_value(portal)) {
    // The handle is where Close goes later, so a text that cannot be an object path is no handle.
    const bool text = g_variant_is_of_type(handle.get(), G_VARIANT_TYPE_STRING) ||
                      g_variant_is_of_type(handle.get(), G_VARIANT_TYPE_OBJECT_PATH);
    if (text) {
      const char* path = g_variant_get_string(handle.get(), nullptr);
      if (g_variant_is_object_path(path)) return PortalRequest{path};
    }
  }

  const Result<OwnedVariant> saver =
      dbus_call_sync(bus, kScreenSaverBusName, kScreenSaverPath, kScreenSaverInterface, "Inhibit",
                     g_variant_new("(ss)", kAppName, kReason));
  if (OwnedVariant cookie = first_value(saver)) {
    if (g_variant_is_of_type(cookie.get(), G_VARIANT_TYPE_UINT32)) {
      return ScreenSaverCookie{g_variant_get_uint32(cookie.get())};
    }
  }
  return std::monostate{};
}

// Drops whatever is held. The reply is of no interest: the inhibition is forgotten either way.
void release(GDBusConnection* bus, Inhibition& held) {
  if (bus != nullptr) {
    if (const auto* request = std::get_if<PortalRequest>(&held)) {
      (void)dbus_call_sync(bus, kPortalBusName, request->path.c_str(), kPortalRequestInterface,
                           "Close", nullptr);
    } else if (const auto* saver = std::get_if<ScreenSaverCookie>(&held)) {
      (void)dbus_call_sync(bus, kScreenSaverBusName, kScreenSaverPath, kScreenSaverInterface,
                           "UnInhibit", g_variant_new("(u)", saver->cookie));
    }
  }
  held = std::monostate{};
}

}  // namespace

AwakeSenderLock lock_awake() { return AwakeSenderLock(AWAKE_SENDER); }

void set_awake(AwakeCommand command) {
  AwakeSenderLock held = lock_awake();
  if (held->has_value()) (void)(*held)->send(command);
}

void run_keep_awake(AwakeReceiver receiver) {
  // Without a session bus every command is still taken (and ignored), and Stop still ends us.
  g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  Inhibition held;
  while (const std::optional<AwakeCommand> command = receiver.recv()) {
    switch (*command) {
      case AwakeCommand::Release:
        release(bus, held);
        break;
      case AwakeCommand::Stop:
        release(bus, held);
        return;
      case AwakeCommand::KeepAwake:
        // Repeated requests never stack inhibitions.
        if (bus != nullptr && std::holds_alternative<std::monostate>(held)) held = inhibit(bus);
        break;
    }
  }
  // The channel closed without Stop: what is still held is left to the desktop, which drops it
  // when this process leaves the bus.
}

gpointer awake_thread_entry(gpointer receiver) {
  std::unique_ptr<AwakeReceiver> owned(static_cast<AwakeReceiver*>(receiver));
  run_keep_awake(std::move(*owned));
  return nullptr;
}

Result<std::monostate> start_keep_awake() {
  AwakeChannel channel = make_awake_channel();
  {
    AwakeSenderLock held = lock_awake();
    *held = std::move(channel.sender);
  }
  auto receiver = std::make_unique<AwakeReceiver>(std::move(channel.receiver));
  g_autoptr(GError) error = nullptr;
  // Never joined: our reference to the thread goes at the end of this scope.
  g_autoptr(GThread) thread = g_thread_try_new("keep-awake", awake_thread_entry, receiver.get(), &error);
  if (thread == nullptr) {
    return fail(std::string("The keep-awake thread could not be started: ") +
                (error != nullptr ? error->message : "unknown error"));
  }
  (void)receiver.release();  // the thread owns it now
  return std::monostate{};
}

}  // namespace tw
