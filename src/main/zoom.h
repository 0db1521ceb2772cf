// The page is laid out in CSS pixels; the zoom undoes the desktop's font scaling.
#pragma once

#include <optional>

typedef struct _WebKitWebView WebKitWebView;

namespace tw {

inline constexpr double kMinDpi = 24;
inline constexpr double kMaxDpi = 384;

// screen_resolution: the GDK screen's resolution (none without a screen, -1 when unset);
// xft_dpi: "gtk-xft-dpi" in 1/1024 dots per inch (none without settings).
double dpi_zoom_level(std::optional<double> screen_resolution, std::optional<int> xft_dpi);

// Main thread: recompute the zoom 250 ms from now (each call arms its own timer).
void schedule_dpi_zoom(WebKitWebView* view);

}  // namespace tw
