#include "core/download_admission.h"

#include <algorithm>

namespace tw {
namespace {

template <class Entries>
auto find_id(Entries& entries, std::string_view id) {
  return std::ranges::find_if(entries, [&](const auto& e) { return e.id == id; });
}

}  // namespace

DownloadAdmission::Decision DownloadAdmission::request(std::string_view id) {
  if (auto it = find_id(running_, id); it != running_.end()) {
    ++it->requests;
    return Decision::Join;
  }
  if (auto it = find_id(waiting_, id); it != waiting_.end()) {
    ++it->requests;
    return Decision::Join;
  }
  if (running_.size() < kMaxDownloadsAtOnce) {
    running_.push_back({std::string(id), 1});
    return Decision::Start;
  }
  if (waiting_.size() < kMaxWaitingDownloads) {
    waiting_.push_back({std::string(id), 1});
    return Decision::Wait;
  }
  return Decision::Refuse;
}

DownloadAdmission::Ended DownloadAdmission::finish(std::string_view id) {
  Ended ended;
  auto it = find_id(running_, id);
  if (it == running_.end()) return ended;
  ended.answers = it->requests;
  running_.erase(it);
  // The oldest waiting id takes the freed place; its requests so far stay with it.
  if (!waiting_.empty()) {
    ended.start = waiting_.front().id;
    running_.push_back(std::move(waiting_.front()));
    waiting_.pop_front();
  }
  return ended;
}

}  // namespace tw
