#include "avif/decoder.h"

#include <sched.h>

#include <cstring>
#include <string>
#include <utility>

namespace tw::avif {
namespace {

constexpr int kMaxThreads = 32;
constexpr int kThreadsWhenUnknown = 4;

Error decoder_error(int code) { return fail("decoder error " + std::to_string(-code)); }

}  // namespace

AvifDecoder::AvifDecoder(AvifDecoder&& other) noexcept
    : picture(std::exchange(other.picture, std::nullopt)),
      context(std::exchange(other.context, nullptr)),
      colour(std::move(other.colour)),
      alpha(std::exchange(other.alpha, std::nullopt)),
      premultiplied_alpha(other.premultiplied_alpha) {}

AvifDecoder& AvifDecoder::operator=(AvifDecoder&& other) noexcept {
  if (this != &other) {
    drop_decoder(*this);
    picture = std::exchange(other.picture, std::nullopt);
    context = std::exchange(other.context, nullptr);
    colour = std::move(other.colour);
    alpha = std::exchange(other.alpha, std::nullopt);
    premultiplied_alpha = other.premultiplied_alpha;
  }
  return *this;
}

AvifDecoder::~AvifDecoder() { drop_decoder(*this); }

Result<AvifDecoder> open_decoder(int threads) {
  Dav1dSettings settings;
  dav1d_default_settings(&settings);
  settings.n_threads = threads;
  // Low latency: a still picture is handed out as soon as it is decoded.
  settings.max_frame_delay = 1;
  settings.frame_size_limit = kMaxPicturePixels;
  AvifDecoder decoder;
  const int rc = dav1d_open(&decoder.context, &settings);
  if (rc != 0) {
    decoder.context = nullptr;
    return decoder_error(rc);
  }
  return decoder;
}

Result<const Dav1dPicture*> decode_item(AvifDecoder& decoder, const std::vector<uint8_t>& bytes) {
  if (!decoder.context) return fail("decoder closed");
  Dav1dData data{};
  uint8_t* buffer = dav1d_data_create(&data, bytes.size());
  if (!buffer) return fail("data buffer not obtained: " + std::to_string(bytes.size()));
  if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());

  std::optional<Dav1dPicture> kept;
  auto keep = [&](const Dav1dPicture& pic) {
    if (kept) dav1d_picture_unref(&*kept);
    kept = pic;
  };
  int last_get = 0;
  for (;;) {
    const int sent = dav1d_send_data(decoder.context, &data);
    if (sent == 0) break;
    // The decoder did not take all of it: make room by taking a picture, if it has one.
    Dav1dPicture pic{};
    last_get = dav1d_get_picture(decoder.context, &pic);
    if (last_get == 0) {
      keep(pic);
      continue;
    }
    if (kept) dav1d_picture_unref(&*kept);
    dav1d_data_unref(&data);
    return decoder_error(sent);
  }
  dav1d_data_unref(&data);
  for (;;) {
    Dav1dPicture pic{};
    last_get = dav1d_get_picture(decoder.context, &pic);
    if (last_get != 0) break;
    keep(pic);
  }
  if (!kept) return decoder_error(last_get);
  if (decoder.picture) dav1d_picture_unref(&*decoder.picture);
  decoder.picture = *kept;
  return &*decoder.picture;
}

void close_decoder(AvifDecoder& decoder) {
  if (decoder.picture) {
    dav1d_picture_unref(&*decoder.picture);
    decoder.picture.reset();
  }
  if (decoder.context) dav1d_close(&decoder.context);
  decoder.context = nullptr;
}

void drop_decoder(AvifDecoder& decoder) {
  close_decoder(decoder);
  std::vector<uint8_t>().swap(decoder.colour);
  decoder.alpha.reset();
}

int decoder_thread_count() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return kThreadsWhenUnknown;
  const int n = CPU_COUNT(&set);
  if (n < 1) return kThreadsWhenUnknown;
  return n < kMaxThreads ? n : kMaxThreads;
}

}  // namespace tw::avif
