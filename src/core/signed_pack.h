// Signed store packs: one signature line, a newline, then the pack's bytes.
//
//   TOCKWHEEL-SIG/1 ES256 <key id> <base64 of the DER ECDSA signature>\n<payload>
//
// The signature is ECDSA P-256 with SHA-256 over exactly the payload bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tw {

struct SigningKey {
  std::string id;   // 8 lower-case hex digits: key_fingerprint of the decoded key
  std::string key;  // base64 of a 91-byte DER SubjectPublicKeyInfo, P-256, uncompressed point
};

// The store's public key, fixed when the build is configured.
extern const std::vector<SigningKey> SIGNING_KEYS;

inline constexpr std::string_view kSignatureMagic = "TOCKWHEEL-SIG/1";
inline constexpr std::string_view kSignatureMethod = "ES256";
// The newline must be one of the first 513 bytes, so the line holds at most 512.
inline constexpr std::size_t kMaxSignatureLine = 512;

// The first entry whose id equals key_id byte for byte.
const SigningKey* find_signing_key(std::span<const SigningKey> table, std::string_view key_id);

// The first four bytes of SHA-256(key), as eight lower-case hex digits.
std::string key_fingerprint(std::span<const uint8_t> key);

// The text without any space, tab, carriage return or line feed.
std::string strip_signature_whitespace(std::string_view text);

// The payload (a view into body, after its first newline) when the line and signature
// check out against the table, else the message that says why not.
Result<std::span<const uint8_t>> verify_signed_pack(std::span<const uint8_t> body,
                                                    std::span<const SigningKey> keys = SIGNING_KEYS);

}  // namespace tw
