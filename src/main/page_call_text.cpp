#include <cstdio>

#include "main/page_call.h"

namespace tw {

std::string json_string_literal(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
  return out;
}

std::string page_call_text(std::string_view function_path, const std::vector<std::string>& args) {
  std::string text(function_path);
  text += " && ";
  text += function_path;
  text += "(";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) text += ",";
    text += json_string_literal(args[i]);
  }
  text += ")";
  return text;
}

}  // namespace tw
