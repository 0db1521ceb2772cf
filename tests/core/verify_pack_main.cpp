// verify-pack KEY_ID SPKI_BASE64 FILE
// Checks one signed pack against a one-entry key table and prints the payload's length
// in bytes, or the failure message, on one line. Exit status 0 when it verifies.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/signed_pack.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: verify-pack KEY_ID SPKI_BASE64 FILE\n");
    return 2;
  }
  std::ifstream in(argv[3], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "verify-pack: cannot read %s\n", argv[3]);
    return 2;
  }
  const std::vector<uint8_t> body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::vector<tw::SigningKey> keys = {{argv[1], argv[2]}};
  const auto payload = tw::verify_signed_pack(body, keys);
  if (!payload) {
    std::printf("%s\n", payload.error().c_str());
    return 1;
  }
  std::printf("%zu\n", payload->size());
  return 0;
}
