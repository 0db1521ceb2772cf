// The container reader on files assembled box by box around real AV1 payloads.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "avif/avif_to_png.h"
#include "avif/container.h"
#include "support.h"

using namespace avif_test;
using tw::avif::parse_container;

namespace {

const std::string kAlpha = tw::avif::kAlphaAuxType;

// A picture with colour item 1 and, when alpha data is given, alpha item 2.
Craft picture(const Bytes& colour, const Bytes& alpha = {}) {
  Craft c;
  CraftItem item;
  item.id = 1;
  item.data = colour;
  c.items.push_back(item);
  if (!alpha.empty()) {
    CraftItem a;
    a.id = 2;
    a.data = alpha;
    a.aux_type = kAlpha;
    c.items.push_back(a);
    c.refs.push_back({"auxl", 2, {1}});
  }
  return c;
}

struct Payloads {
  Bytes colour = colour_payload("rgb420_8bit_37x21.avif");
  Bytes alpha = alpha_payload("alpha_8bit_444_37x21.avif");
};
const Payloads& payloads() {
  static const Payloads p;
  return p;
}

TEST(Container, ReadsCraftedPictureLikeTheEncoderWrote) {
  const Bytes file = craft(picture(payloads().colour, payloads().alpha));
  auto items = parse_container(file);
  ASSERT_TRUE(items) << items.error();
  EXPECT_EQ(items->colour, payloads().colour);
  ASSERT_TRUE(items->alpha);
  EXPECT_EQ(*items->alpha, payloads().alpha);
  EXPECT_FALSE(items->premultiplied_alpha);
  EXPECT_TRUE(tw::avif_to_png(file));
}

TEST(Container, AcceptsEveryEncodingOfTheSameItems) {
  struct Variant {
    const char* what;
    std::function<void(Craft&)> apply;
  };
  const Variant variants[] = {
      {"iloc version 0", [](Craft& c) { c.iloc_version = 0; }},
      {"iloc version 2", [](Craft& c) { c.iloc_version = 2; }},
      {"infe version 3", [](Craft& c) { c.infe_version = 3; }},
      {"iref version 1", [](Craft& c) { c.iref_version = 1; }},
      {"data in three extents", [](Craft& c) { c.items[0].extents = 3; c.items[1].extents = 2; }},
      {"mdat with a 64-bit size", [](Craft& c) { c.mdat_largesize = true; }},
      {"mdat to the end of the file", [](Craft& c) { c.mdat_size_zero = true; }},
      {"free and uuid boxes", [](Craft& c) { c.before_meta = cat({box("free", Bytes(5, 0)), box("uuid", Bytes(20, 7))}); }},
      {"alpha subtype after the NUL", [](Craft& c) { c.items[1].aux_subtype = {1, 2, 3}; }},
  };
  for (const Variant& v : variants) {
    Craft c = picture(payloads().colour, payloads().alpha);
    v.apply(c);
    auto items = parse_container(craft(c));
    ASSERT_TRUE(items) << v.what << ": " << items.error();
    EXPECT_EQ(items->colour, payloads().colour) << v.what;
    ASSERT_TRUE(items->alpha) << v.what;
    EXPECT_EQ(*items->alpha, payloads().alpha) << v.what;
  }
}

TEST(Container, RefusesWhatIsNotAStillPictureInThisFile) {
  struct Variant {
    const char* what;
    std::function<void(Craft&)> apply;
  };
  const Variant variants[] = {
      {"major brand mif1", [](Craft& c) { c.major = "mif1"; }},
      {"major brand avis", [](Craft& c) { c.major = "avis"; c.compatible = {"avif", "avis"}; }},
      {"no primary item", [](Craft& c) { c.primary.reset(); }},
      {"primary item not described", [](Craft& c) { c.primary = 7; }},
      {"primary item is a grid", [](Craft& c) { c.items[0].type = "grid"; }},
      {"primary item is HEVC", [](Craft& c) { c.items[0].type = "hvc1"; }},
      {"primary item has no type", [](Craft& c) { c.infe_version = 1; }},
      {"primary item protected", [](Craft& c) { c.items[0].protected_item = true; }},
      {"alpha item protected", [](Craft& c) { c.items[1].protected_item = true; }},
      {"data inside the meta box", [](Craft& c) { c.construction_method = 1; }},
      {"data from item offsets", [](Craft& c) { c.construction_method = 2; }},
      {"data in another file", [](Craft& c) { c.data_reference_index = 1; }},
      {"extent before the media data", [](Craft& c) { c.extent_shift = -9; }},
      {"extent past the media data", [](Craft& c) { c.extent_shift = 3; c.after_mdat = box("free", Bytes(16, 0)); }},
      {"extent past the file", [](Craft& c) { c.extent_shift = 1 << 20; }},
      {"handler is not pict", [](Craft& c) { c.handler = "vide"; }},
      {"iloc version 3", [](Craft& c) { c.iloc_version = 3; }},
      {"infe version 4", [](Craft& c) { c.infe_version = 4; }},
      {"iref version 2", [](Craft& c) { c.iref_version = 2; }},
      {"item located twice", [](Craft& c) { c.items[1].id = 1; }},
  };
  for (const Variant& v : variants) {
    Craft c = picture(payloads().colour, payloads().alpha);
    v.apply(c);
    const Bytes file = craft(c);
    EXPECT_FALSE(parse_container(file)) << v.what;
    EXPECT_FALSE(tw::avif_to_png(file)) << v.what;
  }
}

TEST(Container, RefusesTopLevelBoxesOutOfPlace) {
  const Bytes good = craft(picture(payloads().colour));
  ASSERT_TRUE(parse_container(good));
  const size_t ftyp_size = good[3];
  const Bytes ftyp(good.begin(), good.begin() + ptrdiff_t(ftyp_size));
  const Bytes rest(good.begin() + ptrdiff_t(ftyp_size), good.end());
  struct Case {
    const char* what;
    Bytes file;
  };
  const Case cases[] = {
      {"ftyp not first", cat({box("free", {}), ftyp, rest})},
      {"two meta boxes", cat({ftyp, rest, full_box("meta", 0, 0, {})})},
      {"no meta box", cat({ftyp, box("mdat", payloads().colour)})},
      {"ftyp without brands", cat({box("ftyp", {'a', 'v', 'i', 'f'}), rest})},
      {"ftyp with a partial brand", cat({box("ftyp", {'a', 'v', 'i', 'f', 0, 0, 0, 0, 'm', 'i'}), rest})},
      {"trailing bytes that hold no box", cat({good, Bytes{0, 0, 0}})},
      {"size smaller than its header", cat({good, Bytes{0, 0, 0, 4, 'f', 'r', 'e', 'e'}})},
      {"64-bit size that runs past the end", cat({good, Bytes{0, 0, 0, 1, 'f', 'r', 'e', 'e', 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}})},
  };
  for (const Case& c : cases) EXPECT_FALSE(parse_container(c.file)) << c.what;
}

TEST(Container, SizeZeroOnlyAtTheTopLevel) {
  // A child box claiming "to the end" inside the meta box is refused.
  Craft c = picture(payloads().colour);
  c.before_meta = {};
  Bytes file = craft(c);
  const std::string pitm = "pitm";
  const auto at = std::search(file.begin(), file.end(), pitm.begin(), pitm.end());
  ASSERT_NE(at, file.end());
  std::fill(at - 4, at, 0);
  EXPECT_FALSE(parse_container(file));
}

TEST(Container, AlphaIsTheFirstQualifyingAuxiliaryItem) {
  const Bytes depth_data = payloads().alpha;
  const Bytes alpha_a = alpha_payload("alpha_8bit_444_37x21.avif");
  const Bytes alpha_b = colour_payload("mono_8bit_37x10.avif");
  struct Case {
    const char* what;
    std::function<void(Craft&)> apply;
    std::optional<Bytes> alpha;
    bool premultiplied;
  };
  auto add = [](Craft& c, uint32_t id, const Bytes& data, std::optional<std::string> aux) {
    CraftItem it;
    it.id = id;
    it.data = data;
    it.aux_type = aux;
    c.items.push_back(it);
  };
  const Case cases[] = {
      {"no reference", [&](Craft& c) { add(c, 2, alpha_a, kAlpha); }, std::nullopt, false},
      {"alpha", [&](Craft& c) { add(c, 2, alpha_a, kAlpha); c.refs = {{"auxl", 2, {1}}}; }, alpha_a, false},
      {"depth, not alpha", [&](Craft& c) {
         add(c, 2, alpha_a, std::string("urn:mpeg:mpegB:cicp:systems:auxiliary:depth"));
         c.refs = {{"auxl", 2, {1}}};
       }, std::nullopt, false},
      {"alpha type with a longer tail", [&](Craft& c) {
         add(c, 2, alpha_a, kAlpha + "x");
         c.refs = {{"auxl", 2, {1}}};
       }, std::nullopt, false},
      {"auxiliary of another item", [&](Craft& c) {
         add(c, 2, alpha_a, kAlpha);
         add(c, 3, alpha_b, std::nullopt);
         c.refs = {{"auxl", 2, {3}}};
       }, std::nullopt, false},
      {"reference from the primary itself", [&](Craft& c) {
         c.items[0].aux_type = kAlpha;
         c.refs = {{"auxl", 1, {1}}};
       }, std::nullopt, false},
      {"first of two in reference order", [&](Craft& c) {
         add(c, 2, alpha_a, kAlpha);
         add(c, 3, alpha_b, kAlpha);
         c.refs = {{"auxl", 3, {1}}, {"auxl", 2, {1}}};
       }, alpha_b, false},
      {"depth first, alpha second", [&](Craft& c) {
         add(c, 2, depth_data, std::string("urn:mpeg:hevc:2015:auxid:2"));
         add(c, 3, alpha_b, kAlpha);
         c.refs = {{"auxl", 2, {1}}, {"auxl", 3, {9, 1}}};
       }, alpha_b, false},
      {"premultiplied", [&](Craft& c) {
         add(c, 2, alpha_a, kAlpha);
         c.refs = {{"auxl", 2, {1}}, {"prem", 1, {2}}};
       }, alpha_a, true},
      {"prem the wrong way round", [&](Craft& c) {
         add(c, 2, alpha_a, kAlpha);
         c.refs = {{"auxl", 2, {1}}, {"prem", 2, {1}}};
       }, alpha_a, false},
      {"prem to another item", [&](Craft& c) {
         add(c, 2, alpha_a, kAlpha);
         add(c, 3, alpha_b, std::nullopt);
         c.refs = {{"auxl", 2, {1}}, {"prem", 1, {3}}};
       }, alpha_a, false},
  };
  for (const Case& k : cases) {
    Craft c = picture(payloads().colour);
    k.apply(c);
    auto items = parse_container(craft(c));
    ASSERT_TRUE(items) << k.what << ": " << items.error();
    EXPECT_EQ(items->alpha, k.alpha) << k.what;
    EXPECT_EQ(items->premultiplied_alpha, k.premultiplied) << k.what;
  }
}

// --- alpha pictures of other shapes, assembled around real payloads ---------------------

Png convert(const Craft& c) {
  const auto png = tw::avif_to_png(craft(c));
  if (!png) throw std::runtime_error("no PNG");
  return *decode_png(*png);
}

Png convert_file(const std::string& name) { return *decode_png(*tw::avif_to_png(fixture(name))); }

TEST(ContainerAlpha, ShortAlphaLeavesLowerRowsOpaqueForColourAndClearForGrey) {
  const Bytes short_alpha = colour_payload("mono_8bit_37x10.avif");
  const Png alpha_rows = convert_file("mono_8bit_37x10.avif");
  struct Row {
    const char* colour;
    uint8_t below;
  };
  for (const Row& r : {Row{"rgb420_8bit_37x21.avif", 255}, Row{"mono_8bit_37x21.avif", 0}}) {
    const Png plain = convert_file(r.colour);
    const Png png = convert(picture(colour_payload(r.colour), short_alpha));
    ASSERT_EQ(png.colour_type, 6);
    for (uint32_t y = 0; y < 21; ++y)
      for (uint32_t x = 0; x < 37; ++x) {
        const uint8_t* p = png.px(x, y);
        ASSERT_TRUE(std::equal(p, p + 3, plain.px(x, y))) << x << "," << y;
        ASSERT_EQ(p[3], y < 10 ? alpha_rows.px(x, y)[0] : r.below) << r.colour << " " << x << "," << y;
      }
  }
}

TEST(ContainerAlpha, AlphaOfAnotherWidthIsRefused) {
  EXPECT_FALSE(tw::avif_to_png(craft(picture(payloads().colour, colour_payload("mono_8bit_30x21.avif")))));
}

TEST(ContainerAlpha, LimitedRangeAlphaIsStretched) {
  const Png grey = convert_file("mono_8bit_limited_37x21.avif");  // the grey rule, limited range
  const Png png = convert(picture(payloads().colour, colour_payload("mono_8bit_limited_37x21.avif")));
  for (uint32_t y = 0; y < 21; ++y)
    for (uint32_t x = 0; x < 37; ++x) ASSERT_EQ(png.px(x, y)[3], grey.px(x, y)[0]);
}

TEST(ContainerAlpha, MatrixOfTheAlphaMustNotContradictTheColour) {
  const Bytes bt709 = colour_payload("bt709_420_8bit_37x21.avif");
  struct Row {
    const char* alpha;
    bool ok;
  };
  for (const Row& r : {Row{"mono_8bit_unspecified_37x21.avif", true}, Row{"mono_8bit_bt709_37x21.avif", true},
                       Row{"mono_8bit_37x21.avif", false}}) {
    EXPECT_EQ(bool(tw::avif_to_png(craft(picture(bt709, colour_payload(r.alpha))))), r.ok) << r.alpha;
  }
}

TEST(ContainerAlpha, PremultipliedReferenceUndoesPremultiplication) {
  Craft straight = picture(payloads().colour, payloads().alpha);
  Craft premultiplied = straight;
  premultiplied.refs.push_back({"prem", 1, {2}});
  const Png a = convert(straight), b = convert(premultiplied);
  bool some_changed = false;
  for (size_t i = 0; i < a.rgba.size(); i += 4) {
    const uint32_t alpha = a.rgba[i + 3];
    ASSERT_EQ(b.rgba[i + 3], alpha);
    for (int c = 0; c < 3; ++c) {
      const uint32_t want = alpha == 0 || alpha == 255 ? a.rgba[i + c] : std::min(a.rgba[i + c] * 255u / alpha, 255u);
      ASSERT_EQ(b.rgba[i + c], want) << "sample " << i + c;
      some_changed |= want != a.rgba[i + c];
    }
  }
  EXPECT_TRUE(some_changed);
}

}  // namespace

namespace {

// An item location box can name up to 65535 extents per item in a few bytes when the
// extents have no fields; that must not turn into memory or work per extent.
TEST(Container, ExtentsWithoutFieldsCostNothing) {
  Bytes infe_p;
  put16(infe_p, 1);
  put16(infe_p, 0);
  put4cc(infe_p, "av01");
  infe_p.push_back(0);
  Bytes iinf_p;
  put16(iinf_p, 1);
  iinf_p = cat({iinf_p, full_box("infe", 2, 0, infe_p)});
  Bytes iloc_p = {0x00, 0x00};  // no offset, length, base offset or index fields
  const uint32_t items = 20000;
  put16(iloc_p, items);
  for (uint32_t i = 1; i <= items; ++i) {
    put16(iloc_p, i);
    put16(iloc_p, 0);
    put16(iloc_p, 65535);
  }
  Bytes hdlr_p(4, 0);
  put4cc(hdlr_p, "pict");
  hdlr_p.resize(hdlr_p.size() + 13, 0);
  Bytes pitm_p;
  put16(pitm_p, 1);
  Bytes ftyp_p;
  put4cc(ftyp_p, "avif");
  put32(ftyp_p, 0);
  put4cc(ftyp_p, "avif");
  const Bytes file = cat({box("ftyp", ftyp_p),
                          full_box("meta", 0, 0,
                                   cat({full_box("hdlr", 0, 0, hdlr_p), full_box("pitm", 0, 0, pitm_p),
                                        full_box("iinf", 0, 0, iinf_p), full_box("iloc", 0, 0, iloc_p)})),
                          box("mdat", Bytes(32, 0))});
  auto items_read = parse_container(file);
  EXPECT_FALSE(items_read);  // the primary item's data would be the whole file, 65535 times
}

}  // namespace
