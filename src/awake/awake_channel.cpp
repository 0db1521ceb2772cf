#include "awake/awake_channel.h"

#include <glib.h>

#include <atomic>
#include <utility>

namespace tw {

namespace {
// GAsyncQueue cannot carry null, so a command travels as its byte plus one; this value marks the
// closing of the sending end and can never be a command.
constexpr guint kClosedMark = 0x100;

gpointer encode(AwakeCommand command) { return GUINT_TO_POINTER(static_cast<guint>(command) + 1); }
}  // namespace

struct AwakeChannelState {
  AwakeChannelState() : queue(g_async_queue_new()) {}
  ~AwakeChannelState() { g_async_queue_unref(queue); }
  AwakeChannelState(const AwakeChannelState&) = delete;
  AwakeChannelState& operator=(const AwakeChannelState&) = delete;

  GAsyncQueue* queue;
  std::atomic<bool> receiver_alive{true};
};

AwakeChannel make_awake_channel() {
  auto state = std::make_shared<AwakeChannelState>();
  return AwakeChannel{AwakeSender(state), AwakeReceiver(state)};
}

AwakeSender::AwakeSender(std::shared_ptr<AwakeChannelState> state) : state_(std::move(state)) {}

AwakeSender::AwakeSender(AwakeSender&& other) noexcept : state_(std::move(other.state_)) {}

AwakeSender& AwakeSender::operator=(AwakeSender&& other) noexcept {
  if (this != &other) {
    close();
    state_ = std::move(other.state_);
  }
  return *this;
}

AwakeSender::~AwakeSender() { close(); }

bool AwakeSender::send(AwakeCommand command) {
  if (!state_ || !state_->receiver_alive.load()) return false;
  g_async_queue_push(state_->queue, encode(command));
  return true;
}

void AwakeSender::close() {
  if (!state_) return;
  g_async_queue_push(state_->queue, GUINT_TO_POINTER(kClosedMark));
  state_.reset();
}

AwakeReceiver::AwakeReceiver(std::shared_ptr<AwakeChannelState> state) : state_(std::move(state)) {}

AwakeReceiver::AwakeReceiver(AwakeReceiver&& other) noexcept
    : state_(std::move(other.state_)), closed_(std::exchange(other.closed_, false)) {}

AwakeReceiver& AwakeReceiver::operator=(AwakeReceiver&& other) noexcept {
  if (this != &other) {
    detach();
    state_ = std::move(other.state_);
    closed_ = std::exchange(other.closed_, false);
  }
  return *this;
}

AwakeReceiver::~AwakeReceiver() { detach(); }

void AwakeReceiver::detach() {
  if (!state_) return;
  state_->receiver_alive.store(false);
  state_.reset();
}

std::optional<AwakeCommand> AwakeReceiver::recv() {
  if (!state_ || closed_) return std::nullopt;
  const guint item = GPOINTER_TO_UINT(g_async_queue_pop(state_->queue));
  if (item == kClosedMark) {
    closed_ = true;
    return std::nullopt;
  }
  return static_cast<AwakeCommand>(item - 1);
}

}  // namespace tw
