// The window-state file is read at every start, whatever another program or a full disk
// left in it. Any text gives either the defaults or a size within the limits and a mode;
// what the host writes must read back as the same state.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/data_dir.h"

namespace {

constexpr uint32_t kMaxSide = 16384;

bool within_limits(const tw::WindowState& s) {
  return s.width >= tw::kMinWindowWidth && s.width <= kMaxSide && s.height >= tw::kMinWindowHeight &&
         s.height <= kMaxSide && s.fullscreen.has_value();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const tw::WindowState state = tw::parse_window_state(text);
  if (state != tw::WindowState{} && !within_limits(state)) __builtin_trap();
  if (state.fullscreen) {
    const auto written = tw::format_window_state(static_cast<int32_t>(state.width),
                                                 static_cast<int32_t>(state.height), *state.fullscreen);
    if (tw::parse_window_state(written) != state) __builtin_trap();
  }

  // The writing side, from any size the window may report: sizes below the minimum are
  // raised to it; anything above the limit is written but refused when read.
  if (size >= 9) {
    int32_t w, h;
    std::memcpy(&w, data, 4);
    std::memcpy(&h, data + 4, 4);
    const bool full = data[8] & 1;
    const int64_t want_w = std::max<int64_t>(w, tw::kMinWindowWidth);
    const int64_t want_h = std::max<int64_t>(h, tw::kMinWindowHeight);
    const tw::WindowState read = tw::parse_window_state(tw::format_window_state(w, h, full));
    const tw::WindowState expected = want_w <= kMaxSide && want_h <= kMaxSide
        ? tw::WindowState{static_cast<uint32_t>(want_w), static_cast<uint32_t>(want_h), full}
        : tw::WindowState{};
    if (read != expected) __builtin_trap();
  }
  return 0;
}
