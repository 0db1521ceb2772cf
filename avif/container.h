// Reading the items of an AVIF still picture out of its ISO-BMFF/HEIF container.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/result.h"

namespace tw::avif {

// What the conversion needs from the container, and nothing else: the coded AV1 image
// of the primary item, the coded AV1 image of its alpha auxiliary item when there is
// one, and whether the colour picture is premultiplied by that alpha.
struct AvifItems {
  std::vector<uint8_t> colour;
  std::optional<std::vector<uint8_t>> alpha;
  bool premultiplied_alpha = false;
};

inline constexpr char kAlphaAuxType[] = "urn:mpeg:mpegB:cicp:systems:auxiliary:alpha";

// Checks every box size and every extent against the bytes it is given before
// anything is copied; the item data is copied out of the file's media data only.
Result<AvifItems> parse_container(std::span<const uint8_t> file);

}  // namespace tw::avif
