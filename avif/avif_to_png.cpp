#include "avif/avif_to_png.h"

#include <new>
#include <stdexcept>
#include <utility>

#include "avif/container.h"
#include "avif/decoder.h"
#include "avif/image.h"
#include "avif/png_writer.h"
#include "avif/raster.h"

namespace tw {

std::optional<std::vector<uint8_t>> avif_to_png(std::span<const uint8_t> input) {
  try {
    auto items = avif::parse_container(input);
    if (!items) return std::nullopt;
    const int threads = avif::decoder_thread_count();
    auto decoder = avif::open_decoder(threads);
    if (!decoder) return std::nullopt;
    decoder->colour = std::move(items->colour);
    decoder->alpha = std::move(items->alpha);
    decoder->premultiplied_alpha = items->premultiplied_alpha;
    // to_image consumes the decoder: its threads end before the PNG is encoded.
    auto image = avif::to_image(std::move(decoder.value()));
    if (!image) return std::nullopt;
    avif::Raster raster = avif::to_raster(std::move(image.value()));
    auto png = avif::encode_png(raster.width, raster.height, raster.colour_type, raster.bytes, threads);
    if (!png) return std::nullopt;
    return std::move(png.value());
  } catch (const std::bad_alloc&) {
    // A picture too large for the memory at hand is a picture we cannot convert.
    return std::nullopt;
  } catch (const std::length_error&) {
    return std::nullopt;
  }
}

}  // namespace tw
