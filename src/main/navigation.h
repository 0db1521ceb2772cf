// The web view shows only our own page; the few outside links go to the browser.
#pragma once

#include <glib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

// Scheme "slatedeck", host "app", no explicit port.
bool is_app_origin(std::string_view text);

// The navigation filter's rule for a parsed address: our scheme and host, any port.
bool is_app_navigation(std::string_view scheme, std::string_view host);

inline constexpr size_t kMaxExternalLinkChars = 2048;
inline constexpr int64_t kExternalOpenPauseSeconds = 2;

// The address to hand to the browser when the text is a secure link to the maker's
// web domain (or "www." + it): https, no user information, no port, at most 2048
// characters. Returns the normalised text form, or none when a rule fails.
std::optional<std::string> external_link_target(std::optional<std::string_view> text, std::string_view domain);

// The 2-second pause between launches: whole seconds elapsed, truncated.
struct MonotonicInstant {
  int64_t seconds = 0;
  uint32_t nanos = 0;
};
bool external_open_too_soon(const std::optional<MonotonicInstant>& last, MonotonicInstant now);

// Main thread: checks the rules and the pause, records the time and launches the browser.
void open_external_link(std::optional<std::string_view> text);

// The web view's navigation filter: our own pages load; any other address is refused and
// offered to open_external_link once WebKit's callback has returned.
bool allow_navigation(GUri* address);

}  // namespace tw
