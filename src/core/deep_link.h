// Deep links the clock accepts: tockwheel://theme/<id> and tockwheel://link?k=<token>.
#pragma once

#include <cstdint>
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

// Parses one string; none when it is not a deep link.
std::optional<DeepLink> parse_one_deep_link(std::string_view s);

// What a list of arguments asks of the page: the last store theme and the last library-sync
// token among them. Only the newest link of a kind counts (links held back for a loading
// page keep only the newest too), so a list of any length costs the page at most one call
// of each kind. Strings that are no deep link are skipped. One pass over the list; what is
// kept does not grow with it.
struct LastLinks {
  std::optional<std::string> theme;
  std::optional<std::string> link;

  bool operator==(const LastLinks&) const = default;
};
LastLinks last_links(const std::vector<std::string>& strings);

// For each "&"-separated part of a query that begins with "k=", the text after "k=";
// the scan stops once it has found `most` of them.
std::vector<std::string_view> query_k_values(std::string_view query, size_t most = SIZE_MAX);

// 32 to 128 characters of A-Z, a-z, 0-9, '-' and '_'.
bool is_link_token(std::string_view text);

// 1 to 32 bytes: a lower-case letter first, then lower-case letters, digits or '-'.
bool is_pack_id(std::string_view text);

}  // namespace tw
