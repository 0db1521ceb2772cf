// Fuzzes signed pack verification with a fixed, consistent key table (a public key only;
// nothing here can sign, so the fuzzer explores every path short of a valid signature,
// and the identity and picture steps that follow it through the unsigned entry points).
#include <cstddef>
#include <cstdint>
#include <span>

#include <nlohmann/json.hpp>

#include "core/json_check.h"
#include "core/signed_pack.h"
#include "core/store_download.h"

namespace {

// A throw-away P-256 public key (its private half was never kept) with its fingerprint,
// and an entry whose key does not match its id, for the table check.
const std::vector<tw::SigningKey> kKeys = {
    {"b125c4bf",
     "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEY31iPAsqLiFzeCS1q4TFsokbrK3Qp8zBaasCTRGVNa1JOTwk7bUzsPiGieIVf6UeMiwXTTsdlkf0qx7cVxjTSQ=="},
    {"00000000", "AAAA"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> body(data, size);
  const auto payload = tw::verify_signed_pack(body, kKeys);
  if (payload.ok() && payload->size() > size) __builtin_trap();
  // The steps after the signature see only verified bytes, but they must still hold up
  // against anything: run them on the same input.
  // The fast identity check must never accept what a full JSON parser refuses.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (tw::json_object_member_is(text, "id", "abc") && !nlohmann::json::accept(text)) __builtin_trap();
  (void)tw::payload_has_id(body, "abc");
  (void)tw::prepare_pack(body);
  return 0;
}
