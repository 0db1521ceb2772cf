// The worker's end of a store download: run it, then hand the result to the main loop.
// Kept apart from the download itself so that code which only needs the download (tests,
// benchmarks) does not need the host's main-loop callback.
#include "core/store_download.h"

namespace tw {

void download_theme(const std::string& id) {
  auto* result = new ThemeDownloadResult(run_theme_download(id, default_store_config()));
  // Ownership passes to the main loop: the callback empties the record, the destroy
  // notify frees it.
  g_main_context_invoke_full(g_main_context_default(), G_PRIORITY_DEFAULT_IDLE, deliver_theme_download_result, result,
                             free_download_result);
}

void download_thread_entry(std::string id) { download_theme(id); }

void free_download_result(gpointer result) { delete static_cast<ThemeDownloadResult*>(result); }

}  // namespace tw
