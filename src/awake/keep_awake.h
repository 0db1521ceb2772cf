// Keeping the screen awake while the page asks for it. All D-Bus traffic for this runs on one
// long-lived worker thread; the rest of the host only sends it one-byte commands through the
// sending end kept in AWAKE_SENDER.
#pragma once

#include <glib.h>

#include <mutex>
#include <optional>
#include <utility>
#include <variant>

#include "awake/awake_channel.h"
#include "common/result.h"

namespace tw {

// The process-wide, locked slot for the worker's sending end. Reach it only through lock_awake().
class AwakeSenderSlot {
 public:
  constexpr AwakeSenderSlot() = default;
  AwakeSenderSlot(const AwakeSenderSlot&) = delete;
  AwakeSenderSlot& operator=(const AwakeSenderSlot&) = delete;

 private:
  friend class AwakeSenderLock;
  std::mutex mutex_;
  std::optional<AwakeSender> sender_;
};

inline AwakeSenderSlot AWAKE_SENDER;

// Holds the AWAKE_SENDER mutex for as long as it lives and gives access to the sending end.
class AwakeSenderLock {
 public:
  explicit AwakeSenderLock(AwakeSenderSlot& slot) : lock_(slot.mutex_), sender_(slot.sender_) {}

  std::optional<AwakeSender>& operator*() { return sender_; }
  std::optional<AwakeSender>* operator->() { return &sender_; }
  // Moves the sending end out, leaving the slot empty (so set_awake does nothing from then on).
  std::optional<AwakeSender> take() { return std::exchange(sender_, std::nullopt); }

 private:
  std::unique_lock<std::mutex> lock_;
  std::optional<AwakeSender>& sender_;
};

// Acquires the AWAKE_SENDER mutex. Never call set_awake while holding it on the same thread.
AwakeSenderLock lock_awake();

// Sends one command to the worker if a sending end is present; a worker that has already ended
// is ignored. Any thread; never waits for the worker.
void set_awake(AwakeCommand command);

// The set-up step's start of the worker: makes a new channel, puts its sending end into
// AWAKE_SENDER (replacing, and so closing, any earlier one) and runs the worker on a new thread
// with the default stack size. The thread is never joined. An error means no thread could be
// started.
Result<std::monostate> start_keep_awake();

// The worker body: takes commands until Stop or until every sending end is gone.
void run_keep_awake(AwakeReceiver receiver);

// GThread entry: takes ownership of a heap-allocated AwakeReceiver and runs run_keep_awake.
gpointer awake_thread_entry(gpointer receiver);

}  // namespace tw
