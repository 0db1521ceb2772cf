#include <algorithm>

#include "main/zoom.h"

namespace tw {

double dpi_zoom_level(std::optional<double> screen_resolution, std::optional<int> xft_dpi) {
  double xft_based = 96;
  if (xft_dpi && *xft_dpi > 0) xft_based = *xft_dpi / 1024.0;
  double dpi = (screen_resolution && *screen_resolution > 0) ? *screen_resolution : xft_based;
  dpi = std::min(kMaxDpi, std::max(kMinDpi, dpi));
  return 96.0 / dpi;
}

}  // namespace tw
