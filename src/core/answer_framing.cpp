#include "core/answer_framing.h"

#include <glib.h>

#include <algorithm>
#include <climits>

namespace tw {
namespace {

std::string_view trim_ows(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r' || v.back() == '\n')) v.remove_suffix(1);
  return v;
}

bool header_name_is(std::string_view line, std::string_view name, std::string_view& value) {
  if (line.size() <= name.size() || line[name.size()] != ':') return false;
  if (g_ascii_strncasecmp(line.data(), name.data(), name.size()) != 0) return false;
  value = trim_ows(line.substr(name.size() + 1));
  return true;
}

void append(Body& body, std::string_view data) {
  // Callers keep size + n within the largest body; growth never reserves beyond it.
  if (body.capacity() - body.size() < data.size()) {
    body.reserve(std::min<size_t>(std::max(body.capacity() * 2, body.size() + data.size()), kMaxPackBody));
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
  body.insert(body.end(), bytes, bytes + data.size());
}

}  // namespace

std::optional<std::uint64_t> parse_content_length(std::string_view value) {
  if (value.starts_with('+')) value.remove_prefix(1);
  if (value.empty() || value.size() > 20) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (n > (UINT64_MAX - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

bool AnswerFraming::head_line(std::string_view line, long status) {
  // The client hands a chunked body's trailer fields over like head lines. They come after
  // the body and frame nothing: a length among them must not fail a pack already read.
  if (head_done_) return true;
  if (line.starts_with("HTTP/")) {  // the status line of a new head
    declared_.reset();
    declared_conflict_ = false;
    chunked_ = false;
    return true;
  }
  if (line == "\r\n" || line == "\n") {
    status_ = status;
    if (status >= 100 && status <= 199) return true;  // interim: the real head follows
    head_done_ = true;
    if (status < 200 || status > 299) {
      stop_ = Stop::Status;
      return false;
    }
    if (declared_ && *declared_ > kMaxPackBody) {
      stop_ = Stop::TooLarge;
      return false;
    }
    if (declared_conflict_) {  // two different lengths: a malformed answer
      stop_ = Stop::Malformed;
      return false;
    }
    if (declared_ && !chunked_) {
      if (*declared_ == 0) {
        stop_ = Stop::Complete;
        return false;
      }
      // Bounded by the check above, so a hostile header cannot make us reserve more.
      body_.reserve(static_cast<size_t>(*declared_));
    }
    return true;
  }

  std::string_view value;
  if (header_name_is(line, "Content-Length", value)) {
    if (auto length = parse_content_length(value)) {
      if (declared_ && *declared_ != *length) declared_conflict_ = true;
      if (!declared_ || *length > *declared_) declared_ = length;
    }
  } else if (header_name_is(line, "Transfer-Encoding", value)) {
    chunked_ = true;  // the body is framed by chunks, not by the declared length
  }
  return true;
}

bool AnswerFraming::body_part(std::string_view data) {
  if (!head_done_ || stop_ != Stop::None) return false;
  if (declared_ && !chunked_) {
    // The declared length frames the body: stop at it rather than wait for the server
    // to close a kept-alive connection.
    const size_t want = static_cast<size_t>(*declared_) - body_.size();
    append(body_, data.substr(0, std::min(data.size(), want)));
    if (body_.size() == *declared_) {
      stop_ = Stop::Complete;
      return false;
    }
    return true;
  }
  if (body_.size() + data.size() > kMaxPackBody) {
    stop_ = Stop::TooLarge;
    return false;
  }
  append(body_, data);
  return true;
}

Result<Body> AnswerFraming::finish(bool transfer_ok) && {
  switch (stop_) {
    case Stop::Status:
      return fail("The store answered " + std::to_string(status_) + ".");
    case Stop::TooLarge:
      return fail(std::string(kStoreTooLarge));
    case Stop::Malformed:
      return fail(std::string(kStoreNoAnswer));
    case Stop::Complete:
      return std::move(body_);
    case Stop::None:
      break;
  }
  if (!transfer_ok || !head_done_) return fail(std::string(kStoreNoAnswer));
  if (declared_ && !chunked_ && body_.size() < *declared_) return fail(std::string(kStoreNoAnswer));  // cut short
  return std::move(body_);
}

}  // namespace tw
