#include "avif/png_writer.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <cstring>

namespace tw::avif {
namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint64_t kMaxChunk = 2147483647;  // the largest chunk length PNG allows
constexpr int kLevel = 6;
constexpr uint8_t kFilterSub = 1;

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

// The filtered rows are cut into pieces of this many bytes, each deflated on its own
// (primed with the 32 KiB before it, so matches still reach back across the cut) and the
// pieces joined into one zlib stream. The cut depends only on the data, never on the
// number of threads, so the output is the same on every machine with the same zlib.
constexpr size_t kPiece = 256 * 1024;
constexpr size_t kWindow = 32 * 1024;

struct Piece {
  std::vector<uint8_t> deflated;
  uLong adler = 1;
  bool ok = false;
};

// Raw deflate of one piece; every piece but the last ends on a byte boundary with a
// sync flush, the last one with the final block.
void deflate_piece(const uint8_t* data, size_t begin, size_t end, bool last, Piece& out) {
  z_stream z{};
  if (deflateInit2(&z, kLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
  bool ok = true;
  if (begin > 0) {
    const size_t dict = std::min(kWindow, begin);
    ok = deflateSetDictionary(&z, data + begin - dict, uInt(dict)) == Z_OK;
  }
  out.deflated.resize(deflateBound(&z, uLong(end - begin)) + 16);
  z.next_in = const_cast<Bytef*>(data + begin);
  z.avail_in = uInt(end - begin);
  z.next_out = out.deflated.data();
  z.avail_out = uInt(out.deflated.size());
  if (ok) {
    const int rc = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    ok = last ? rc == Z_STREAM_END : (rc == Z_OK && z.avail_in == 0 && z.avail_out > 0);
  }
  out.deflated.resize(out.deflated.size() - z.avail_out);
  deflateEnd(&z);
  out.adler = adler32(1, data + begin, uInt(end - begin));
  out.ok = ok;
}

// Deflates `data` into `out` as one zlib stream at level 6, using up to `threads` threads.
bool zlib_stream(const std::vector<uint8_t>& data, int threads, std::vector<uint8_t>& out) {
  const size_t n = std::max<size_t>(1, (data.size() + kPiece - 1) / kPiece);
  std::vector<Piece> pieces(n);
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i = next++; i < n; i = next++)
      deflate_piece(data.data(), i * kPiece, std::min(data.size(), (i + 1) * kPiece), i + 1 == n, pieces[i]);
  };
  std::vector<std::thread> pool;
  const size_t helpers = std::min<size_t>(n, size_t(std::max(threads, 1))) - 1;
  for (size_t t = 0; t < helpers; ++t) {
    try {
      pool.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer helpers; the calling thread does the rest
    }
  }
  work();
  for (std::thread& t : pool) t.join();

  out.push_back(0x78);  // deflate, 32 KiB window
  out.push_back(0x9C);  // default level class (6), no preset dictionary
  uLong adler = 1;
  for (size_t i = 0; i < n; ++i) {
    if (!pieces[i].ok) return false;
    out.insert(out.end(), pieces[i].deflated.begin(), pieces[i].deflated.end());
    const size_t len = std::min(data.size(), (i + 1) * kPiece) - i * kPiece;
    adler = adler32_combine(adler, pieces[i].adler, z_off_t(len));
    std::vector<uint8_t>().swap(pieces[i].deflated);
  }
  put32(out, uint32_t(adler));
  return true;
}

}  // namespace

Result<std::vector<uint8_t>> encode_png(uint32_t width, uint32_t height, PngColourType colour_type,
                                        std::span<const uint8_t> raster, int threads) {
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

  // The rows, each behind its filter type byte, then one zlib stream written straight
  // after a placeholder IDAT header.
  const size_t filtered_row = row + 1;
  std::vector<uint8_t> filtered(filtered_row * height);
  for (uint32_t y = 0; y < height; ++y)
    filter_sub(raster.data() + size_t(y) * row, filtered.data() + size_t(y) * filtered_row, row, bpp);
  const size_t idat_at = out.size();
  out.resize(out.size() + 8);
  if (!zlib_stream(filtered, threads, out)) return fail("zlib");
  std::vector<uint8_t>().swap(filtered);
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
