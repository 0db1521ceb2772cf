// The store's answer as the HTTP client hands it over: interim 1xx heads, the final head
// with any mix of lengths (repeated, equal or not, signed, not numbers, beyond 64 bits) and
// transfer codings, the body in parts of any size, trailer fields after a chunked body, and
// a transfer that may break at the end. The framing's outcome must be the one the rules
// below give, and it never holds or reserves more than the largest body.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/answer_framing.h"

namespace {

using tw::kMaxPackBody;

struct Head {
  long status = 200;
  std::vector<std::string> fields;  // each with its line end
};

std::string field_line(FuzzedDataProvider& in) {
  static const char* const kNames[] = {"Content-Length", "content-length", "CONTENT-LENGTH", "Transfer-Encoding",
                                       "Content-Length ", "X-Other"};
  static const char* const kValues[] = {"0", "5", "+5", "16777728", "16777729", "18446744073709551615",
                                        "18446744073709551616", "-1", "", "+", "abc", "1 2", "chunked"};
  std::string name = kNames[in.ConsumeIntegralInRange<size_t>(0, std::size(kNames) - 1)];
  std::string value;
  switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0: value = kValues[in.ConsumeIntegralInRange<size_t>(0, std::size(kValues) - 1)]; break;
    case 1: value = std::to_string(in.ConsumeIntegralInRange<uint64_t>(0, 300)); break;
    default: value = in.ConsumeRandomLengthString(24); break;
  }
  for (char& c : value) {
    if (c == '\r' || c == '\n') c = ' ';  // one line stays one line
  }
  const char* spaces[] = {"", " ", "\t ", "  "};
  return name + ":" + spaces[in.ConsumeIntegralInRange(0, 3)] + value + spaces[in.ConsumeIntegralInRange(0, 3)] +
         (in.ConsumeBool() ? "\r\n" : "\n");
}

// The rules, written out for a well-formed sequence: the fields of the final head decide.
struct Expected {
  std::optional<uint64_t> body;  // the body: this many bytes of the parts, or none with the message
  std::string message;
};

std::optional<uint64_t> length_value(std::string value) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.erase(0, 1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r' || value.back() == '\n'))
    value.pop_back();
  if (!value.empty() && value.front() == '+') value.erase(0, 1);
  if (value.empty() || value.size() > 20) return std::nullopt;
  unsigned __int128 n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  if (n > UINT64_MAX) return std::nullopt;
  return static_cast<uint64_t>(n);
}

bool field_is(const std::string& line, const std::string& name, std::string& value) {
  if (line.size() <= name.size() || line[name.size()] != ':') return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(line[i])) != std::tolower(static_cast<unsigned char>(name[i]))) return false;
  }
  value = line.substr(name.size() + 1);
  return true;
}

Expected expect(const Head& final_head, uint64_t data_size, bool broken_at_end) {
  const long s = final_head.status;
  if (s < 200 || s > 299) return {std::nullopt, "The store answered " + std::to_string(s) + "."};
  std::set<uint64_t> lengths;
  bool chunked = false;
  for (const std::string& line : final_head.fields) {
    std::string value;
    if (field_is(line, "Content-Length", value)) {
      if (auto n = length_value(value)) lengths.insert(*n);
    } else if (field_is(line, "Transfer-Encoding", value)) {
      chunked = true;
    }
  }
  const std::string too_large(tw::kStoreTooLarge), no_answer(tw::kStoreNoAnswer);
  if (!lengths.empty() && *lengths.rbegin() > kMaxPackBody) return {std::nullopt, too_large};
  if (lengths.size() > 1) return {std::nullopt, no_answer};
  if (!lengths.empty() && !chunked) {
    const uint64_t declared = *lengths.begin();
    if (data_size >= declared) return {declared, ""};
    return {std::nullopt, no_answer};  // cut short
  }
  if (data_size > kMaxPackBody) return {std::nullopt, too_large};
  if (broken_at_end) return {std::nullopt, no_answer};
  return {data_size, ""};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider in(bytes, size);
  std::vector<Head> heads(1 + in.ConsumeIntegralInRange(0, 2));
  for (size_t h = 0; h < heads.size(); ++h) {
    const bool interim = h + 1 < heads.size();
    heads[h].status = interim ? in.ConsumeIntegralInRange<long>(100, 199) : in.ConsumeIntegralInRange<long>(200, 599);
    if (!interim && in.ConsumeBool()) heads[h].status = 200;
    const size_t n = in.ConsumeIntegralInRange(0, 4);
    for (size_t i = 0; i < n; ++i) heads[h].fields.push_back(field_line(in));
  }
  // Large parts are views of one buffer made once: filling 16 MiB afresh for every input
  // would cost more than the rest of the run.
  static const std::string kFiller(kMaxPackBody + 4, 'x');
  std::vector<std::string> small(in.ConsumeIntegralInRange(0, 5));
  std::vector<std::string_view> parts;
  bool big_used = false;
  for (std::string& part : small) {
    if (!big_used && in.ConsumeIntegralInRange(0, 15) == 0) {
      // One large part per input: around the largest body, so that both sides of it are met.
      big_used = true;
      parts.push_back(std::string_view(kFiller).substr(0, kMaxPackBody - 2 + in.ConsumeIntegralInRange<size_t>(0, 4)));
    } else {
      part = in.ConsumeRandomLengthString(64);
      parts.push_back(part);
    }
  }
  std::vector<std::string> trailers(in.ConsumeIntegralInRange(0, 2));
  for (std::string& t : trailers) t = field_line(in);
  const bool broken_at_end = in.ConsumeBool();

  tw::AnswerFraming framing;
  bool going = true;
  auto check_bounds = [&] {
    if (framing.body().size() > kMaxPackBody || framing.body().capacity() > kMaxPackBody) __builtin_trap();
  };
  for (const Head& head : heads) {
    going = going && framing.head_line("HTTP/1.1 " + std::to_string(head.status) + " X\r\n", 0);
    for (const std::string& f : head.fields) going = going && framing.head_line(f, 0);
    going = going && framing.head_line("\r\n", head.status);
  }
  uint64_t data_size = 0;
  bool chunked_head = false;
  for (const std::string& f : heads.back().fields) {
    std::string value;
    chunked_head = chunked_head || field_is(f, "Transfer-Encoding", value);
  }
  for (std::string_view part : parts) {
    data_size += part.size();
    going = going && framing.body_part(part);
    check_bounds();
  }
  // The client hands a chunked body's trailer fields over as head lines, then an empty line.
  if (chunked_head && !trailers.empty()) {
    for (const std::string& t : trailers) going = going && framing.head_line(t, 0);
    going = going && framing.head_line("\r\n", heads.back().status);
  }
  const auto result = std::move(framing).finish(going && !broken_at_end);

  const Expected want = expect(heads.back(), data_size, broken_at_end);
  if (want.body) {
    if (!result.ok() || result.value().size() != *want.body) __builtin_trap();
    // The body is the parts' bytes, in order, up to its length.
    const uint8_t* at = result.value().data();
    uint64_t left = *want.body;
    for (std::string_view part : parts) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(left, part.size()));
      if (n && std::memcmp(at, part.data(), n) != 0) __builtin_trap();
      at += n;
      left -= n;
    }
  } else {
    if (result.ok() || result.error() != want.message) __builtin_trap();
  }
  return 0;
}
