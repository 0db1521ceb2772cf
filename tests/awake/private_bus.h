// A private message bus for one test, with dbusmock stand-ins for desktop services on it.
// Everything it starts it stops again when it goes away.
#pragma once

#include <gio/gio.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace tw::test {

// The desktop services the stand-ins play: their bus names and object paths.
inline constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
inline constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
inline constexpr const char* kSaver = "org.freedesktop.ScreenSaver";
inline constexpr const char* kSaverPath = "/org/freedesktop/ScreenSaver";

// One call that a dbusmock object recorded: the method name and its arguments as printed by
// g_variant_print (for example "[<uint32 4242>]").
struct RecordedCall {
  std::string method;
  std::string args;
};

class PrivateBus {
 public:
  PrivateBus();
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  // Empty when the bus could not be started; `error()` then says why.
  const std::string& address() const { return address_; }
  const std::string& error() const { return error_; }
  // A folder that lives as long as the bus.
  const std::string& dir() const { return dir_; }

  // Starts `python3 -m dbusmock` with the template file (in the test's mock folder) and its JSON
  // parameters, and waits until it owns `bus_name`. False (with error()) when it does not.
  bool start_mock(const std::string& template_file, const std::string& parameters_json,
                  const char* bus_name);

  // The calls recorded on the object; empty when it (or its service) does not exist (or does
  // not answer within a minute).
  std::vector<RecordedCall> calls(const char* bus_name, const char* object_path);
  std::vector<RecordedCall> calls(const char* bus_name, const char* object_path,
                                  const char* method);

  // A connection of the test's own (not the shared session-bus connection).
  GDBusConnection* observer() { return observer_; }

 private:
  bool name_has_owner(const char* bus_name);

  std::string dir_;
  std::string address_;
  std::string error_;
  GPid daemon_ = 0;
  std::vector<GPid> mocks_;
  GDBusConnection* observer_ = nullptr;
};

// Waits until `done` holds, checking every 20 ms for at most `timeout_ms`. The default is
// generous: a busy machine is slow to start and answer Python stand-ins, and the wait ends as
// soon as `done` holds.
template <class Pred>
bool wait_until(Pred done, int timeout_ms = 60000) {
  const gint64 end = g_get_monotonic_time() + gint64{timeout_ms} * 1000;
  while (!done()) {
    if (g_get_monotonic_time() > end) return false;
    g_usleep(20 * 1000);
  }
  return true;
}

}  // namespace tw::test
