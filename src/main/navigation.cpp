// The glue of the navigation rules: the web view's filter and the launch of the browser.
#include <gio/gio.h>

#include <ctime>
#include <string>

#include "build_settings.h"
#include "main/navigation.h"
#include "main/test_hooks.h"
#include "main/ui_state.h"

namespace tw {
namespace {

std::optional<MonotonicInstant> monotonic_now() {
  struct timespec ts;
  if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return std::nullopt;
  return MonotonicInstant{static_cast<int64_t>(ts.tv_sec), static_cast<uint32_t>(ts.tv_nsec)};
}

gboolean open_refused_url_on_main(gpointer data) {
  open_external_link(std::string_view(static_cast<const char*>(data)));
  return G_SOURCE_REMOVE;
}

}  // namespace

void open_external_link(std::optional<std::string_view> text) {
  auto target = external_link_target(text, build::kWebDomain);
  if (!target) return;
  auto now = monotonic_now();
  if (!now) return;
  {
    UiState& ui = ui_state();
    if (external_open_too_soon(ui.last_external_open, *now)) return;
    ui.last_external_open = *now;
  }
  test_report("open " + *target);
  g_app_info_launch_default_for_uri(target->c_str(), nullptr, nullptr);
}

bool allow_navigation(GUri* address) {
  const char* scheme = g_uri_get_scheme(address);
  const char* host = g_uri_get_host(address);
  if (scheme && host && is_app_navigation(scheme, host)) return true;
  // Later on the main loop, outside WebKit's navigation callback; the idle source owns the text.
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, open_refused_url_on_main, g_uri_to_string(address), g_free);
  return false;
}

}  // namespace tw
