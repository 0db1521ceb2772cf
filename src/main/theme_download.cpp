// The main-thread end of store downloads: admit the page's requests, start the workers and
// hand each outcome to the page.
#include "main/theme_download.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "core/store_download.h"
#include "main/page_call.h"
#include "main/ui_state.h"

namespace tw {
namespace {

// The answer for a result record whose outcome is missing: a download that got nothing.
const char* const kNoAnswer = "The store did not answer.";

void start_worker(std::string id) {
  // Detached: the worker reports back through the main loop, and nothing waits for it.
  try {
    std::thread(download_thread_entry, std::move(id)).detach();
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "Tockwheel could not start a download worker: %s\n", e.what());
    std::exit(1);
  }
}

void answer_page(const std::string& id, const Result<std::string>& outcome) {
  if (outcome.ok()) {
    call_page("window.tockWheelThemeDownloadReady", {id, outcome.value()});
  } else {
    call_page("window.tockWheelThemeDownloadFailed", {"Theme download failed: " + outcome.error(), id});
  }
}

}  // namespace

void request_theme_download(std::string id) {
  switch (ui_state().downloads.request(id)) {
    case DownloadAdmission::Decision::Start: start_worker(std::move(id)); break;
    case DownloadAdmission::Decision::Join:
    case DownloadAdmission::Decision::Wait: break;
    case DownloadAdmission::Decision::Refuse: answer_page(id, fail(std::string(kTooManyDownloadsWaiting))); break;
  }
}

gboolean deliver_theme_download_result(gpointer data) {
  auto* result = static_cast<ThemeDownloadResult*>(data);
  const Result<std::string> outcome = std::exchange(result->outcome, std::nullopt).value_or(fail(kNoAnswer));
  const std::string id = std::move(result->id);
  const DownloadAdmission::Ended ended = ui_state().downloads.finish(id);
  if (ended.start) start_worker(*ended.start);
  for (std::size_t i = 0; i < ended.answers; ++i) answer_page(id, outcome);
  return G_SOURCE_REMOVE;
}

}  // namespace tw
