// A fast, strict check of a whole JSON document (RFC 8259) that reads one string member
// of its top-level object on the way. Packs are up to 16 MiB, mostly long base64 texts;
// building or even tokenising them into strings costs far more than reading them once.
#pragma once

#include <string_view>

namespace tw {

// True when `doc` is exactly one JSON value (whitespace around it allowed), that value is
// an object, it has at least one member named `key`, and every member so named is a
// string equal to `value` byte for byte (after escapes are undone). The text must be
// valid UTF-8, escapes must be well formed and surrogates paired; nesting depth is
// limited only by memory.
bool json_object_member_is(std::string_view doc, std::string_view key, std::string_view value);

}  // namespace tw
