// Driving dav1d: one item in, the last shown picture out, everything released.
#include <gtest/gtest.h>

#include "avif/decoder.h"
#include "avif/image.h"
#include "support.h"

using namespace tw::avif;
using namespace avif_test;

namespace {

TEST(Decoder, ThreadCountIsBetweenOneAndThirtyTwo) {
  const int n = decoder_thread_count();
  EXPECT_GE(n, 1);
  EXPECT_LE(n, 32);
}

TEST(Decoder, DecodesAnItem) {
  auto d = open_decoder(2);
  ASSERT_TRUE(d) << d.error();
  auto pic = decode_item(*d, colour_payload("rgb420_8bit_37x21.avif"));
  ASSERT_TRUE(pic) << pic.error();
  EXPECT_EQ((*pic)->p.w, 37);
  EXPECT_EQ((*pic)->p.h, 21);
  EXPECT_EQ((*pic)->p.layout, DAV1D_PIXEL_LAYOUT_I420);
  EXPECT_EQ((*pic)->p.bpc, 8);
  EXPECT_EQ(&*d->picture, *pic);
}

TEST(Decoder, BytesWithoutAFrameFailAndKeepTheHeldPicture) {
  auto d = open_decoder(2);
  ASSERT_TRUE(d);
  const Bytes good = colour_payload("rgb420_8bit_37x21.avif");
  auto first = decode_item(*d, good);
  ASSERT_TRUE(first);
  const Dav1dPicture held = *d->picture;
  for (const Bytes& bad : {Bytes{}, Bytes(64, 0), Bytes(good.begin(), good.begin() + 12)}) {
    auto r = decode_item(*d, bad);
    EXPECT_FALSE(r);
    ASSERT_TRUE(d->picture);
    EXPECT_EQ(d->picture->data[0], held.data[0]);  // still the same picture
  }
}

TEST(Decoder, DecodeFailsWithACodeWhenNothingComesOut) {
  auto d = open_decoder(1);
  ASSERT_TRUE(d);
  auto r = decode_item(*d, Bytes(64, 0));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind("decoder error ", 0), 0u) << r.error();
  EXPECT_FALSE(d->picture);
}

TEST(Decoder, TwoShownFramesYieldTheSecond) {
  const Bytes a = colour_payload("rgb420_8bit_37x21.avif");
  const Bytes b = colour_payload("rgb420_8bit_64x32.avif");
  Bytes both = a;
  both.insert(both.end(), b.begin(), b.end());
  auto d = open_decoder(4);
  ASSERT_TRUE(d);
  auto pic = decode_item(*d, both);
  ASSERT_TRUE(pic) << pic.error();
  EXPECT_EQ((*pic)->p.w, 64);
  EXPECT_EQ((*pic)->p.h, 32);
}

TEST(Decoder, SecondItemReplacesTheHeldPicture) {
  auto d = open_decoder(2);
  ASSERT_TRUE(d);
  ASSERT_TRUE(decode_item(*d, colour_payload("alpha_8bit_444_37x21.avif")));
  EXPECT_EQ(d->picture->p.layout, DAV1D_PIXEL_LAYOUT_I444);
  auto alpha = decode_item(*d, alpha_payload("alpha_8bit_444_37x21.avif"));
  ASSERT_TRUE(alpha);
  EXPECT_EQ(d->picture->p.layout, DAV1D_PIXEL_LAYOUT_I400);
}

TEST(Decoder, ClosedDecoderRefusesWork) {
  auto d = open_decoder(2);
  ASSERT_TRUE(d);
  ASSERT_TRUE(decode_item(*d, colour_payload("rgb420_8bit_1x1.avif")));
  close_decoder(*d);
  EXPECT_EQ(d->context, nullptr);
  EXPECT_FALSE(d->picture);
  auto r = decode_item(*d, colour_payload("rgb420_8bit_1x1.avif"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "decoder closed");
  close_decoder(*d);  // twice is harmless
}

TEST(Decoder, DropWithoutDecodingReleasesItems) {
  auto d = open_decoder(2);
  ASSERT_TRUE(d);
  d->colour = Bytes(100, 1);
  d->alpha = Bytes(50, 2);
  drop_decoder(*d);
  EXPECT_EQ(d->context, nullptr);
  EXPECT_FALSE(d->picture);
  EXPECT_TRUE(d->colour.empty());
  EXPECT_FALSE(d->alpha);
}

TEST(ToImage, ReleasesTheDecoderOnFailure) {
  // The colour decodes, the alpha does not: the whole conversion fails cleanly (the
  // sanitizer build would report a leaked picture or context).
  auto d = open_decoder(2);
  ASSERT_TRUE(d);
  d->colour = colour_payload("rgb420_8bit_37x21.avif");
  d->alpha = Bytes(40, 0);
  auto img = to_image(std::move(d.value()));
  EXPECT_FALSE(img);
}

}  // namespace
