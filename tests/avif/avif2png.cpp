// avif2png IN.avif OUT.png: converts one file; exits 0 with the PNG written, or 1 with
// nothing written. A test and benchmark driver, never installed.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "avif/avif_to_png.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: avif2png IN.avif OUT.png\n");
    return 1;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) return 1;
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto png = tw::avif_to_png(bytes);
  if (!png) return 1;
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  if (!out.write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size())) || !out.flush()) {
    out.close();
    std::remove(argv[2]);
    return 1;
  }
  return 0;
}
