// The application's fixed configuration, built once at start.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/result.h"

namespace tw {

struct SemVer {
  int major = 0, minor = 0, patch = 0;
};

struct AppContext {
  std::string product_name;
  std::string program_name;
  std::string version_text;
  SemVer version;
  std::string identifier;
  std::string description;
  std::string page_folder;
  int icon_width = 0, icon_height = 0;
  std::vector<uint8_t> icon_rgba;  // the window icon, decoded
};

Result<SemVer> parse_semver(const std::string& text);

// Builds the record from the program's constants and its embedded window icon.
Result<AppContext> build_app_context();

}  // namespace tw
