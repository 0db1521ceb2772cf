#include "support.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "avif/container.h"

namespace avif_test {

std::string fixture_path(const std::string& name) { return std::string(AVIF_FIXTURE_DIR) + "/" + name; }

Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Bytes fixture(const std::string& name) { return read_file(fixture_path(name)); }

std::optional<Png> decode_png(const Bytes& bytes) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
  Png png;
  png.width = image.width;
  png.height = image.height;
  // Colour type and depth straight from IHDR.
  if (bytes.size() >= 33) {
    png.bit_depth = bytes[24];
    png.colour_type = bytes[25];
  }
  if (png.bit_depth == 16) {
    // The simplified API would turn 16-bit data into linear light: read the raw samples.
    png_image_free(&image);
    png_structp rp = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(rp);
    struct Source {
      const Bytes* b;
      size_t at;
    } src{&bytes, 0};
    if (setjmp(png_jmpbuf(rp))) {
      png_destroy_read_struct(&rp, &info, nullptr);
      return std::nullopt;
    }
    png_set_read_fn(rp, &src, [](png_structp p, png_bytep out, png_size_t n) {
      auto* s = static_cast<Source*>(png_get_io_ptr(p));
      if (s->at + n > s->b->size()) png_error(p, "short");
      std::memcpy(out, s->b->data() + s->at, n);
      s->at += n;
    });
    png_read_info(rp, info);
    png_set_expand(rp);
    png_set_gray_to_rgb(rp);
    png_set_add_alpha(rp, 0xFFFF, PNG_FILLER_AFTER);
    png_set_swap(rp);  // little-endian samples, so the high byte is the second of each pair
    png_read_update_info(rp, info);
    std::vector<uint8_t> raw(size_t(png.width) * png.height * 8);
    std::vector<png_bytep> rows(png.height);
    for (uint32_t y = 0; y < png.height; ++y) rows[y] = raw.data() + size_t(y) * png.width * 8;
    png_read_image(rp, rows.data());
    png_destroy_read_struct(&rp, &info, nullptr);
    png.rgba.resize(size_t(png.width) * png.height * 4);
    for (size_t i = 0; i < png.rgba.size(); ++i) png.rgba[i] = raw[2 * i + 1];
    return png;
  }
  image.format = PNG_FORMAT_RGBA;
  png.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, png.rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  return png;
}

std::vector<Chunk> png_chunks(const Bytes& png) {
  std::vector<Chunk> chunks;
  size_t at = 8;
  while (at + 12 <= png.size()) {
    const uint32_t len = (uint32_t(png[at]) << 24) | (uint32_t(png[at + 1]) << 16) | (uint32_t(png[at + 2]) << 8) |
                         png[at + 3];
    if (at + 12 + len > png.size()) break;
    Chunk c;
    c.type.assign(reinterpret_cast<const char*>(&png[at + 4]), 4);
    c.data.assign(png.begin() + ptrdiff_t(at + 8), png.begin() + ptrdiff_t(at + 8 + len));
    chunks.push_back(std::move(c));
    at += 12 + len;
  }
  return chunks;
}

Bytes png_image_data(const Bytes& png) {
  Bytes stream;
  for (const Chunk& c : png_chunks(png))
    if (c.type == "IDAT") stream.insert(stream.end(), c.data.begin(), c.data.end());
  Bytes out(1 << 20);
  z_stream z{};
  inflateInit(&z);
  z.next_in = stream.data();
  z.avail_in = uInt(stream.size());
  Bytes result;
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    rc = inflate(&z, Z_NO_FLUSH);
    result.insert(result.end(), out.data(), out.data() + (out.size() - z.avail_out));
  }
  inflateEnd(&z);
  if (rc != Z_STREAM_END) return {};
  return result;
}

void put16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v));
}
void put32(Bytes& b, uint32_t v) {
  put16(b, v >> 16);
  put16(b, v & 0xFFFF);
}
void put64(Bytes& b, uint64_t v) {
  put32(b, uint32_t(v >> 32));
  put32(b, uint32_t(v));
}
void put4cc(Bytes& b, const std::string& t) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(i < int(t.size()) ? t[i] : ' '));
}

Bytes box(const std::string& type, const Bytes& payload) {
  Bytes b;
  put32(b, uint32_t(payload.size() + 8));
  put4cc(b, type);
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

Bytes full_box(const std::string& type, uint8_t version, uint32_t flags, const Bytes& payload) {
  Bytes p;
  put32(p, (uint32_t(version) << 24) | flags);
  p.insert(p.end(), payload.begin(), payload.end());
  return box(type, p);
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

namespace {

void put_id(Bytes& b, uint32_t id, bool wide) {
  if (wide)
    put32(b, id);
  else
    put16(b, id);
}

// The meta box, with item data at `data_base` (the file offset of the first data byte).
Bytes meta_box(const Craft& c, uint64_t data_base) {
  Bytes hdlr_p;
  put32(hdlr_p, 0);
  put4cc(hdlr_p, c.handler);
  for (int i = 0; i < 3; ++i) put32(hdlr_p, 0);
  hdlr_p.push_back(0);
  Bytes hdlr = full_box("hdlr", 0, 0, hdlr_p);

  Bytes pitm;
  if (c.primary) {
    Bytes p;
    put16(p, *c.primary);
    pitm = full_box("pitm", 0, 0, p);
  }

  Bytes infes;
  for (const CraftItem& it : c.items) {
    Bytes p;
    put_id(p, it.id, c.infe_version == 3);
    put16(p, it.protected_item ? 1 : 0);
    if (c.infe_version >= 2) put4cc(p, it.type);
    p.push_back(0);  // empty name
    infes = cat({infes, full_box("infe", c.infe_version, 0, p)});
  }
  Bytes iinf_p;
  put16(iinf_p, uint32_t(c.items.size()));
  iinf_p.insert(iinf_p.end(), infes.begin(), infes.end());
  Bytes iinf = full_box("iinf", 0, 0, iinf_p);

  Bytes iloc_p;
  iloc_p.push_back(0x44);  // offset and length: 4 bytes each
  iloc_p.push_back(0x00);  // no base offset, no index
  const bool wide_ids = c.iloc_version == 2;
  if (wide_ids)
    put32(iloc_p, uint32_t(c.items.size()));
  else
    put16(iloc_p, uint32_t(c.items.size()));
  uint64_t at = 0;
  for (const CraftItem& it : c.items) {
    put_id(iloc_p, it.id, wide_ids);
    if (c.iloc_version >= 1) put16(iloc_p, c.construction_method);
    put16(iloc_p, c.data_reference_index);
    put16(iloc_p, uint32_t(it.extents));
    const size_t n = it.data.size();
    size_t done = 0;
    for (int k = 0; k < it.extents; ++k) {
      const size_t len = k + 1 == it.extents ? n - done : n / size_t(it.extents);
      const uint64_t base = c.construction_method == 1 ? 0 : data_base;
      put32(iloc_p, uint32_t(int64_t(base + at + done) + c.extent_shift));
      put32(iloc_p, uint32_t(len));
      done += len;
    }
    at += n;
  }
  Bytes iloc = full_box("iloc", c.iloc_version, 0, iloc_p);

  Bytes iref;
  if (!c.refs.empty()) {
    Bytes children;
    for (const CraftRef& r : c.refs) {
      Bytes p;
      put_id(p, r.from, c.iref_version == 1);
      put16(p, uint32_t(r.to.size()));
      for (uint32_t t : r.to) put_id(p, t, c.iref_version == 1);
      children = cat({children, box(r.type, p)});
    }
    iref = full_box("iref", c.iref_version, 0, children);
  }

  Bytes iprp;
  {
    Bytes props, ipma_p;
    uint32_t count = 0, entries = 0;
    Bytes assoc;
    for (const CraftItem& it : c.items) {
      if (!it.aux_type) continue;
      Bytes p(it.aux_type->begin(), it.aux_type->end());
      p.push_back(0);
      p.insert(p.end(), it.aux_subtype.begin(), it.aux_subtype.end());
      props = cat({props, full_box("auxC", 0, 0, p)});
      ++count;
      put16(assoc, it.id);
      assoc.push_back(1);
      assoc.push_back(uint8_t(0x80 | count));
      ++entries;
    }
    put32(ipma_p, entries);
    ipma_p.insert(ipma_p.end(), assoc.begin(), assoc.end());
    iprp = box("iprp", cat({box("ipco", props), full_box("ipma", 0, 0, ipma_p)}));
  }

  Bytes idat;
  if (c.construction_method == 1) {
    Bytes all;
    for (const CraftItem& it : c.items) all.insert(all.end(), it.data.begin(), it.data.end());
    idat = box("idat", all);
  }
  return full_box("meta", 0, 0, cat({hdlr, pitm, iinf, iloc, iref, iprp, idat}));
}

}  // namespace

Bytes craft(const Craft& c) {
  Bytes ftyp_p;
  put4cc(ftyp_p, c.major);
  put32(ftyp_p, 0);
  for (const std::string& b : c.compatible) put4cc(ftyp_p, b);
  const Bytes ftyp = box("ftyp", ftyp_p);

  Bytes data;
  for (const CraftItem& it : c.items) data.insert(data.end(), it.data.begin(), it.data.end());
  const size_t mdat_header = c.mdat_largesize ? 16 : 8;
  const size_t meta_size = meta_box(c, 0).size();
  const uint64_t data_base = ftyp.size() + c.before_meta.size() + meta_size + mdat_header;
  const Bytes meta = meta_box(c, data_base);

  Bytes mdat;
  if (c.mdat_largesize) {
    put32(mdat, 1);
    put4cc(mdat, "mdat");
    put64(mdat, data.size() + 16);
  } else {
    put32(mdat, c.mdat_size_zero ? 0 : uint32_t(data.size() + 8));
    put4cc(mdat, "mdat");
  }
  mdat.insert(mdat.end(), data.begin(), data.end());
  return cat({ftyp, c.before_meta, meta, mdat, c.after_mdat});
}

Bytes colour_payload(const std::string& name) {
  auto items = tw::avif::parse_container(fixture(name));
  if (!items) throw std::runtime_error(name + ": " + items.error());
  return items->colour;
}

Bytes alpha_payload(const std::string& name) {
  auto items = tw::avif::parse_container(fixture(name));
  if (!items || !items->alpha) throw std::runtime_error(name + ": no alpha");
  return *items->alpha;
}

}  // namespace avif_test

namespace avif_test {

Y4m read_y4m(const std::string& path) {
  const Bytes b = read_file(path);
  const auto nl = std::find(b.begin(), b.end(), uint8_t('\n'));
  const std::string header(b.begin(), nl);
  Y4m f;
  std::string colour = "420jpeg";
  size_t at = 0;
  while (at < header.size()) {
    size_t end = header.find(' ', at);
    if (end == std::string::npos) end = header.size();
    const std::string tok = header.substr(at, end - at);
    if (tok[0] == 'W') f.width = uint32_t(std::stoul(tok.substr(1)));
    if (tok[0] == 'H') f.height = uint32_t(std::stoul(tok.substr(1)));
    if (tok[0] == 'C') colour = tok.substr(1);
    if (tok == "XCOLORRANGE=LIMITED") f.full_range = false;
    at = end + 1;
  }
  if (colour.rfind("mono", 0) == 0) {
    f.mono = true;
    f.bits = colour.size() > 4 ? std::stoi(colour.substr(4)) : 8;
  } else {
    if (colour.rfind("444", 0) == 0) f.shift_x = f.shift_y = 0;
    if (colour.rfind("422", 0) == 0) f.shift_y = 0;
    const size_t p = colour.rfind('p');
    if (p != std::string::npos && p + 1 < colour.size() && std::isdigit(uint8_t(colour[p + 1])))
      f.bits = std::stoi(colour.substr(p + 1));
  }
  size_t pos = size_t(nl - b.begin()) + 1;
  pos = size_t(std::find(b.begin() + ptrdiff_t(pos), b.end(), uint8_t('\n')) - b.begin()) + 1;  // FRAME line
  const size_t bytes_per = f.bits > 8 ? 2 : 1;
  auto plane = [&](std::vector<uint32_t>& out, size_t count) {
    out.resize(count);
    for (size_t i = 0; i < count; ++i, pos += bytes_per) {
      if (pos + bytes_per > b.size()) throw std::runtime_error(path + ": short y4m");
      out[i] = bytes_per == 2 ? uint32_t(b[pos]) | (uint32_t(b[pos + 1]) << 8) : b[pos];
    }
  };
  plane(f.y, size_t(f.width) * f.height);
  if (!f.mono) {
    const size_t ch = (f.height + (1u << f.shift_y) - 1) >> f.shift_y;
    plane(f.u, f.cw() * ch);
    plane(f.v, f.cw() * ch);
  }
  return f;
}

}  // namespace avif_test
