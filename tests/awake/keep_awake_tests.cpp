#include "awake/keep_awake.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/awake/private_bus.h"

namespace tw {
namespace {

using test::kPortal;
using test::kPortalPath;
using test::kSaver;
using test::kSaverPath;
using test::PrivateBus;
using test::RecordedCall;
using test::wait_until;
using Cmd = AwakeCommand;

constexpr const char* kRequestPrefix = "/org/freedesktop/portal/desktop/request/1_1/t";

// What the desktop must receive, as the stand-ins record it.
constexpr const char* kPortalInhibitArgs =
    "[<''>, <uint32 8>, <{'reason': <'Showing the time'>}>]";
constexpr const char* kSaverInhibitArgs = "[<'Tockwheel'>, <'Showing the time'>]";

std::string request_path(int n) { return kRequestPrefix + std::to_string(n); }

// The exit path of the host: take the sending end out under the lock, send Stop, give the worker
// 150 ms, then drop the sending end, all while holding the lock.
void exit_keep_awake() {
  AwakeSenderLock held = lock_awake();
  if (std::optional<AwakeSender> sender = held.take()) {
    (void)sender->send(Cmd::Stop);
    g_usleep(150 * 1000);
  }
}

// Each test gets its own message bus as the session bus. The fixture holds the process's shared
// session connection while the test runs (with exit-on-close off, so that stopping the bus cannot
// end the test process) and checks at the end that the worker let go of it.
class KeepAwakeTest : public ::testing::Test {
 protected:
  ~KeepAwakeTest() override { g_weak_ref_clear(&session_ref_); }
  void SetUp() override { begin_bus(); }
  void TearDown() override { end_bus(); }

  void begin_bus() {
    bus_ = std::make_unique<PrivateBus>();
    ASSERT_FALSE(bus_->address().empty()) << bus_->error();
    g_setenv("DBUS_SESSION_BUS_ADDRESS", bus_->address().c_str(), TRUE);
    session_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(session_, nullptr);
    g_dbus_connection_set_exit_on_close(session_, FALSE);
    g_weak_ref_set(&session_ref_, session_);
  }

  void end_bus() {
    EXPECT_TRUE(session_released()) << "the worker kept its session-bus connection";
    bus_.reset();
    g_setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tockwheel-test-bus", TRUE);
  }

  // Drops the fixture's reference and waits until nobody holds the session connection any more,
  // which for the detached worker means that it has ended.
  bool session_released() {
    g_clear_object(&session_);
    return wait_until([&] {
      GObject* alive = static_cast<GObject*>(g_weak_ref_get(&session_ref_));
      if (alive == nullptr) return true;
      g_object_unref(alive);
      return false;
    });
  }

  void start_portal(const char* mode) {
    ASSERT_TRUE(bus_->start_mock("portal_mock.py", std::string("{\"mode\": \"") + mode + "\"}",
                                 kPortal))
        << bus_->error();
  }
  void start_saver(const char* mode, unsigned cookie) {
    ASSERT_TRUE(bus_->start_mock("screensaver_mock.py",
                                 std::string("{\"mode\": \"") + mode +
                                     "\", \"cookie\": " + std::to_string(cookie) + "}",
                                 kSaver))
        << bus_->error();
  }

  std::vector<RecordedCall> portal_inhibits() { return bus_->calls(kPortal, kPortalPath, "Inhibit"); }
  size_t closes(int request) {
    return bus_->calls(kPortal, request_path(request).c_str(), "Close").size();
  }
  std::vector<RecordedCall> saver_calls(const char* method) {
    return bus_->calls(kSaver, kSaverPath, method);
  }

  std::unique_ptr<PrivateBus> bus_;
  GDBusConnection* session_ = nullptr;
  GWeakRef session_ref_{};
};

TEST_F(KeepAwakeTest, HoldsOneInhibitionAndReleasesItAsCommanded) {
  struct Case {
    const char* name;
    const char* portal;  // stand-in mode, or null for no portal on the bus
    const char* saver;   // likewise for the ScreenSaver service
    unsigned cookie;
    std::vector<Cmd> commands;
    bool stop;  // end with Stop; otherwise by dropping the sending end
    size_t portal_inhibits;
    std::vector<size_t> closes;  // Close calls on request t1, t2, ...
    size_t saver_inhibits;
    std::vector<std::string> uninhibits;  // arguments of each UnInhibit
  };
  const Case cases[] = {
      {"KeepAwake twice, then Release: one Inhibit and one Close", "ok", nullptr, 0,
       {Cmd::KeepAwake, Cmd::KeepAwake, Cmd::Release}, true, 1, {1}, 0, {}},
      {"Release while nothing is held makes no call", "ok", "ok", 5,
       {Cmd::Release, Cmd::Release}, true, 0, {}, 0, {}},
      {"Stop while holding closes the request", "ok", "ok", 5, {Cmd::KeepAwake}, true, 1, {1}, 0,
       {}},
      {"each hold after a release is a request of its own", "ok", nullptr, 0,
       {Cmd::KeepAwake, Cmd::Release, Cmd::KeepAwake, Cmd::Release}, true, 2, {1, 1}, 0, {}},
      {"portal refuses: the ScreenSaver's cookie is the one released", "error", "ok", 31337,
       {Cmd::KeepAwake, Cmd::KeepAwake, Cmd::Release}, true, 1, {}, 1, {"[<uint32 31337>]"}},
      {"no portal on the bus: ScreenSaver, released by Stop", nullptr, "ok", 77,
       {Cmd::KeepAwake}, true, 0, {}, 1, {"[<uint32 77>]"}},
      {"portal answers without a request path: ScreenSaver", "no-path", "ok", 9,
       {Cmd::KeepAwake, Cmd::Release}, true, 1, {}, 1, {"[<uint32 9>]"}},
      {"portal answers a text that is no object path: ScreenSaver", "bad-path", "ok", 10,
       {Cmd::KeepAwake, Cmd::Release}, true, 1, {}, 1, {"[<uint32 10>]"}},
      {"both refuse: nothing held, and the next KeepAwake tries again", "error", "no-cookie", 0,
       {Cmd::KeepAwake, Cmd::KeepAwake, Cmd::Release}, true, 2, {}, 2, {}},
      {"neither service on the bus: nothing held", nullptr, nullptr, 0,
       {Cmd::KeepAwake, Cmd::Release, Cmd::KeepAwake}, true, 0, {}, 0, {}},
      {"channel closed while holding: the worker ends without a release call", "ok", nullptr, 0,
       {Cmd::KeepAwake}, false, 1, {0}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh bus per case, so that calls recorded by one case cannot count for the next.
    end_bus();
    begin_bus();
    if (c.portal) start_portal(c.portal);
    if (c.saver) start_saver(c.saver, c.cookie);
    if (HasFatalFailure()) return;

    AwakeChannel channel = make_awake_channel();
    std::thread worker(run_keep_awake, std::move(channel.receiver));
    for (Cmd command : c.commands) EXPECT_TRUE(channel.sender.send(command));
    if (c.stop) {
      EXPECT_TRUE(channel.sender.send(Cmd::Stop));
    } else {
      AwakeSender gone = std::move(channel.sender);
    }
    // The worker makes its calls synchronously, so once it has returned the record is complete.
    worker.join();

    const std::vector<RecordedCall> inhibits = portal_inhibits();
    EXPECT_EQ(inhibits.size(), c.portal_inhibits);
    for (const RecordedCall& call : inhibits) EXPECT_EQ(call.args, kPortalInhibitArgs);
    for (size_t i = 0; i < c.closes.size(); ++i) {
      EXPECT_EQ(closes(static_cast<int>(i) + 1), c.closes[i]) << "request t" << i + 1;
    }
    EXPECT_EQ(closes(static_cast<int>(c.closes.size()) + 1), 0u) << "no further request closed";

    const std::vector<RecordedCall> saver_inhibits = saver_calls("Inhibit");
    EXPECT_EQ(saver_inhibits.size(), c.saver_inhibits);
    for (const RecordedCall& call : saver_inhibits) EXPECT_EQ(call.args, kSaverInhibitArgs);
    std::vector<std::string> uninhibits;
    for (const RecordedCall& call : saver_calls("UnInhibit")) uninhibits.push_back(call.args);
    EXPECT_EQ(uninhibits, c.uninhibits);
  }
}

TEST_F(KeepAwakeTest, HangingPortalDelaysOnlyTheWorkerAndTimesOutToTheScreenSaver) {
  // The stand-in notes the call in a file as it arrives and answers only after an hour, far
  // beyond this test's time limit: a worker that ends has given up on the answer.
  constexpr int kAnswerAfterSeconds = 3600;
  const std::string called = bus_->dir() + "/portal-called";
  ASSERT_TRUE(bus_->start_mock("portal_mock.py",
                               "{\"mode\": \"hang\", \"delay\": " + std::to_string(kAnswerAfterSeconds) +
                                   ", \"mark\": \"" + called + "\"}",
                               kPortal))
      << bus_->error();
  start_saver("ok", 555);
  if (HasFatalFailure()) return;

  AwakeChannel channel = make_awake_channel();
  const gint64 start = g_get_monotonic_time();
  std::thread worker(run_keep_awake, std::move(channel.receiver));
  EXPECT_TRUE(channel.sender.send(Cmd::KeepAwake));
  EXPECT_TRUE(wait_until([&] { return g_file_test(called.c_str(), G_FILE_TEST_EXISTS); }))
      << "the worker never called the portal";
  // The worker is stuck in the portal call. A send never waits for it: both return while the
  // worker has not yet given up and turned to the ScreenSaver (which it does 3 s after its call).
  EXPECT_TRUE(channel.sender.send(Cmd::Release));
  EXPECT_TRUE(channel.sender.send(Cmd::Stop));
  EXPECT_EQ(saver_calls("Inhibit").size(), 0u) << "a send waited for the worker";
  worker.join();
  const gint64 took_ms = (g_get_monotonic_time() - start) / 1000;

  // The portal call gives up after 3000 ms, long before the stand-in's answer.
  EXPECT_GE(took_ms, 2900);
  EXPECT_LT(took_ms, kAnswerAfterSeconds * 1000);
  EXPECT_EQ(saver_calls("Inhibit").size(), 1u);
  ASSERT_EQ(saver_calls("UnInhibit").size(), 1u);
  EXPECT_EQ(saver_calls("UnInhibit")[0].args, "[<uint32 555>]");
}

TEST_F(KeepAwakeTest, StartedWorkerFollowsSetAwakeAndTheExitPathStopsIt) {
  start_portal("ok");
  if (HasFatalFailure()) return;

  ASSERT_TRUE(start_keep_awake().ok());
  set_awake(Cmd::KeepAwake);
  set_awake(Cmd::KeepAwake);
  ASSERT_TRUE(wait_until([&] { return portal_inhibits().size() == 1; }));

  // As on exit: Release first, then the sending end is taken out and told to Stop.
  set_awake(Cmd::Release);
  exit_keep_awake();
  EXPECT_FALSE(lock_awake()->has_value());
  ASSERT_TRUE(session_released()) << "the worker did not end";
  EXPECT_EQ(portal_inhibits().size(), 1u);
  EXPECT_EQ(closes(1), 1u);

  // Nothing listens any more, and nothing breaks. (The worker has ended, so no call can still
  // be on its way.)
  set_awake(Cmd::KeepAwake);
  set_awake(Cmd::Release);
  EXPECT_EQ(portal_inhibits().size(), 1u);
  EXPECT_EQ(closes(1), 1u);
}

TEST_F(KeepAwakeTest, StartingAgainReplacesTheSendingEndAndEndsTheEarlierWorker) {
  start_portal("ok");
  if (HasFatalFailure()) return;

  ASSERT_TRUE(start_keep_awake().ok());
  set_awake(Cmd::KeepAwake);
  ASSERT_TRUE(wait_until([&] { return portal_inhibits().size() == 1; }));

  ASSERT_TRUE(start_keep_awake().ok());
  set_awake(Cmd::KeepAwake);
  ASSERT_TRUE(wait_until([&] { return portal_inhibits().size() == 2; }))
      << "the new worker holds an inhibition of its own";

  exit_keep_awake();
  ASSERT_TRUE(session_released()) << "a worker did not end";
  EXPECT_EQ(closes(1), 0u) << "the earlier worker's channel closed: no release call";
  EXPECT_EQ(closes(2), 1u) << "the new worker released on Stop";
}

// Without a session bus the worker still takes every command and ends when told to.
TEST(KeepAwakeWithoutBus, TakesCommandsAndEndsCleanly) {
  g_setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tockwheel-test-bus", TRUE);
  struct Case {
    const char* name;
    bool stop;
  };
  for (const Case& c : {Case{"ends on Stop", true}, Case{"ends when the sender is dropped", false}}) {
    SCOPED_TRACE(c.name);
    AwakeChannel channel = make_awake_channel();
    std::thread worker(run_keep_awake, std::move(channel.receiver));
    for (Cmd command : {Cmd::KeepAwake, Cmd::Release, Cmd::KeepAwake, Cmd::KeepAwake}) {
      EXPECT_TRUE(channel.sender.send(command));
    }
    if (c.stop) {
      EXPECT_TRUE(channel.sender.send(Cmd::Stop));
    } else {
      AwakeSender gone = std::move(channel.sender);
    }
    worker.join();
    if (c.stop) {
      EXPECT_FALSE(channel.sender.send(Cmd::Release)) << "the worker has gone";
    }
  }

  // The host's own path: start, requests, the exit sequence.
  ASSERT_TRUE(start_keep_awake().ok());
  set_awake(Cmd::KeepAwake);
  set_awake(Cmd::Release);
  exit_keep_awake();
  EXPECT_FALSE(lock_awake()->has_value());
  set_awake(Cmd::KeepAwake);
}

}  // namespace
}  // namespace tw
