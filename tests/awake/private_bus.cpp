#include "tests/awake/private_bus.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glib/gstdio.h>

namespace tw::test {

namespace {

// How long the test's own calls to the bus and the stand-ins may take: a busy Python stand-in
// answers late, and a call that gives up early would read as "no such name" or "no calls".
constexpr int kCallTimeoutMs = 60000;

// A session bus that activates nothing: a missing service must stay missing, whatever desktop
// services happen to be installed on the machine.
constexpr const char* kConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=@DIR@/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// Sends SIGTERM and blocks until the child exits. Children are spawned with
// G_SPAWN_DO_NOT_REAP_CHILD, so this waitpid is what reaps them. A pid of 0 (never started, or
// cleared after a failed spawn) is skipped.
void stop_process(GPid pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  g_spawn_close_pid(pid);
}

// Removes the entries directly inside dir, then dir itself. An empty dir (the constructor failed
// before making one) does nothing.
void remove_tree(const std::string& dir) {
  if (dir.empty()) return;
  g_autoptr(GDir) listing = g_dir_open(dir.c_str(), 0, nullptr);
  if (listing) {
    while (const char* name = g_dir_read_name(listing)) {
      g_autofree char* path = g_build_filename(dir.c_str(), name, nullptr);
      g_unlink(path);
    }
  }
  g_rmdir(dir.c_str());
}

}  // namespace

PrivateBus::PrivateBus() {
  g_autoptr(GError) error = nullptr;
  // Each bus gets its own folder, so the socket and config of one test cannot collide with
  // another's.
  g_autofree char* dir = g_dir_make_tmp("tw-awake-XXXXXX", &error);
  if (!dir) {
    error_ = error->message;
    return;
  }
  dir_ = dir;

  std::string config = kConfig;
  // Replaces the five-character @DIR@ marker with the folder path, so the daemon listens on a
  // socket inside that folder.
  config.replace(config.find("@DIR@"), 5, dir_);
  g_autofree char* config_path = g_build_filename(dir, "bus.conf", nullptr);
  if (!g_file_set_contents(config_path, config.c_str(), -1, &error)) {
    error_ = error->message;
    return;
  }

  g_autofree char* config_arg = g_strconcat("--config-file=", config_path, nullptr);
  // --print-address=1 writes the address to stdout, which is captured through out. --nofork keeps
  // the daemon as the spawned child, so daemon_ is the pid to stop.
  const char* argv[] = {TW_DBUS_DAEMON, config_arg, "--nofork", "--nopidfile", "--print-address=1",
                        nullptr};
  int out = -1;
  if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr,
                                static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDERR_TO_DEV_NULL),
                                nullptr, nullptr, &daemon_, nullptr,
                                &out, nullptr, &error)) {
    error_ = error->message;
    daemon_ = 0;
    return;
  }
  // The daemon prints its address once it listens.
  std::string line;
  char c = 0;
  while (read(out, &c, 1) == 1 && c != '\n') line += c;
  close(out);
  if (line.empty()) {
    error_ = "dbus-daemon printed no address";
    return;
  }

  observer_ = g_dbus_connection_new_for_address_sync(
      line.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (!observer_) {
    error_ = error->message;
    return;
  }
  // Set last, so a non-empty address_ means the daemon and the observer are both up.
  address_ = line;
}

PrivateBus::~PrivateBus() {
  for (GPid pid : mocks_) stop_process(pid);
  if (observer_) {
    g_dbus_connection_close_sync(observer_, nullptr, nullptr);
    g_object_unref(observer_);
  }
  stop_process(daemon_);
  remove_tree(dir_);
}

bool PrivateBus::name_has_owner(const char* bus_name) {
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      observer_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "NameHasOwner", g_variant_new("(s)", bus_name), G_VARIANT_TYPE("(b)"),
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr);
  gboolean owned = FALSE;
  // A failed or timed-out call leaves owned FALSE, so it reads as "not yet owned" and start_mock
  // keeps polling.
  if (reply) g_variant_get(reply, "(b)", &owned);
  return owned;
}

// Starting Python and dbusmock can take many seconds on a busy machine; the wait ends as soon
// as the name is owned.
constexpr int kMockStartMs = 60000;

bool PrivateBus::start_mock(const std::string& template_file, const std::string& parameters_json,
                            const char* bus_name) {
  if (address_.empty()) return false;
  g_autofree char* template_path =
      g_build_filename(TW_AWAKE_MOCKS_DIR, template_file.c_str(), nullptr);
  const char* argv[] = {"/usr/bin/python3", "-m",           "dbusmock",
                        "--session",        "-t",           template_path,
                        "-p",               parameters_json.c_str(), nullptr};
  g_auto(GStrv) env = g_environ_setenv(g_get_environ(), "DBUS_SESSION_BUS_ADDRESS",
                                       address_.c_str(), TRUE);
  GPid pid = 0;
  g_autoptr(GError) error = nullptr;
  if (!g_spawn_async(nullptr, const_cast<char**>(argv), env,
                     static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD |
                                              G_SPAWN_STDOUT_TO_DEV_NULL),
                     nullptr, nullptr, &pid, &error)) {
    error_ = error->message;
    return false;
  }
  mocks_.push_back(pid);
  bool exited = false;
  const bool up = wait_until([&] {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      exited = true;
      return true;
    }
    return name_has_owner(bus_name);
  }, kMockStartMs);
  if (exited) {
    // The exited child has already been reaped by waitpid, so it is taken out of mocks_; otherwise
    // the destructor would signal and wait on a pid that is gone.
    mocks_.pop_back();
    g_spawn_close_pid(pid);
    error_ = "the mock for " + std::string(bus_name) + " exited at start";
    return false;
  }
  if (!up) error_ = "the mock for " + std::string(bus_name) + " never owned its name";
  return up;
}

std::vector<RecordedCall> PrivateBus::calls(const char* bus_name, const char* object_path) {
  std::vector<RecordedCall> found;
  if (!observer_) return found;
  // GetCalls returns every call the mock object logged as (timestamp, method, args). A missing
  // service or object gives a null reply, and so an empty list.
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      observer_, bus_name, object_path, "org.freedesktop.DBus.Mock", "GetCalls", nullptr,
      G_VARIANT_TYPE("(a(tsav))"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr);
  if (!reply) return found;
  g_autoptr(GVariant) list = g_variant_get_child_value(reply, 0);
  GVariantIter iter;
  g_variant_iter_init(&iter, list);
  guint64 stamp = 0;
  const char* method = nullptr;
  GVariant* args = nullptr;
  // g_variant_iter_loop frees args on each round, so the printed text is copied into the result
  // before the next round. The timestamp is dropped.
  while (g_variant_iter_loop(&iter, "(t&s@av)", &stamp, &method, &args)) {
    g_autofree char* printed = g_variant_print(args, TRUE);
    found.push_back(RecordedCall{method, printed});
  }
  return found;
}

std::vector<RecordedCall> PrivateBus::calls(const char* bus_name, const char* object_path,
                                            const char* method) {
  // Fetches the whole log and filters it here, keeping the recorded order.
  std::vector<RecordedCall> all = calls(bus_name, object_path);
  std::vector<RecordedCall> some;
  for (RecordedCall& call : all) {
    if (call.method == method) some.push_back(std::move(call));
  }
  return some;
}

}  // namespace tw::test
