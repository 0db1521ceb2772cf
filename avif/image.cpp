#include "avif/image.h"

#include <limits>
#include <utility>

#include "avif/colour.h"
#include "avif/planes.h"

namespace tw::avif {

Result<DecodedImage> make_image(ImageKind kind, uint32_t width, uint32_t height) {
  DecodedImage img;
  img.kind = kind;
  img.width = width;
  img.height = height;
  img.stride = width;
  const uint64_t samples = uint64_t(width) * uint64_t(height) * uint64_t(channels_of(kind));
  if (samples > std::numeric_limits<size_t>::max() / 2) return fail("picture too large");
  if (is_16bit(kind))
    img.samples16.assign(size_t(samples), 0);
  else
    img.samples8.assign(size_t(samples), 0);
  return img;
}

Result<DecodedImage> convert_colour(const Dav1dPicture& colour, bool with_alpha) {
  auto planes = plane_views8(colour);
  if (!planes) return fail(planes.error());
  const PlaneViews& p = *planes;
  const uint32_t w = uint32_t(colour.p.w), h = uint32_t(colour.p.h);
  const Dav1dSequenceHeader* seq = colour.seq_hdr;
  const bool grey_full = seq ? seq->color_range != 0 : false;

  switch (p.kind) {
    case PlanesKind::kGray8: {
      auto img = make_image(with_alpha ? ImageKind::kRgba8 : ImageKind::kGray8, w, h);
      if (!img) return img;
      if (with_alpha)
        luma_to_rgba8(p.y8, grey_full, *img);
      else
        luma_to_gray8(p.y8, grey_full, *img);
      return img;
    }
    case PlanesKind::kGray16: {
      auto img = make_image(with_alpha ? ImageKind::kRgba16 : ImageKind::kGray16, w, h);
      if (!img) return img;
      if (with_alpha)
        luma_to_rgba16(p.y16, grey_full, p.bits, *img);
      else
        luma_to_gray16(p.y16, grey_full, p.bits, *img);
      return img;
    }
    case PlanesKind::kYuv8:
    case PlanesKind::kYuv16: {
      // A refused matrix fails before anything is allocated.
      auto choice = choose_matrix(seq);
      if (!choice) return fail(choice.error());
      if (p.kind == PlanesKind::kYuv8) {
        auto img = make_image(with_alpha ? ImageKind::kRgba8 : ImageKind::kRgb8, w, h);
        if (!img) return img;
        auto done = yuv8_to_rgb(p, img->samples8.data(), img->samples8.size(), img->row_samples(), p.layout,
                                choice->matrix, choice->full_range, with_alpha);
        if (!done) return fail(done.error());
        return img;
      }
      auto img = make_image(with_alpha ? ImageKind::kRgba16 : ImageKind::kRgb16, w, h);
      if (!img) return img;
      auto done = yuv16_to_rgb(p, img->samples16.data(), img->samples16.size(), img->row_samples(), p.layout,
                               choice->matrix, choice->full_range, with_alpha, p.bits);
      if (!done) return fail(done.error());
      return img;
    }
  }
  return fail("unknown pixel layout");
}

Result<bool> attach_alpha(DecodedImage& image, const Dav1dPicture& alpha, int colour_mc, bool premultiplied) {
  // An alpha picture that names a real colour matrix must name the colour picture's
  // (the two BT.2020 codes count as one); unspecified or reserved codes always pass.
  if (alpha.seq_hdr) {
    const int mc = int(alpha.seq_hdr->mtrx);
    if (mc == 1 || (mc >= 4 && mc <= 14)) {
      auto bt2020 = [](int c) { return c == 9 || c == 10; };
      const bool same = mc == colour_mc || (bt2020(mc) && bt2020(colour_mc));
      if (!same) return fail("alpha image has color info");
    }
  }
  const bool full = alpha.seq_hdr ? alpha.seq_hdr->color_range != 0 : false;
  auto planes = plane_views8(alpha);
  if (!planes) return fail(planes.error());
  if (planes->bits == 8) return attach_alpha8(image, planes->y8, full, premultiplied);
  return attach_alpha16(image, planes->y16, full, premultiplied, planes->bits);
}

Result<DecodedImage> to_image(AvifDecoder decoder) {
  // `decoder` is owned here; its destructor releases it on every path below.
  std::vector<uint8_t> colour_data = std::move(decoder.colour);
  auto colour = decode_item(decoder, colour_data);
  std::vector<uint8_t>().swap(colour_data);
  if (!colour) return fail(colour.error());
  const int colour_mc = (*colour)->seq_hdr ? int((*colour)->seq_hdr->mtrx) : 0;
  const bool with_alpha = decoder.alpha.has_value();

  auto image = convert_colour(**colour, with_alpha);
  if (!image) return image;

  if (with_alpha) {
    std::vector<uint8_t> alpha_data = std::move(*decoder.alpha);
    decoder.alpha.reset();
    auto alpha = decode_item(decoder, alpha_data);
    std::vector<uint8_t>().swap(alpha_data);
    if (!alpha) return fail(alpha.error());
    auto attached = attach_alpha(*image, **alpha, colour_mc, decoder.premultiplied_alpha);
    if (!attached) return fail(attached.error());
  }
  drop_decoder(decoder);
  return image;
}

}  // namespace tw::avif
