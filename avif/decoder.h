// Driving the AV1 decoder (dav1d API) for the items of one picture.
#pragma once

#include <dav1d/dav1d.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "common/result.h"

namespace tw::avif {

// One decoder and the coded data of one picture. Move-only; the destructor does what
// drop_decoder does, so no path can leave threads or pictures behind.
struct AvifDecoder {
  std::optional<Dav1dPicture> picture;  // the last picture decode_item kept
  Dav1dContext* context = nullptr;      // null once closed
  std::vector<uint8_t> colour;
  std::optional<std::vector<uint8_t>> alpha;
  bool premultiplied_alpha = false;

  AvifDecoder() = default;
  AvifDecoder(AvifDecoder&& other) noexcept;
  AvifDecoder& operator=(AvifDecoder&& other) noexcept;
  AvifDecoder(const AvifDecoder&) = delete;
  AvifDecoder& operator=(const AvifDecoder&) = delete;
  ~AvifDecoder();
};

// The most pixels a picture may have. A pack's largest pictures are its layers, each drawn
// to cover the window and 6 % more on every side (the room its drift and sway move in):
// on a 3840 x 2160 screen that is 4301 x 2420 device pixels (2420 x 4301 turned upright).
// Anything larger is only cost: a few hundred bytes of AV1 can declare 4096 x 4096, which
// took some 150 MB to decode and convert. The decoder refuses such a frame from its header,
// before it allocates the picture.
inline constexpr unsigned kMaxPicturePixels = 4301u * 2420u;

// Decoder errors carry dav1d's negative result made positive, e.g. "decoder error 22".
// Frames of more than kMaxPicturePixels pixels fail to decode.
Result<AvifDecoder> open_decoder(int threads);

// Feeds one item's bytes as a single buffer and keeps the last picture it yields. The
// picture stays valid until the next decode_item or close_decoder.
Result<const Dav1dPicture*> decode_item(AvifDecoder& decoder, const std::vector<uint8_t>& bytes);

void close_decoder(AvifDecoder& decoder);
void drop_decoder(AvifDecoder& decoder);

// As many threads as the processor has cores for this process, at most 32; 4 when the
// system does not say.
int decoder_thread_count();

}  // namespace tw::avif
