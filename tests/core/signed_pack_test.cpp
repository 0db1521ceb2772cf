/*
 * Tests the check of a signed theme file: a first line holding magic, method, key id and base64
 * signature, then the payload that signature covers, checked against a table of signing keys. One
 * suite-wide TestSigner builds signature lines and supplies the key table. Table-driven cases each
 * pass one body to verify_signed_pack and expect either one exact error text or a payload view
 * that ends where the body ends. Further tests flip single payload bits, look up keys by id, check
 * fingerprints and whitespace stripping, and hold base64_decode to canonical text.
 */
#include "core/signed_pack.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include "core/base64.h"
#include "tests/core/test_signer.h"

namespace tw {
namespace {

using test::base64;
using test::bytes;
using test::TestSigner;

// The error texts verify_signed_pack must return word for word. When a body breaks more than one
// rule, the case that expects one of these shows which check runs first.
constexpr const char* kNoLine = "This file carries no signature line.";
constexpr const char* kMalformed = "The signature line is malformed.";
constexpr const char* kNotSigned = "This file is not a signed Tockwheel theme.";
constexpr const char* kMethod = "The signature uses a method this version cannot check.";
constexpr const char* kUnknownKey = "This theme was signed by a key this version does not know.";
constexpr const char* kUnreadable = "The signature is not readable.";
constexpr const char* kNoTheme = "The signed file has a signature and no theme.";
constexpr const char* kTable = "The built-in key table is inconsistent.";
constexpr const char* kAltered = "This theme has been altered since it was signed.";

// Makes a new EC key on the named curve and returns its public key as DER from i2d_PUBKEY, which
// allocates the buffer freed just below. With compressed set, the point is written in compressed
// form. The key-table cases feed these to the verifier, which must refuse them with kTable.
std::string spki_of_new_key(const char* curve, bool compressed) {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", curve);
  if (compressed) EVP_PKEY_set_utf8_string_param(key, "point-format", "compressed");
  unsigned char* der = nullptr;
  const int len = i2d_PUBKEY(key, &der);
  std::string out(reinterpret_cast<char*>(der), len);
  OPENSSL_free(der);
  EVP_PKEY_free(key);
  return out;
}

// A table entry for the key bytes whose id matches them, so that only the key is wrong.
SigningKey entry_for(const std::string& der) { return {key_fingerprint(bytes(der)), base64(der)}; }

// The suite shares one TestSigner, made before the first test and deleted after the last, so every
// test signs with the same key and trusts the same table.
class SignedPackTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { signer_ = new TestSigner; }
  static void TearDownTestSuite() { delete signer_; }

  // Builds a signature line without its newline: magic, ES256, the key id and the signature text,
  // each separated by one space. An empty id means the signer's own key id.
  static std::string line(std::string_view sig_b64, std::string_view id = {}) {
    return "TOCKWHEEL-SIG/1 ES256 " + std::string(id.empty() ? signer_->key_id() : id) + " " + std::string(sig_b64);
  }
  // Base64 of the signer's DER signature over payload. padded_sig relies on repeated calls giving
  // different text.
  static std::string sig(std::string_view payload) { return base64(signer_->sign_der(payload)); }
  // A signature whose base64 text ends in padding (ECDSA signatures vary in length).
  static std::string padded_sig(std::string_view payload) {
    // Signs again until the text ends in '=', which happens when the DER length is not a multiple
    // of three. Each pass is a fresh signature over the same payload.
    for (;;) {
      std::string s = sig(payload);
      if (s.back() == '=') return s;
    }
  }

  static TestSigner* signer_;
};

TestSigner* SignedPackTest::signer_ = nullptr;

TEST_F(SignedPackTest, LinesSignaturesAndKeys) {
  // p ends in a newline, so later cases can cut it off or add a second one.
  const std::string p = "{\"id\":\"abc\",\"x\":1}\n";
  const std::string good = sig(p);
  const std::string bom_payload = "\xEF\xBB\xBF" + p;
  const std::string padded = padded_sig(p);
  // The same signature with its '=' padding removed, which the decoder must refuse.
  const std::string unpadded = padded.substr(0, padded.find('='));

  // A line of exactly 512 bytes: tabs inside the signature field are ignored.
  std::string long_line = line(good);
  // Tabs pad the line to exactly 512 bytes, so the newline becomes byte 513 and the line still
  // verifies. line513 pushes the newline one byte further, where it no longer counts as ending a
  // signature line.
  const std::string line512 = long_line + std::string(512 - long_line.size(), '\t');
  const std::string line513 = line512 + "\t";

  // Bytes that are not a DER public key. entry_for gives them a matching id, so only the key parse
  // can fail.
  std::string garbage(91, '\x42');
  const auto p384 = spki_of_new_key("P-384", false);
  const auto compressed = spki_of_new_key("P-256", true);
  const auto other_p256 = spki_of_new_key("P-256", false);

  // message nullptr means the body must verify and yield payload. Empty keys means the signer's
  // own table is used.
  struct Case {
    const char* name;
    std::string body;
    const char* message;  // nullptr: verifies and yields `payload`
    std::string payload = {};
    std::vector<SigningKey> keys = {};
  };
  // Ordered roughly as the checks run: line framing, field layout, magic, method, key id,
  // signature text, payload presence, key table, then the signature itself.
  const std::vector<Case> cases = {
      {"plain", line(good) + "\n" + p, nullptr, p},
      {"crlf line end", line(good) + "\r\n" + p, nullptr, p},
      {"byte order mark is payload", line(sig(bom_payload)) + "\n" + bom_payload, nullptr, bom_payload},
      {"newline is the 513th byte", line512 + "\n" + p, nullptr, p},
      {"newline is the 514th byte", line513 + "\n" + p, kNoLine},
      {"no newline at all", line(good) + " {}", kNoLine},
      {"empty body", "", kNoLine},
      {"begins with newline", "\n" + p, kMalformed},
      {"three fields", "TOCKWHEEL-SIG/1 ES256 " + good + "\n" + p, kMalformed},
      {"two spaces", "TOCKWHEEL-SIG/1  ES256 " + signer_->key_id() + " " + good + "\n" + p, kMalformed},
      {"trailing space", line(good) + " \n" + p, kMalformed},
      {"tab between fields", "TOCKWHEEL-SIG/1\tES256 " + signer_->key_id() + " " + good + "\n" + p, kMalformed},
      {"magic in lower case", "tockwheel-sig/1 ES256 " + signer_->key_id() + " " + good + "\n" + p, kNotSigned},
      {"magic not UTF-8", "TOCKWHEEL-SIG/\xff ES256 " + signer_->key_id() + " " + good + "\n" + p, kNotSigned},
      {"method in lower case", "TOCKWHEEL-SIG/1 es256 " + signer_->key_id() + " " + good + "\n" + p, kMethod},
      {"other method", "TOCKWHEEL-SIG/1 ES384 " + signer_->key_id() + " " + good + "\n" + p, kMethod},
      {"unknown key id", line(good, "00000000") + "\n" + p, kUnknownKey},
      {"key id in upper case", line(good, "ABCDEF01") + "\n" + p, kUnknownKey, {}, {{"abcdef01", "x"}}},
      {"signature without padding", line(unpadded) + "\n" + p, kUnreadable},
      {"signature with a foreign character", line(good.substr(0, 4) + "*" + good.substr(5)) + "\n" + p, kUnreadable},
      {"unreadable comes before no theme", line("@@@@") + "\n", kUnreadable},
      {"no theme after the line", line(sig("")) + "\n", kNoTheme},
      {"key text not base64", line(good) + "\n" + p, kTable, {}, {{signer_->key_id(), "not base64!"}}},
      {"key of another id", line(good) + "\n" + p, kTable, {}, {{signer_->key_id(), base64(other_p256)}}},
      {"key not a public key", line(good, key_fingerprint(bytes(garbage))) + "\n" + p, kTable, {},
       {entry_for(garbage)}},
      {"key on another curve", line(good, key_fingerprint(bytes(p384))) + "\n" + p, kTable, {}, {entry_for(p384)}},
      {"key with a compressed point", line(good, key_fingerprint(bytes(compressed))) + "\n" + p, kTable, {},
       {entry_for(compressed)}},
      {"r and s instead of DER", line(base64(signer_->sign_raw(p))) + "\n" + p, kAltered},
      {"empty signature", line("") + "\n" + p, kAltered},
      {"signature of another payload", line(sig("{}")) + "\n" + p, kAltered},
      {"byte added", line(good) + "\n" + p + " ", kAltered},
      {"trailing newline removed", line(good) + "\n" + p.substr(0, p.size() - 1), kAltered},
      {"second newline added", line(good) + "\n" + p + "\n", kAltered},
      {"signed by another key", line(base64(TestSigner().sign_der(p))) + "\n" + p, kAltered},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cases that test a broken table bring their own keys; every other case uses the signer's
    // table.
    const auto table = c.keys.empty() ? signer_->table() : c.keys;
    const auto result = verify_signed_pack(bytes(c.body), table);
    if (c.message) {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), c.message);
    } else {
      // The error text is printed on failure, to show which check refused a body that should pass.
      ASSERT_TRUE(result.ok()) << result.error();
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(result->data()), result->size()), c.payload);
      // The payload is a view into the body, not a copy.
      EXPECT_EQ(result->data() + result->size(), bytes(c.body).data() + c.body.size());
    }
  }
}

// Flips the lowest and the highest bit of each payload byte in turn. Each of those 2 × p.size()
// bodies must fail as altered and not on any earlier check.
TEST_F(SignedPackTest, EveryChangedPayloadByteIsCaught) {
  const std::string p = "{\"id\":\"abc\",\"assets\":{\"a\":\"data:image/png;base64,AAAA\"}}";
  // The line is signed once and never touched, so only payload bytes differ from what was signed.
  const std::string head = line(sig(p)) + "\n";
  for (std::size_t i = 0; i < p.size(); ++i) {
    for (uint8_t flip : {uint8_t{0x01}, uint8_t{0x80}}) {
      std::string body = head + p;
      body[head.size() + i] = static_cast<char>(body[head.size() + i] ^ flip);
      const auto result = verify_signed_pack(bytes(body), signer_->table());
      ASSERT_FALSE(result.ok()) << "byte " << i;
      EXPECT_EQ(result.error(), kAltered) << "byte " << i;
    }
  }
}

// The table holds a duplicate id. Lookup returns the first match and compares ids byte for byte,
// so an upper-case id, a prefix or the empty id finds nothing.
TEST(SigningKeyTable, FindsTheFirstEntryByExactId) {
  const std::vector<SigningKey> table = {{"0123abcd", "first"}, {"0123abcd", "second"}, {"ffffffff", "third"}};
  struct Case {
    const char* id;
    const char* key;  // nullptr: not found
  };
  for (const Case& c : {Case{"0123abcd", "first"}, Case{"ffffffff", "third"}, Case{"0123ABCD", nullptr},
                        Case{"0123abc", nullptr}, Case{"", nullptr}}) {
    SCOPED_TRACE(c.id);
    const SigningKey* found = find_signing_key(table, c.id);
    if (c.key) {
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found->key, c.key);
    } else {
      EXPECT_EQ(found, nullptr);
    }
  }
}

// A fingerprint is the first eight hex digits of SHA-256 over the given bytes.
TEST(SigningKeyTable, FingerprintAndWhitespace) {
  // SHA-256("abc") = ba7816bf 8f01cfea ...; SHA-256("") = e3b0c442 ...
  EXPECT_EQ(key_fingerprint(bytes("abc")), "ba7816bf");
  EXPECT_EQ(key_fingerprint(bytes("")), "e3b0c442");
  // Only space, tab, CR and LF are dropped; the vertical tab and the multi-byte sequence stay.
  EXPECT_EQ(strip_signature_whitespace(" a\tb\rc\nd \xEF\xBF\xBD\v"), "abcd\xEF\xBF\xBD\v");
}

// Only padded, standard-alphabet text whose unused bits are zero decodes; everything else gives
// nullopt. The last loop round-trips lengths 0 to 6 through the test's own encoder, which covers
// each padding case.
TEST(Base64, AcceptsOnlyCanonicalText) {
  struct Case {
    const char* text;
    std::optional<std::string> bytes;
  };
  const std::vector<Case> cases = {
      {"", std::string()},
      {"Zg==", std::string("f")},
      {"Zm8=", std::string("fo")},
      {"Zm9v", std::string("foo")},
      {"+/+/", std::string("\xfb\xff\xbf")},
      {"Zg", std::nullopt},        // padding missing
      {"Zg=", std::nullopt},       // wrong length
      {"Zh==", std::nullopt},      // unused bits not zero
      {"Zm9=", std::nullopt},      // unused bits not zero
      {"Z===", std::nullopt},      // too much padding
      {"Zg==Zg==", std::nullopt},  // padding in the middle
      {"Zm 9", std::nullopt},      // whitespace
      {"Zm-_", std::nullopt},      // URL-safe alphabet
      {"Zm9v\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto got = base64_decode(c.text);
    // Presence is asserted first, so the byte comparison only runs on a decoded value.
    ASSERT_EQ(got.has_value(), c.bytes.has_value());
    if (got) {
      EXPECT_EQ(std::string(got->begin(), got->end()), *c.bytes);
    }
  }
  for (std::string s : {"", "f", "fo", "foo", "foob", "fooba", "foobar"}) {
    EXPECT_EQ(base64_decode(base64(s)).value(), std::vector<uint8_t>(s.begin(), s.end()));
  }
}

}  // namespace
}  // namespace tw
