// Fuzzes signed pack verification two ways.
// 1. The input as a whole body, against a fixed, consistent key table (a public key only):
//    the fuzzer explores every path short of a valid signature, and the identity and picture
//    steps that follow it through their own entry points.
// 2. The input as a payload, signed here with a throw-away key made at start: the signed
//    body verifies and gives back exactly the payload, also with its line ended by CR LF or
//    its signature broken by tabs; and the same body with one byte changed never verifies,
//    unless that byte is a tab or CR inside the signature field turned into the other
//    (the field ignores both).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/json_check.h"
#include "core/signed_pack.h"
#include "core/store_download.h"
#include "tests/core/test_signer.h"

namespace {

// A throw-away P-256 public key (its private half was never kept) with its fingerprint,
// and an entry whose key does not match its id, for the table check.
const std::vector<tw::SigningKey> kKeys = {
    {"b125c4bf",
     "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEY31iPAsqLiFzeCS1q4TFsokbrK3Qp8zBaasCTRGVNa1JOTwk7bUzsPiGieIVf6UeMiwXTTsdlkf0qx7cVxjTSQ=="},
    {"00000000", "AAAA"},
};

std::span<const uint8_t> bytes_of(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

void round_trip(std::string_view payload) {
  static const tw::test::TestSigner signer;
  static const std::vector<tw::SigningKey> table = signer.table();
  const uint64_t h = std::hash<std::string_view>{}(payload);

  std::string signature = tw::test::base64(signer.sign_der(payload));
  if (h & 1) signature.insert(signature.size() / 2, "\t");  // whitespace inside the field is ignored
  const std::string head = "TOCKWHEEL-SIG/1 ES256 " + signer.key_id() + " ";
  const std::string line = head + signature + ((h & 2) ? "\r" : "");
  std::string body = line + "\n" + std::string(payload);

  const auto verified = tw::verify_signed_pack(bytes_of(body), table);
  if (!verified.ok()) __builtin_trap();
  const std::string_view back(reinterpret_cast<const char*>(verified->data()), verified->size());
  if (back != payload || verified->data() != bytes_of(body).data() + line.size() + 1) __builtin_trap();

  const size_t at = (h >> 8) % body.size();
  const char was = body[at];
  const char now = static_cast<char>(static_cast<uint8_t>(was) ^ static_cast<uint8_t>(1 + (h >> 40) % 255));
  body[at] = now;
  const bool in_signature = at >= head.size() && at < line.size();
  const bool ignored = [](char c) { return c == '\t' || c == '\r'; }(was) && (now == '\t' || now == '\r');
  if (in_signature && ignored) return;
  if (tw::verify_signed_pack(bytes_of(body), table).ok()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> body(data, size);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto payload = tw::verify_signed_pack(body, kKeys);
  // Without the private key nothing here can verify; were it to, the payload would be the
  // bytes after the first newline.
  if (payload.ok() && (text.find('\n') == std::string_view::npos || payload->data() != data + text.find('\n') + 1))
    __builtin_trap();
  // The steps after the signature see only verified bytes, but they must still hold up
  // against anything: run them on the same input.
  // The fast identity check must never accept what a full JSON parser refuses.
  if (tw::json_object_member_is(text, "id", "abc") && !nlohmann::json::accept(text)) __builtin_trap();
  (void)tw::payload_has_id(body, "abc");
  (void)tw::prepare_pack(body);

  if (size > 0) round_trip(text);
  return 0;
}
