#include "core/signed_pack.h"

#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <algorithm>
#include <array>
#include <memory>

#include "build_settings.h"
#include "core/base64.h"

namespace tw {

const std::vector<SigningKey> SIGNING_KEYS = {{build::kStoreKeyId, build::kStoreKeySpki}};

namespace {

constexpr std::size_t kSpkiSize = 91;  // P-256 SubjectPublicKeyInfo with an uncompressed point

struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct SigFree {
  void operator()(ECDSA_SIG* p) const { ECDSA_SIG_free(p); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

// The fields of the line, split at every single space. Comparing bytes is enough: the
// fields are matched against ASCII texts, and a byte sequence that is not UTF-8 could
// only ever have become U+FFFD, which matches none of them and is no base64 either.
std::vector<std::string_view> split_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t space = line.find(' ', start);
    if (space == std::string_view::npos) {
      fields.push_back(line.substr(start));
      return fields;
    }
    fields.push_back(line.substr(start, space - start));
    start = space + 1;
  }
}

// A P-256 public key from exactly the canonical DER SubjectPublicKeyInfo: the named
// curve prime256v1 and an uncompressed point on it, and nothing else around it.
PkeyPtr parse_p256_spki(std::span<const uint8_t> der) {
  if (der.size() != kSpkiSize) return nullptr;
  const unsigned char* p = der.data();
  PkeyPtr key(d2i_PUBKEY(nullptr, &p, static_cast<long>(der.size())));
  if (!key || p != der.data() + der.size()) return nullptr;
  if (EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_EC) return nullptr;
  char group[64] = {};
  size_t group_len = 0;
  if (EVP_PKEY_get_group_name(key.get(), group, sizeof group, &group_len) != 1) return nullptr;
  if (std::string_view(group, group_len) != "prime256v1") return nullptr;
  // Re-encoding must give the same bytes, which rules out explicit curve parameters and
  // compressed points.
  unsigned char* again = nullptr;
  const int again_len = i2d_PUBKEY(key.get(), &again);
  const bool same = again_len == static_cast<int>(der.size()) && std::equal(der.begin(), der.end(), again);
  OPENSSL_free(again);
  return same ? std::move(key) : nullptr;
}

// A DER ECDSA-Sig-Value whose r and s lie in 1..n-1 of P-256, encoded canonically.
bool is_p256_der_signature(std::span<const uint8_t> der) {
  const unsigned char* p = der.data();
  std::unique_ptr<ECDSA_SIG, SigFree> sig(d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der.size())));
  if (!sig || p != der.data() + der.size()) return false;
  unsigned char* again = nullptr;
  const int again_len = i2d_ECDSA_SIG(sig.get(), &again);
  const bool same = again_len == static_cast<int>(der.size()) && std::equal(der.begin(), der.end(), again);
  OPENSSL_free(again);
  if (!same) return false;

  std::unique_ptr<EC_GROUP, decltype(&EC_GROUP_free)> group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1),
                                                            &EC_GROUP_free);
  if (!group) return false;
  const BIGNUM* order = EC_GROUP_get0_order(group.get());
  for (const BIGNUM* v : {ECDSA_SIG_get0_r(sig.get()), ECDSA_SIG_get0_s(sig.get())}) {
    if (BN_is_zero(v) || BN_is_negative(v) || BN_cmp(v, order) >= 0) return false;
  }
  return true;
}

bool verify_es256(EVP_PKEY* key, std::span<const uint8_t> der_signature, std::span<const uint8_t> message) {
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!ctx) return false;
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key) != 1) return false;
  return EVP_DigestVerify(ctx.get(), der_signature.data(), der_signature.size(), message.data(), message.size()) == 1;
}

}  // namespace

const SigningKey* find_signing_key(std::span<const SigningKey> table, std::string_view key_id) {
  for (const SigningKey& entry : table) {
    if (entry.id == key_id) return &entry;
  }
  return nullptr;
}

std::string key_fingerprint(std::span<const uint8_t> key) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(key.data(), key.size(), digest.data());
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 4; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

std::string strip_signature_whitespace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') out += c;
  }
  return out;
}

Result<std::span<const uint8_t>> verify_signed_pack(std::span<const uint8_t> body, std::span<const SigningKey> keys) {
  const auto head = body.first(std::min(body.size(), kMaxSignatureLine + 1));
  const auto newline = std::find(head.begin(), head.end(), uint8_t{'\n'});
  if (newline == head.end()) return fail("This file carries no signature line.");
  const std::size_t line_length = static_cast<std::size_t>(newline - head.begin());

  const std::string_view line(reinterpret_cast<const char*>(body.data()), line_length);
  const auto fields = split_fields(line);
  if (fields.size() != 4) return fail("The signature line is malformed.");
  if (fields[0] != kSignatureMagic) return fail("This file is not a signed Tockwheel theme.");
  if (fields[1] != kSignatureMethod) return fail("The signature uses a method this version cannot check.");
  const SigningKey* entry = find_signing_key(keys, fields[2]);
  if (!entry) return fail("This theme was signed by a key this version does not know.");
  const auto signature = base64_decode(strip_signature_whitespace(fields[3]));
  if (!signature) return fail("The signature is not readable.");

  const auto payload = body.subspan(line_length + 1);
  if (payload.empty()) return fail("The signed file has a signature and no theme.");

  // The table is a constant, but it is checked on every use: a wrong entry must show as
  // such, not as a theme that fails to verify.
  const auto key_der = base64_decode(entry->key);
  if (!key_der || key_fingerprint(*key_der) != fields[2]) return fail("The built-in key table is inconsistent.");
  const PkeyPtr key = parse_p256_spki(*key_der);
  if (!key) return fail("The built-in key table is inconsistent.");

  if (!is_p256_der_signature(*signature)) return fail("This theme has been altered since it was signed.");
  if (!verify_es256(key.get(), *signature, payload)) return fail("This theme has been altered since it was signed.");
  return payload;
}

}  // namespace tw
