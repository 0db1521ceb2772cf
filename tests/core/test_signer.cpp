#include "tests/core/test_signer.h"

#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <stdexcept>

#include "core/base64.h"

namespace tw::test {

std::string base64(std::string_view bytes) {
  std::string out;
  base64_encode_to({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, out);
  return out;
}

std::string base64(const std::vector<uint8_t>& bytes) {
  std::string out;
  base64_encode_to(bytes, out);
  return out;
}

TestSigner::TestSigner() {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  if (!key) throw std::runtime_error("no test key");
  key_ = key;
  unsigned char* der = nullptr;
  const int len = i2d_PUBKEY(key, &der);
  std::vector<uint8_t> spki(der, der + len);
  OPENSSL_free(der);
  spki_base64_ = base64(spki);
  key_id_ = key_fingerprint(spki);
}

TestSigner::~TestSigner() { EVP_PKEY_free(static_cast<EVP_PKEY*>(key_)); }

std::vector<uint8_t> TestSigner::sign_der(std::string_view payload) const {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  size_t len = 0;
  EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, static_cast<EVP_PKEY*>(key_));
  EVP_DigestSign(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(payload.data()), payload.size());
  std::vector<uint8_t> sig(len);
  EVP_DigestSign(ctx, sig.data(), &len, reinterpret_cast<const unsigned char*>(payload.data()), payload.size());
  sig.resize(len);
  EVP_MD_CTX_free(ctx);
  return sig;
}

std::vector<uint8_t> TestSigner::sign_raw(std::string_view payload) const {
  const auto der = sign_der(payload);
  const unsigned char* p = der.data();
  ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der.size()));
  std::vector<uint8_t> raw(64);
  BN_bn2binpad(ECDSA_SIG_get0_r(sig), raw.data(), 32);
  BN_bn2binpad(ECDSA_SIG_get0_s(sig), raw.data() + 32, 32);
  ECDSA_SIG_free(sig);
  return raw;
}

std::string TestSigner::signed_pack(std::string_view payload) const {
  return "TOCKWHEEL-SIG/1 ES256 " + key_id_ + " " + base64(sign_der(payload)) + "\n" + std::string(payload);
}

}  // namespace tw::test
