// Deep links the clock accepts: tockwheel://theme/<id> and tockwheel://link?k=<token>.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

struct DeepLink {
  enum class Kind { Theme = 0, Link = 1 };
  Kind kind;
  std::string value;  // the theme id, or the library-sync token

  bool operator==(const DeepLink&) const = default;
};

// Consumes strings from [it, end) until one is a deep link; returns it, or none when exhausted.
// Strings that are not deep links are skipped.
std::optional<DeepLink> parse_deep_link(std::vector<std::string>::const_iterator& it,
                                        std::vector<std::string>::const_iterator end);

// Parses a single string (the same rules as parse_deep_link for one item).
std::optional<DeepLink> parse_one_deep_link(std::string_view s);

// Every deep link among the strings, in their order.
std::vector<DeepLink> collect_links(const std::vector<std::string>& strings);

// For each "&"-separated part of a query that begins with "k=", the text after "k=".
std::vector<std::string_view> query_k_values(std::string_view query);

// 32 to 128 characters of A-Z, a-z, 0-9, '-' and '_'.
bool is_link_token(std::string_view text);

// 1 to 32 bytes: a lower-case letter first, then lower-case letters, digits or '-'.
bool is_pack_id(std::string_view text);

}  // namespace tw
