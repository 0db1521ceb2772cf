// The one-way channel from the main thread to the keep-awake worker: one-byte commands, unbounded,
// so a sender never waits. Dropping the sending end closes it; sending after the receiving end is
// gone fails.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace tw {

enum class AwakeCommand : std::uint8_t {
  Release = 0,    // drop the held inhibition
  KeepAwake = 1,  // hold one
  Stop = 2,       // drop it and end the worker
};

struct AwakeChannelState;

class AwakeSender {
 public:
  AwakeSender() = default;
  explicit AwakeSender(std::shared_ptr<AwakeChannelState> state);
  AwakeSender(AwakeSender&& other) noexcept;
  AwakeSender& operator=(AwakeSender&& other) noexcept;
  AwakeSender(const AwakeSender&) = delete;
  AwakeSender& operator=(const AwakeSender&) = delete;
  ~AwakeSender();

  // Queues the command; false when the receiving end is gone (or this sender is empty).
  bool send(AwakeCommand command);

 private:
  void close();
  std::shared_ptr<AwakeChannelState> state_;
};

class AwakeReceiver {
 public:
  AwakeReceiver() = default;
  explicit AwakeReceiver(std::shared_ptr<AwakeChannelState> state);
  AwakeReceiver(AwakeReceiver&& other) noexcept;
  AwakeReceiver& operator=(AwakeReceiver&& other) noexcept;
  AwakeReceiver(const AwakeReceiver&) = delete;
  AwakeReceiver& operator=(const AwakeReceiver&) = delete;
  ~AwakeReceiver();

  // Waits, without a time limit, for the next command in the order sent. Commands queued before
  // the sending end was dropped still arrive; after them, none means the channel is closed.
  std::optional<AwakeCommand> recv();

 private:
  void detach();
  std::shared_ptr<AwakeChannelState> state_;
  bool closed_ = false;
};

struct AwakeChannel {
  AwakeSender sender;
  AwakeReceiver receiver;
};

AwakeChannel make_awake_channel();

}  // namespace tw
