#include "avif/container.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace tw::avif {
namespace {

constexpr uint32_t fourcc(const char (&s)[5]) {
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
         (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

// A bounds-checked cursor over a byte range; every read says whether it fitted.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : b_(bytes) {}

  size_t left() const { return b_.size() - pos_; }
  size_t pos() const { return pos_; }
  std::span<const uint8_t> rest() const { return b_.subspan(pos_); }

  bool skip(size_t n) {
    if (n > left()) return false;
    pos_ += n;
    return true;
  }
  bool u8(uint8_t& v) {
    if (left() < 1) return false;
    v = b_[pos_++];
    return true;
  }
  bool u16(uint32_t& v) {
    if (left() < 2) return false;
    v = (uint32_t(b_[pos_]) << 8) | b_[pos_ + 1];
    pos_ += 2;
    return true;
  }
  bool u32(uint32_t& v) {
    if (left() < 4) return false;
    v = (uint32_t(b_[pos_]) << 24) | (uint32_t(b_[pos_ + 1]) << 16) | (uint32_t(b_[pos_ + 2]) << 8) |
        b_[pos_ + 3];
    pos_ += 4;
    return true;
  }
  bool u64(uint64_t& v) {
    uint32_t hi = 0, lo = 0;
    if (left() < 8) return false;
    u32(hi);
    u32(lo);
    v = (uint64_t(hi) << 32) | lo;
    return true;
  }
  // An unsigned number of 0, 2 (for item ids), 4 or 8 bytes.
  bool sized(unsigned bytes, uint64_t& v) {
    uint32_t v32 = 0;
    switch (bytes) {
      case 0: v = 0; return true;
      case 2: if (!u16(v32)) return false; v = v32; return true;
      case 4: if (!u32(v32)) return false; v = v32; return true;
      case 8: return u64(v);
      default: return false;
    }
  }
  // Version and flags of a full box.
  bool full_header(uint8_t& version, uint32_t& flags) {
    uint32_t vf = 0;
    if (!u32(vf)) return false;
    version = uint8_t(vf >> 24);
    flags = vf & 0xFFFFFF;
    return true;
  }

 private:
  std::span<const uint8_t> b_;
  size_t pos_ = 0;
};

struct Box {
  uint32_t type = 0;
  std::span<const uint8_t> payload;
  uint64_t payload_offset = 0;  // position of the payload in the file
};

// Splits `bytes` (which sit at `file_offset` in the file) into the boxes that exactly
// tile it. A size that runs past the end, a header that does not fit, or bytes left over
// that cannot hold a box header all make the whole range unreadable. A size of 0 ("to the
// end of the file") is only meaningful at the top level.
Result<std::vector<Box>> split_boxes(std::span<const uint8_t> bytes, uint64_t file_offset, bool top_level) {
  std::vector<Box> boxes;
  Reader r(bytes);
  while (r.left() > 0) {
    const size_t start = r.pos();
    uint32_t size32 = 0, type = 0;
    if (!r.u32(size32) || !r.u32(type)) return fail("truncated box header");
    uint64_t size = size32;
    size_t header = 8;
    if (size32 == 1) {
      if (!r.u64(size)) return fail("truncated box header");
      header = 16;
    } else if (size32 == 0) {
      if (!top_level) return fail("box size 0 inside a container");
      size = bytes.size() - start;
    }
    if (type == fourcc("uuid")) {
      if (!r.skip(16)) return fail("truncated box header");
      header += 16;
    }
    if (size < header) return fail("box smaller than its header");
    if (size > bytes.size() - start) return fail("box runs past its container");
    Box box;
    box.type = type;
    box.payload = bytes.subspan(start + header, size_t(size) - header);
    box.payload_offset = file_offset + start + header;
    boxes.push_back(box);
    r.skip(size_t(size) - (r.pos() - start));
  }
  return boxes;
}

struct ItemInfo {
  uint32_t id = 0;
  uint32_t type = 0;  // 0 when the entry carries no type (versions 0 and 1)
  bool protected_item = false;
};

struct Extent {
  uint64_t offset = 0;
  uint64_t length = 0;  // 0: to the end of the file
};

struct ItemLocation {
  uint32_t id = 0;
  uint8_t construction_method = 0;
  uint32_t data_reference_index = 0;
  uint64_t base_offset = 0;
  std::vector<Extent> extents;
};

struct Reference {
  uint32_t type = 0;
  uint32_t from = 0;
  std::vector<uint32_t> to;
};

struct Range {
  uint64_t begin = 0, end = 0;
};

struct Meta {
  bool has_handler = false;
  std::optional<uint32_t> primary;
  std::vector<ItemInfo> items;
  std::vector<ItemLocation> locations;
  std::vector<Reference> references;
  std::vector<Box> properties;                              // in property-index order, from 1
  std::vector<std::pair<uint32_t, std::vector<uint16_t>>> associations;  // item -> property indices
  // Item ids seen so far, so that a second description, location or association of the
  // same item is found without comparing every pair.
  std::unordered_set<uint32_t> described, located;
  std::unordered_map<uint32_t, size_t> association_of;  // item -> its entry in associations
};

Result<bool> read_handler(const Box& box, Meta& meta) {
  Reader r(box.payload);
  uint8_t version = 0;
  uint32_t flags = 0, pre_defined = 0, handler = 0;
  if (!r.full_header(version, flags) || !r.u32(pre_defined) || !r.u32(handler)) return fail("hdlr too short");
  if (version != 0) return fail("hdlr version");
  if (handler != fourcc("pict")) return fail("handler is not pict");
  meta.has_handler = true;
  return true;
}

Result<bool> read_primary(const Box& box, Meta& meta) {
  Reader r(box.payload);
  uint8_t version = 0;
  uint32_t flags = 0;
  uint64_t id = 0;
  if (!r.full_header(version, flags)) return fail("pitm too short");
  if (version > 1) return fail("pitm version");
  if (!r.sized(version == 0 ? 2 : 4, id)) return fail("pitm too short");
  meta.primary = uint32_t(id);
  return true;
}

Result<bool> read_item_infos(const Box& box, uint64_t offset, Meta& meta) {
  Reader r(box.payload);
  uint8_t version = 0;
  uint32_t flags = 0;
  uint64_t count = 0;
  if (!r.full_header(version, flags) || !r.sized(version == 0 ? 2 : 4, count)) return fail("iinf too short");
  auto children = split_boxes(r.rest(), offset + r.pos(), false);
  if (!children) return fail(children.error());
  if (children->size() != count) return fail("iinf entry count");
  for (const Box& entry : *children) {
    if (entry.type != fourcc("infe")) return fail("iinf holds something other than infe");
    Reader e(entry.payload);
    uint8_t ev = 0;
    uint32_t ef = 0, protection = 0;
    uint64_t id = 0;
    ItemInfo info;
    if (!e.full_header(ev, ef)) return fail("infe too short");
    if (ev > 3) return fail("infe version");
    if (!e.sized(ev == 3 ? 4 : 2, id) || !e.u16(protection)) return fail("infe too short");
    if (ev >= 2 && !e.u32(info.type)) return fail("infe too short");
    info.id = uint32_t(id);
    info.protected_item = protection != 0;
    if (!meta.described.insert(info.id).second) return fail("item described twice");
    meta.items.push_back(info);
  }
  return true;
}

Result<bool> read_locations(const Box& box, Meta& meta) {
  Reader r(box.payload);
  uint8_t version = 0, sizes_a = 0, sizes_b = 0;
  uint32_t flags = 0;
  uint64_t count = 0;
  if (!r.full_header(version, flags)) return fail("iloc too short");
  if (version > 2) return fail("iloc version");
  if (!r.u8(sizes_a) || !r.u8(sizes_b)) return fail("iloc too short");
  const unsigned offset_size = sizes_a >> 4, length_size = sizes_a & 15, base_offset_size = sizes_b >> 4;
  const unsigned index_size = version >= 1 ? (sizes_b & 15) : 0;
  for (unsigned s : {offset_size, length_size, base_offset_size, index_size})
    if (s != 0 && s != 4 && s != 8) return fail("iloc field size");
  if (!r.sized(version < 2 ? 2 : 4, count)) return fail("iloc too short");
  // Each entry takes at least 2 bytes (more in truth): a count that cannot fit is a lie,
  // found before anything is reserved for it.
  if (count > r.left() / 2) return fail("iloc item count");
  for (uint64_t i = 0; i < count; ++i) {
    ItemLocation loc;
    uint64_t id = 0, ref = 0, extent_count = 0;
    if (!r.sized(version < 2 ? 2 : 4, id)) return fail("iloc too short");
    loc.id = uint32_t(id);
    if (version >= 1) {
      uint32_t method = 0;
      if (!r.u16(method)) return fail("iloc too short");
      loc.construction_method = uint8_t(method & 15);
    }
    if (!r.sized(2, ref) || !r.sized(base_offset_size, loc.base_offset) || !r.sized(2, extent_count))
      return fail("iloc too short");
    loc.data_reference_index = uint32_t(ref);
    const uint64_t per_extent = index_size + offset_size + length_size;
    if (per_extent > 0 && extent_count > r.left() / per_extent) return fail("iloc extent count");
    // Extents without fields all mean "the whole file"; two of them already hold more
    // than the file, so keeping more than two would change nothing but the memory used.
    const uint64_t kept = per_extent > 0 ? extent_count : std::min<uint64_t>(extent_count, 2);
    loc.extents.reserve(size_t(kept));
    for (uint64_t k = 0; k < kept; ++k) {
      uint64_t index = 0;
      Extent ext;
      if (!r.sized(index_size, index) || !r.sized(offset_size, ext.offset) || !r.sized(length_size, ext.length))
        return fail("iloc too short");
      loc.extents.push_back(ext);
    }
    if (!meta.located.insert(loc.id).second) return fail("item located twice");
    meta.locations.push_back(std::move(loc));
  }
  return true;
}

Result<bool> read_references(const Box& box, uint64_t offset, Meta& meta) {
  Reader r(box.payload);
  uint8_t version = 0;
  uint32_t flags = 0;
  if (!r.full_header(version, flags)) return fail("iref too short");
  if (version > 1) return fail("iref version");
  const unsigned id_size = version == 0 ? 2 : 4;
  auto children = split_boxes(r.rest(), offset + r.pos(), false);
  if (!children) return fail(children.error());
  for (const Box& child : *children) {
    Reader c(child.payload);
    Reference ref;
    uint64_t from = 0;
    uint32_t count = 0;
    ref.type = child.type;
    if (!c.sized(id_size, from) || !c.u16(count)) return fail("iref entry too short");
    ref.from = uint32_t(from);
    if (count > c.left() / id_size) return fail("iref entry too short");
    ref.to.reserve(count);
    for (uint32_t k = 0; k < count; ++k) {
      uint64_t to = 0;
      if (!c.sized(id_size, to)) return fail("iref entry too short");
      ref.to.push_back(uint32_t(to));
    }
    meta.references.push_back(std::move(ref));
  }
  return true;
}

Result<bool> read_properties(const Box& box, uint64_t offset, Meta& meta) {
  auto children = split_boxes(box.payload, offset, false);
  if (!children) return fail(children.error());
  bool seen_container = false;
  std::vector<Box> associations;
  for (const Box& child : *children) {
    if (child.type == fourcc("ipco")) {
      if (seen_container) return fail("two ipco boxes");
      seen_container = true;
      auto props = split_boxes(child.payload, child.payload_offset, false);
      if (!props) return fail(props.error());
      meta.properties = std::move(props.value());
    } else if (child.type == fourcc("ipma")) {
      associations.push_back(child);
    }
  }
  if (!seen_container) return fail("iprp without ipco");
  for (const Box& ipma : associations) {
    Reader r(ipma.payload);
    uint8_t version = 0;
    uint32_t flags = 0, count = 0;
    if (!r.full_header(version, flags) || !r.u32(count)) return fail("ipma too short");
    if (version > 1) return fail("ipma version");
    if (count > r.left() / 3) return fail("ipma entry count");
    for (uint32_t i = 0; i < count; ++i) {
      uint64_t id = 0;
      uint8_t n = 0;
      if (!r.sized(version == 0 ? 2 : 4, id) || !r.u8(n)) return fail("ipma too short");
      std::vector<uint16_t> indices;
      for (uint8_t k = 0; k < n; ++k) {
        uint32_t index = 0;
        if (flags & 1) {
          if (!r.u16(index)) return fail("ipma too short");
          index &= 0x7FFF;
        } else {
          uint8_t small = 0;
          if (!r.u8(small)) return fail("ipma too short");
          index = small & 0x7F;
        }
        if (index > meta.properties.size()) return fail("ipma names a missing property");
        if (index != 0) indices.push_back(uint16_t(index));
      }
      if (!meta.association_of.emplace(uint32_t(id), meta.associations.size()).second)
        return fail("item associated twice");
      meta.associations.emplace_back(uint32_t(id), std::move(indices));
    }
  }
  return true;
}

Result<Meta> read_meta(const Box& box) {
  Reader r(box.payload);
  uint8_t version = 0;
  uint32_t flags = 0;
  if (!r.full_header(version, flags)) return fail("meta too short");
  if (version != 0) return fail("meta version");
  auto children = split_boxes(r.rest(), box.payload_offset + 4, false);
  if (!children) return fail(children.error());
  Meta meta;
  // Each of these may appear once; a second one would make the file ambiguous.
  bool seen_hdlr = false, seen_pitm = false, seen_iinf = false, seen_iloc = false, seen_iref = false,
       seen_iprp = false;
  auto once = [](bool& seen) {
    if (seen) return false;
    seen = true;
    return true;
  };
  for (const Box& child : *children) {
    Result<bool> step = true;
    if (child.type == fourcc("hdlr")) {
      if (!once(seen_hdlr)) return fail("two hdlr boxes");
      step = read_handler(child, meta);
    } else if (child.type == fourcc("pitm")) {
      if (!once(seen_pitm)) return fail("two pitm boxes");
      step = read_primary(child, meta);
    } else if (child.type == fourcc("iinf")) {
      if (!once(seen_iinf)) return fail("two iinf boxes");
      step = read_item_infos(child, child.payload_offset, meta);
    } else if (child.type == fourcc("iloc")) {
      if (!once(seen_iloc)) return fail("two iloc boxes");
      step = read_locations(child, meta);
    } else if (child.type == fourcc("iref")) {
      if (!once(seen_iref)) return fail("two iref boxes");
      step = read_references(child, child.payload_offset, meta);
    } else if (child.type == fourcc("iprp")) {
      if (!once(seen_iprp)) return fail("two iprp boxes");
      step = read_properties(child, child.payload_offset, meta);
    }
    if (!step) return fail(step.error());
  }
  if (!meta.has_handler) return fail("meta without a pict handler");
  if (!meta.primary) return fail("no primary item");
  return meta;
}

const ItemInfo* find_info(const Meta& meta, uint32_t id) {
  for (const ItemInfo& info : meta.items)
    if (info.id == id) return &info;
  return nullptr;
}

bool is_alpha_item(const Meta& meta, uint32_t id) {
  const auto found = meta.association_of.find(id);
  if (found == meta.association_of.end()) return false;
  for (uint16_t index : meta.associations[found->second].second) {
    const Box& prop = meta.properties[index - 1];
    if (prop.type != fourcc("auxC")) continue;
    Reader r(prop.payload);
    uint8_t version = 0;
    uint32_t flags = 0;
    if (!r.full_header(version, flags)) continue;
    std::span<const uint8_t> rest = r.rest();
    const auto nul = std::find(rest.begin(), rest.end(), uint8_t(0));
    const std::string_view type(reinterpret_cast<const char*>(rest.data()), size_t(nul - rest.begin()));
    if (type == kAlphaAuxType) return true;
  }
  return false;
}

// The item's bytes: its extents joined in order. Only data that lies inside one media
// data box of this file counts; data in the meta box, in other items or in other files
// is refused.
Result<std::vector<uint8_t>> item_data(const Meta& meta, uint32_t id, std::span<const uint8_t> file,
                                       const std::vector<Range>& media) {
  const ItemLocation* loc = nullptr;
  for (const ItemLocation& l : meta.locations)
    if (l.id == id) loc = &l;
  if (!loc) return fail("item has no location");
  if (loc->construction_method != 0 || loc->data_reference_index != 0) return fail("item data is not in this file");
  if (loc->extents.empty()) return fail("item has no data");
  std::vector<Range> ranges;
  uint64_t total = 0;
  for (const Extent& ext : loc->extents) {
    const uint64_t begin = loc->base_offset + ext.offset;
    if (begin < loc->base_offset || begin > file.size()) return fail("extent outside the file");
    const uint64_t length = ext.length == 0 ? file.size() - begin : ext.length;
    if (length > file.size() - begin) return fail("extent outside the file");
    const Range range{begin, begin + length};
    const bool inside = std::any_of(media.begin(), media.end(), [&](const Range& m) {
      return range.begin >= m.begin && range.end <= m.end;
    });
    if (!inside) return fail("extent outside the media data");
    total += length;
    ranges.push_back(range);
  }
  // Every extent lies inside the file, but extents may repeat: an item can never
  // honestly hold more bytes than the file, and that is checked before reserving.
  if (total > file.size()) return fail("item larger than the file");
  std::vector<uint8_t> data;
  data.reserve(size_t(total));
  for (const Range& range : ranges)
    data.insert(data.end(), file.begin() + ptrdiff_t(range.begin), file.begin() + ptrdiff_t(range.end));
  return data;
}

}  // namespace

Result<AvifItems> parse_container(std::span<const uint8_t> file) {
  auto top = split_boxes(file, 0, true);
  if (!top) return fail(top.error());
  if (top->empty() || top->front().type != fourcc("ftyp")) return fail("no file type box first");
  {
    const Box& ftyp = top->front();
    if (ftyp.payload.size() < 8 || (ftyp.payload.size() - 8) % 4 != 0) return fail("ftyp size");
    Reader r(ftyp.payload);
    uint32_t major = 0;
    r.u32(major);
    if (major != fourcc("avif")) return fail("major brand is not avif");
  }
  const Box* meta_box = nullptr;
  std::vector<Range> media;
  for (const Box& box : *top) {
    if (box.type == fourcc("meta")) {
      if (meta_box) return fail("several meta boxes");
      meta_box = &box;
    } else if (box.type == fourcc("mdat")) {
      media.push_back({box.payload_offset, box.payload_offset + box.payload.size()});
    }
  }
  if (!meta_box) return fail("no meta box");
  auto meta = read_meta(*meta_box);
  if (!meta) return fail(meta.error());

  const uint32_t primary = *meta->primary;
  const ItemInfo* info = find_info(*meta, primary);
  if (!info) return fail("primary item not described");
  if (info->type != fourcc("av01")) return fail("primary item is not av01");
  if (info->protected_item) return fail("primary item is protected");

  AvifItems items;
  auto colour = item_data(*meta, primary, file, media);
  if (!colour) return fail(colour.error());
  items.colour = std::move(colour.value());

  std::optional<uint32_t> alpha;
  for (const Reference& ref : meta->references) {
    if (ref.type != fourcc("auxl") || ref.from == primary) continue;
    if (std::find(ref.to.begin(), ref.to.end(), primary) == ref.to.end()) continue;
    if (is_alpha_item(*meta, ref.from)) {
      alpha = ref.from;
      break;
    }
  }
  if (alpha) {
    const ItemInfo* alpha_info = find_info(*meta, *alpha);
    if (alpha_info && alpha_info->protected_item) return fail("alpha item is protected");
    auto data = item_data(*meta, *alpha, file, media);
    if (!data) return fail(data.error());
    items.alpha = std::move(data.value());
    for (const Reference& ref : meta->references) {
      if (ref.type == fourcc("prem") && ref.from == primary &&
          std::find(ref.to.begin(), ref.to.end(), *alpha) != ref.to.end())
        items.premultiplied_alpha = true;
    }
  }
  return items;
}

}  // namespace tw::avif
