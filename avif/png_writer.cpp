#include "avif/png_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace tw::avif {
namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint64_t kMaxChunk = 2147483647;  // the largest chunk length PNG allows
constexpr int kLevel = 6;
constexpr uint8_t kFilterSub = 1;
// Rows are filtered into a buffer of about this size and handed to zlib piece by piece.
constexpr size_t kFilterBuffer = 256 * 1024;

void put32(std::vector<uint8_t>& out, uint32_t v) {
  const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
  out.insert(out.end(), b, b + 4);
}

void put32_at(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

void chunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t len) {
  put32(out, uint32_t(len));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  if (len) out.insert(out.end(), data, data + len);
  put32(out, uint32_t(crc32(0, out.data() + start, uInt(len + 4))));
}

// Each byte minus the byte one pixel earlier in the row (0 before the first pixel).
void filter_sub(const uint8_t* row, uint8_t* out, size_t len, size_t bpp) {
  out[0] = kFilterSub;
  ++out;
  const size_t head = std::min(bpp, len);
  std::memcpy(out, row, head);
  for (size_t i = head; i < len; ++i) out[i] = uint8_t(row[i] - row[i - bpp]);
}

struct Deflater {
  z_stream z{};
  bool open = false;
  ~Deflater() {
    if (open) deflateEnd(&z);
  }
};

// Runs deflate over `in`, appending everything it produces to `out`.
bool deflate_into(z_stream& z, const uint8_t* in, size_t len, int flush, std::vector<uint8_t>& out) {
  z.next_in = const_cast<Bytef*>(in);
  z.avail_in = uInt(len);
  for (;;) {
    if (out.capacity() - out.size() < 16384) out.reserve(out.capacity() * 2 + 65536);
    const size_t before = out.size();
    const size_t room = out.capacity() - before;
    out.resize(out.capacity());
    z.next_out = out.data() + before;
    z.avail_out = uInt(std::min<size_t>(room, 1u << 30));
    const int rc = deflate(&z, flush);
    out.resize(before + (std::min<size_t>(room, 1u << 30) - z.avail_out));
    if (rc == Z_STREAM_ERROR) return false;
    if (flush == Z_FINISH) {
      if (rc == Z_STREAM_END) return true;
      if (rc != Z_OK && rc != Z_BUF_ERROR) return false;
    } else if (z.avail_in == 0 && z.avail_out != 0) {
      return true;
    }
  }
}

}  // namespace

Result<std::vector<uint8_t>> encode_png(uint32_t width, uint32_t height, PngColourType colour_type,
                                        std::span<const uint8_t> raster) {
  const size_t bpp = colour_type == PngColourType::kGrey ? 1 : colour_type == PngColourType::kTruecolour ? 3 : 4;
  if (width < 1 || height < 1) return fail("empty picture");
  if (width > kMaxChunk || height > kMaxChunk) return fail("picture too large for PNG");
  const size_t row = size_t(width) * bpp;
  if (row / bpp != width || raster.size() / row != height || raster.size() % row != 0)
    return fail("raster size");

  std::vector<uint8_t> out(kSignature, kSignature + 8);
  uint8_t ihdr[13];
  put32_at(ihdr, width);
  put32_at(ihdr + 4, height);
  ihdr[8] = 8;                        // bit depth
  ihdr[9] = uint8_t(colour_type);
  ihdr[10] = ihdr[11] = ihdr[12] = 0;  // deflate, adaptive filtering method, no interlace
  chunk(out, "IHDR", ihdr, sizeof ihdr);

  // The zlib stream is written straight after a placeholder IDAT header.
  const size_t idat_at = out.size();
  out.resize(out.size() + 8);
  Deflater d;
  if (deflateInit2(&d.z, kLevel, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return fail("zlib");
  d.open = true;
  const size_t filtered_row = row + 1;
  const size_t rows_per_batch = std::max<size_t>(1, kFilterBuffer / filtered_row);
  std::vector<uint8_t> batch(rows_per_batch * filtered_row);
  for (uint32_t y = 0; y < height;) {
    const uint32_t n = uint32_t(std::min<uint64_t>(rows_per_batch, height - y));
    for (uint32_t k = 0; k < n; ++k)
      filter_sub(raster.data() + size_t(y + k) * row, batch.data() + size_t(k) * filtered_row, row, bpp);
    y += n;
    if (!deflate_into(d.z, batch.data(), size_t(n) * filtered_row, y == height ? Z_FINISH : Z_NO_FLUSH, out))
      return fail("zlib");
  }
  const size_t stream_len = out.size() - idat_at - 8;

  if (stream_len <= kMaxChunk) {
    put32_at(out.data() + idat_at, uint32_t(stream_len));
    std::memcpy(out.data() + idat_at + 4, "IDAT", 4);
    put32(out, uint32_t(crc32(0, out.data() + idat_at + 4, uInt(stream_len + 4))));
  } else {
    // Only for streams above 2 GiB: split into several IDAT chunks.
    std::vector<uint8_t> stream(out.begin() + ptrdiff_t(idat_at + 8), out.end());
    out.resize(idat_at);
    for (size_t at = 0; at < stream.size(); at += kMaxChunk) {
      const size_t len = std::min<size_t>(kMaxChunk, stream.size() - at);
      put32(out, uint32_t(len));
      const size_t start = out.size();
      out.insert(out.end(), {'I', 'D', 'A', 'T'});
      out.insert(out.end(), stream.begin() + ptrdiff_t(at), stream.begin() + ptrdiff_t(at + len));
      uLong crc = crc32(0, out.data() + start, 4);
      crc = crc32_z(crc, out.data() + start + 4, len);
      put32(out, uint32_t(crc));
    }
  }
  chunk(out, "IEND", nullptr, 0);
  return out;
}

}  // namespace tw::avif
