// libFuzzer entry: any bytes through the whole AVIF to PNG conversion.
#include <cstddef>
#include <cstdint>
#include <span>

#include "avif/avif_to_png.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto png = tw::avif_to_png(std::span<const uint8_t>(data, size));
  // A PNG, when there is one, always starts with the signature.
  if (png && (png->size() < 8 || (*png)[0] != 0x89)) __builtin_trap();
  return 0;
}
