// Which store downloads run: one per theme id at a time, and only a few at once.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// Downloads running at once; each may hold a whole pack (16 MiB) and its pictures' decoders.
inline constexpr std::size_t kMaxDownloadsAtOnce = 2;
// Ids waiting for one of those to end; a request beyond them is refused at once.
inline constexpr std::size_t kMaxWaitingDownloads = 8;
// The answer to a refused request: one sentence, like the reasons a download gives. The
// user may ask again once some have ended.
inline constexpr std::string_view kTooManyDownloadsWaiting = "Too many theme downloads are waiting.";

// The book of requested downloads, kept by one thread (the host's main thread). A request
// for an id that is running or waiting joins it: the page expects one answer per request,
// so when that download ends, its result is handed over once for each request it served.
class DownloadAdmission {
 public:
  enum class Decision {
    Start,   // no download of this id: start one now
    Join,    // one of this id runs or waits: its result answers this request too
    Wait,    // too many run: this id starts when one ends
    Refuse,  // too many wait as well: answer this request now with kTooManyDownloadsWaiting
  };

  Decision request(std::string_view id);

  struct Ended {
    std::size_t answers = 0;           // requests the ended download answers (0: it was not running)
    std::optional<std::string> start;  // the waiting id to start now, if any
  };
  // The download of id has ended and its result is about to be handed over.
  Ended finish(std::string_view id);

  std::size_t running() const { return running_.size(); }
  std::size_t waiting() const { return waiting_.size(); }

 private:
  struct Entry {
    std::string id;
    std::size_t requests;
  };
  std::vector<Entry> running_;
  std::deque<Entry> waiting_;
};

}  // namespace tw
