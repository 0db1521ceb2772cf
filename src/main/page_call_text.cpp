#include "core/json_text.h"
#include "main/page_call.h"

namespace tw {

std::string json_string_literal(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  append_json_string(out, text);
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
