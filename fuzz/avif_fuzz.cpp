// libFuzzer entry: any bytes through the whole AVIF to PNG conversion. A PNG that comes out
// is read back on its own terms: signature, chunks with their checksums (IHDR first, IDAT,
// IEND last and nothing else), and a zlib stream that inflates to exactly the rows its
// header announces, each with filter type 1. Its size and colour type are those of the
// picture the AV1 decoder makes of the file's colour item (colour type 6 with an alpha
// item, 0 for a grey picture without one, else 2).
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "avif/avif_to_png.h"
#include "avif/container.h"
#include "avif/decoder.h"

namespace {

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

struct PngRead {
  uint32_t width = 0, height = 0;
  int colour_type = -1;
};

// The PNG read back; traps on anything out of place.
PngRead read_png(const std::vector<uint8_t>& png) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (png.size() < 8 || !std::equal(kSignature, kSignature + 8, png.begin())) __builtin_trap();
  PngRead r;
  std::vector<uint8_t> stream;
  size_t at = 8;
  int index = 0;
  bool ended = false;
  while (at < png.size()) {
    if (ended || png.size() - at < 12) __builtin_trap();
    const uint32_t length = be32(&png[at]);
    if (png.size() - at - 12 < length) __builtin_trap();
    const std::string type(reinterpret_cast<const char*>(&png[at + 4]), 4);
    const uint8_t* body = &png[at + 8];
    if (crc32(crc32(0, &png[at + 4], 4), body, length) != be32(body + length)) __builtin_trap();
    if (index == 0) {
      if (type != "IHDR" || length != 13) __builtin_trap();
      r.width = be32(body);
      r.height = be32(body + 4);
      // Depth 8, then the colour type; compression, filter and interlace methods 0.
      if (body[8] != 8 || body[10] != 0 || body[11] != 0 || body[12] != 0) __builtin_trap();
      r.colour_type = body[9];
    } else if (type == "IDAT") {
      stream.insert(stream.end(), body, body + length);
    } else if (type == "IEND") {
      ended = true;
    } else {
      __builtin_trap();
    }
    at += 12 + length;
    ++index;
  }
  if (!ended || r.width == 0 || r.height == 0) __builtin_trap();
  const int bpp = r.colour_type == 0 ? 1 : r.colour_type == 2 ? 3 : r.colour_type == 6 ? 4 : 0;
  if (bpp == 0) __builtin_trap();
  const uint64_t row = 1 + uint64_t(r.width) * bpp;
  const uint64_t want = row * r.height;
  std::vector<uint8_t> rows(want + 1);  // one byte more, to see a stream that runs on
  z_stream z{};
  if (inflateInit(&z) != Z_OK) __builtin_trap();
  z.next_in = stream.data();
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = rows.data();
  z.avail_out = static_cast<uInt>(rows.size());
  const int rc = inflate(&z, Z_FINISH);
  const uint64_t got = z.total_out;
  inflateEnd(&z);
  if (rc != Z_STREAM_END || got != want || z.avail_in != 0) __builtin_trap();
  for (uint64_t y = 0; y < r.height; ++y) {
    if (rows[y * row] != 1) __builtin_trap();
  }
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> input(data, size);
  const auto png = tw::avif_to_png(input);
  if (!png) return 0;
  const PngRead read = read_png(*png);

  // A PNG means the container and the colour item were readable: decode that item again.
  auto items = tw::avif::parse_container(input);
  if (!items.ok()) __builtin_trap();
  auto decoder = tw::avif::open_decoder(1);
  if (!decoder.ok()) return 0;  // no memory for a decoder this time
  const auto picture = tw::avif::decode_item(decoder.value(), items->colour);
  if (!picture.ok()) __builtin_trap();
  const Dav1dPicture& p = *picture.value();
  if (read.width != uint32_t(p.p.w) || read.height != uint32_t(p.p.h)) __builtin_trap();
  const int colour_type = items->alpha ? 6 : p.p.layout == DAV1D_PIXEL_LAYOUT_I400 ? 0 : 2;
  if (read.colour_type != colour_type) __builtin_trap();
  return 0;
}
