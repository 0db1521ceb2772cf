// Helpers shared by the AVIF tests: fixture files, PNG reading, box crafting.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace avif_test {

using Bytes = std::vector<uint8_t>;

std::string fixture_path(const std::string& name);
Bytes read_file(const std::string& path);
Bytes fixture(const std::string& name);

// A PNG decoded with libpng, every colour type expanded to RGBA. 16-bit files are
// reduced to their high byte, which is also how our converter reduces 16-bit samples.
struct Png {
  uint32_t width = 0, height = 0;
  int colour_type = -1, bit_depth = 0;
  std::vector<uint8_t> rgba;  // width * height * 4

  const uint8_t* px(uint32_t x, uint32_t y) const { return &rgba[(size_t(y) * width + x) * 4]; }
};
std::optional<Png> decode_png(const Bytes& png);

struct Chunk {
  std::string type;
  Bytes data;
};
// The chunks of a PNG file in order (no CRC check: libpng checks those).
std::vector<Chunk> png_chunks(const Bytes& png);

// The inflated IDAT stream of a PNG.
Bytes png_image_data(const Bytes& png);

// --- crafting ISO-BMFF boxes --------------------------------------------------------
void put16(Bytes& b, uint32_t v);
void put32(Bytes& b, uint32_t v);
void put64(Bytes& b, uint64_t v);
void put4cc(Bytes& b, const std::string& t);
Bytes box(const std::string& type, const Bytes& payload);
Bytes full_box(const std::string& type, uint8_t version, uint32_t flags, const Bytes& payload);
Bytes cat(std::initializer_list<Bytes> parts);

struct CraftItem {
  uint32_t id = 1;
  std::string type = "av01";
  Bytes data;
  std::optional<std::string> aux_type;  // an auxC property with this text (a NUL is added)
  Bytes aux_subtype;                    // bytes after the NUL
  bool protected_item = false;
  int extents = 1;  // the data is split into this many extents
};

struct CraftRef {
  std::string type;
  uint32_t from = 0;
  std::vector<uint32_t> to;
};

struct Craft {
  std::string major = "avif";
  std::vector<std::string> compatible = {"avif", "mif1", "miaf"};
  std::optional<uint32_t> primary = 1;
  std::string handler = "pict";
  std::vector<CraftItem> items;
  std::vector<CraftRef> refs;
  uint8_t iloc_version = 1;
  uint8_t infe_version = 2;
  uint8_t iref_version = 0;
  uint8_t construction_method = 0;  // 1: the data goes into an idat box in the meta box
  uint16_t data_reference_index = 0;
  int64_t extent_shift = 0;  // added to every extent offset
  bool mdat_largesize = false;
  bool mdat_size_zero = false;
  Bytes before_meta;  // extra top-level boxes between ftyp and meta
  Bytes after_mdat;   // extra top-level boxes at the end
};
Bytes craft(const Craft& c);

// The colour and alpha payloads of a fixture, read by our own container reader.
Bytes colour_payload(const std::string& fixture_name);
Bytes alpha_payload(const std::string& fixture_name);

}  // namespace avif_test

namespace avif_test {

// One frame of a YUV4MPEG2 file as written by avifdec: planes of 8- or 16-bit samples.
struct Y4m {
  uint32_t width = 0, height = 0;
  int bits = 8;
  int shift_x = 1, shift_y = 1;
  bool mono = false;
  bool full_range = true;
  std::vector<uint32_t> y, u, v;
  uint32_t cw() const { return (width + (1u << shift_x) - 1) >> shift_x; }
  uint32_t Y(uint32_t x, uint32_t r) const { return y[size_t(r) * width + x]; }
  uint32_t U(uint32_t x, uint32_t r) const { return u[size_t(r >> shift_y) * cw() + (x >> shift_x)]; }
  uint32_t V(uint32_t x, uint32_t r) const { return v[size_t(r >> shift_y) * cw() + (x >> shift_x)]; }
};
Y4m read_y4m(const std::string& path);

}  // namespace avif_test
