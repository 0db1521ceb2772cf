// The worker's hand-over: exactly one result reaches the main loop, at idle priority, on
// the main thread. The host's page call is replaced here by a recorder.
#include <gtest/gtest.h>

#include <thread>

#include "core/store_download.h"

namespace tw {
namespace {

struct Delivered {
  std::string id;
  std::optional<Result<std::string>> outcome;
  int priority = 0;
  std::thread::id thread;
};
std::vector<Delivered> g_delivered;
GMainLoop* g_loop = nullptr;

}  // namespace

gboolean deliver_theme_download_result(gpointer data) {
  auto* result = static_cast<ThemeDownloadResult*>(data);
  g_delivered.push_back({std::move(result->id), std::exchange(result->outcome, std::nullopt),
                         g_source_get_priority(g_main_current_source()), std::this_thread::get_id()});
  g_main_loop_quit(g_loop);
  return G_SOURCE_REMOVE;
}

namespace {

TEST(DownloadWorker, PostsOneResultAtIdlePriority) {
  // Ids outside the store syntax never touch the network, so this runs offline.
  for (const std::string id : {"Bad Id", "", "caf\xC3\xA9"}) {
    SCOPED_TRACE(id);
    g_delivered.clear();
    g_loop = g_main_loop_new(nullptr, FALSE);
    // Only ends a test whose result never comes.
    guint guard = g_timeout_add_seconds(300, [](gpointer) { return g_main_loop_quit(g_loop), G_SOURCE_REMOVE; }, nullptr);
    // The worker starts only once the loop runs (and so owns the main context), as the host's
    // workers do: started before, on a busy machine it could hand its result over while no
    // thread owned the context, and GLib would then run the delivery on the worker itself.
    std::thread worker;
    struct Start {
      std::thread* worker;
      std::string id;
    } start{&worker, id};
    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer data) {
          auto* s = static_cast<Start*>(data);
          *s->worker = std::thread(download_thread_entry, s->id);
          return G_SOURCE_REMOVE;
        },
        &start, nullptr);
    g_main_loop_run(g_loop);
    // Once the worker has ended, anything more it handed over is waiting on the main context.
    worker.join();
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_source_remove(guard);
    g_main_loop_unref(g_loop);

    ASSERT_EQ(g_delivered.size(), 1u);
    EXPECT_EQ(g_delivered[0].id, id);
    ASSERT_TRUE(g_delivered[0].outcome.has_value());
    ASSERT_FALSE(g_delivered[0].outcome->ok());
    EXPECT_EQ(g_delivered[0].outcome->error(), "This theme is not in the store.");
    EXPECT_EQ(g_delivered[0].priority, 200);
    EXPECT_EQ(g_delivered[0].thread, std::this_thread::get_id());
  }
}

}  // namespace
}  // namespace tw
