// How the store's answer frames a pack: its heads (interim 1xx heads, then the final one),
// the length it declares, and the body parts as the HTTP client hands them over. No network
// here: the client's callbacks feed it, and so can a test or a fuzz target.
#pragma once

#include <sys/mman.h>

#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tw {

// The largest pack body, declared or received: 16 MiB + 512.
inline constexpr std::uint64_t kMaxPackBody = 16777728;

inline constexpr std::string_view kStoreNoAnswer = "The store did not answer.";
inline constexpr std::string_view kStoreTooLarge = "The downloaded theme is too large.";

// The body buffer: large blocks come straight from mmap with transparent huge pages
// asked for, so filling 16 MiB costs a few page faults instead of thousands.
template <class T>
struct BodyAllocator {
  using value_type = T;
  static constexpr std::size_t kLarge = std::size_t{2} << 20;

  BodyAllocator() = default;
  template <class U>
  BodyAllocator(const BodyAllocator<U>&) {}

  T* allocate(std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kLarge) return std::allocator<T>().allocate(n);
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    madvise(p, bytes, MADV_HUGEPAGE);
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kLarge) return std::allocator<T>().deallocate(p, n);
    munmap(p, bytes);
  }
  bool operator==(const BodyAllocator&) const { return true; }
};

using Body = std::vector<uint8_t, BodyAllocator<uint8_t>>;

// The value of a Content-Length header when it is an unsigned decimal number (an
// optional '+', then digits, at most 2^64-1); none for anything else.
std::optional<std::uint64_t> parse_content_length(std::string_view value);

class AnswerFraming {
 public:
  // One line of a head as the client hands it over, line end included: a status line
  // ("HTTP/..."), a field, or the empty line that ends a head, for which `status` is the
  // answer's status code. False: stop the transfer.
  bool head_line(std::string_view line, long status);
  // A part of the body (after the final head). False: stop the transfer.
  bool body_part(std::string_view data);
  // After the transfer; `transfer_ok`: it ended without a failure of the client's own (a
  // transfer stopped by a false above is not ok). The whole body, or the failure message.
  Result<Body> finish(bool transfer_ok) &&;

  // What has been read so far; never more than kMaxPackBody bytes, nor reserved beyond that.
  const Body& body() const { return body_; }

 private:
  enum class Stop { None, Status, TooLarge, Malformed, Complete };

  Body body_;
  // Per head (an interim 1xx head is followed by another head).
  std::optional<std::uint64_t> declared_;
  bool declared_conflict_ = false;
  bool chunked_ = false;
  // The final head has ended; later lines are a chunked body's trailer fields.
  bool head_done_ = false;
  long status_ = 0;
  Stop stop_ = Stop::None;
};

}  // namespace tw
