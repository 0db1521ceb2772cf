// The main-thread end of a store download: hand the outcome to the page.
#include "core/store_download.h"
#include "main/page_call.h"

namespace tw {

gboolean deliver_theme_download_result(gpointer data) {
  auto* result = static_cast<ThemeDownloadResult*>(data);
  std::optional<Result<std::string>> outcome = std::exchange(result->outcome, std::nullopt);
  std::string id = std::move(result->id);
  if (outcome && outcome->ok()) {
    call_page("window.tockWheelThemeDownloadReady", {id, outcome->value()});
  } else {
    std::string message = "Theme download failed: " + (outcome ? outcome->error() : std::string("The store did not answer."));
    call_page("window.tockWheelThemeDownloadFailed", {message, id});
  }
  return G_SOURCE_REMOVE;
}

}  // namespace tw
