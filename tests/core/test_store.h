// A loopback HTTPS theme store for tests: a test certificate authority made with the
// openssl tool, and store_server.py listening on 127.0.0.1 as "primary" and "fallback".
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw::test {

// The store download's messages that more than one test expects, word for word.
inline constexpr const char* kTooLarge = "The downloaded theme is too large.";
inline constexpr const char* kPictures = "This theme's pictures could not be prepared.";

// A fresh folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

void write_file(const std::string& path, std::string_view bytes);
std::optional<std::string> read_file(const std::string& path);
std::vector<std::string> list_dir(const std::string& path);

class TestStore {
 public:
  TestStore();
  ~TestStore();
  TestStore(const TestStore&) = delete;
  TestStore& operator=(const TestStore&) = delete;

  std::string primary() const { return "https://127.0.0.1:" + std::to_string(ports_[0]); }
  std::string fallback() const { return "https://127.0.0.1:" + std::to_string(ports_[1]); }
  // Same listener, by a name the certificate does not carry.
  std::string primary_by_wrong_name() const { return "https://localhost:" + std::to_string(ports_[0]); }
  const std::string& ca_bundle() const { return ca_; }

  struct Answer {
    std::optional<std::string> body = std::nullopt;
    std::optional<std::string> head = std::nullopt;   // status line and headers, no blank line
    std::optional<std::size_t> stall = std::nullopt;  // send only this many body bytes, then hang
    std::optional<double> linger = std::nullopt;      // keep the connection open after the body
  };
  // What `server` ("primary" or "fallback") answers for /packs/<id>.sdpack.
  void put(std::string_view server, std::string_view id, const Answer& answer);
  // Forgets every answer and request log.
  void clear();
  // Paths requested from `server` so far.
  std::vector<std::string> requests(std::string_view server) const;
  // The raw request heads sent to `server` so far.
  std::string request_heads(std::string_view server) const;

 private:
  TempDir dir_;
  std::string ca_;
  pid_t pid_ = -1;
  int ports_[2] = {0, 0};
};

}  // namespace tw::test
