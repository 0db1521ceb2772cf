// A throw-away ES256 signing key made at test time, and signed packs made with it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/signed_pack.h"

namespace tw::test {

class TestSigner {
 public:
  TestSigner();
  ~TestSigner();
  TestSigner(const TestSigner&) = delete;
  TestSigner& operator=(const TestSigner&) = delete;

  const std::string& key_id() const { return key_id_; }
  const std::string& spki_base64() const { return spki_base64_; }
  std::vector<SigningKey> table() const { return {{key_id_, spki_base64_}}; }

  // DER ECDSA signature over the bytes.
  std::vector<uint8_t> sign_der(std::string_view payload) const;
  // The same signature as the 64 bytes r || s.
  std::vector<uint8_t> sign_raw(std::string_view payload) const;

  // "TOCKWHEEL-SIG/1 ES256 <id> <base64>\n<payload>"
  std::string signed_pack(std::string_view payload) const;

 private:
  void* key_ = nullptr;  // EVP_PKEY
  std::string key_id_;
  std::string spki_base64_;
};

// The bytes of a string, as the verifier takes them.
inline std::span<const uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

std::string base64(std::string_view bytes);
std::string base64(const std::vector<uint8_t>& bytes);

}  // namespace tw::test
