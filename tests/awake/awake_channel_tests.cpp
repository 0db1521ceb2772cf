#include "awake/awake_channel.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "awake/keep_awake.h"

namespace tw {
namespace {

using Cmd = AwakeCommand;

TEST(AwakeChannel, DeliversCommandsInOrderAndDrainsBeforeReportingClosed) {
  struct Case {
    const char* name;
    std::vector<Cmd> sent;
  };
  const Case cases[] = {
      {"nothing sent", {}},
      {"one command", {Cmd::KeepAwake}},
      {"every kind, in order", {Cmd::Release, Cmd::KeepAwake, Cmd::KeepAwake, Cmd::Stop}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AwakeChannel channel = make_awake_channel();
    for (Cmd command : c.sent) EXPECT_TRUE(channel.sender.send(command));
    // Dropping the sending end must not lose what was already queued.
    { AwakeSender gone = std::move(channel.sender); }
    std::vector<Cmd> received;
    while (std::optional<Cmd> command = channel.receiver.recv()) received.push_back(*command);
    EXPECT_EQ(received, c.sent);
    EXPECT_FALSE(channel.receiver.recv().has_value()) << "stays closed";
  }
}

TEST(AwakeChannel, SendFailsOnceTheReceiverIsGoneOrTheSenderIsEmpty) {
  AwakeChannel channel = make_awake_channel();
  EXPECT_TRUE(channel.sender.send(Cmd::KeepAwake));
  { AwakeReceiver gone = std::move(channel.receiver); }
  EXPECT_FALSE(channel.sender.send(Cmd::Release));

  AwakeSender empty;
  EXPECT_FALSE(empty.send(Cmd::Stop));
  AwakeReceiver nothing;
  EXPECT_FALSE(nothing.recv().has_value());

  // A moved-from sender is empty and does not close the channel behind the new owner's back.
  AwakeChannel moved = make_awake_channel();
  AwakeSender owner = std::move(moved.sender);
  EXPECT_FALSE(moved.sender.send(Cmd::Stop));
  EXPECT_TRUE(owner.send(Cmd::Stop));
  EXPECT_EQ(moved.receiver.recv(), Cmd::Stop);
}

TEST(AwakeChannel, ReceiverWaitsForACommandFromAnotherThread) {
  AwakeChannel channel = make_awake_channel();
  std::optional<Cmd> got;
  std::thread worker([&] { got = channel.receiver.recv(); });
  g_usleep(50 * 1000);
  EXPECT_TRUE(channel.sender.send(Cmd::KeepAwake));
  worker.join();
  EXPECT_EQ(got, Cmd::KeepAwake);
}

TEST(AwakeChannel, ReplacingASenderClosesTheEarlierChannel) {
  AwakeChannel first = make_awake_channel();
  AwakeChannel second = make_awake_channel();
  EXPECT_TRUE(first.sender.send(Cmd::KeepAwake));
  first.sender = std::move(second.sender);
  EXPECT_EQ(first.receiver.recv(), Cmd::KeepAwake);
  EXPECT_FALSE(first.receiver.recv().has_value());
  EXPECT_TRUE(first.sender.send(Cmd::Release));
  EXPECT_EQ(second.receiver.recv(), Cmd::Release);
}

TEST(AwakeSender, SetAwakeWithoutASendingEndDoesNothing) {
  {
    AwakeSenderLock held = lock_awake();
    ASSERT_FALSE(held->has_value()) << "no worker has been started in this test";
  }
  set_awake(Cmd::KeepAwake);
  set_awake(Cmd::Stop);

  // With a sending end present set_awake delivers; once it is taken out, nothing more arrives.
  AwakeChannel channel = make_awake_channel();
  *lock_awake() = std::move(channel.sender);
  set_awake(Cmd::KeepAwake);
  std::optional<AwakeSender> taken = lock_awake().take();
  ASSERT_TRUE(taken.has_value());
  EXPECT_FALSE(lock_awake()->has_value());
  set_awake(Cmd::Release);
  taken.reset();
  EXPECT_EQ(channel.receiver.recv(), Cmd::KeepAwake);
  EXPECT_FALSE(channel.receiver.recv().has_value());
}

}  // namespace
}  // namespace tw
