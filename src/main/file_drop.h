// Pack files dropped on the window from another program. The web view no longer hands the
// page the files of such a drop (only their addresses, which a page could forge in a drag of
// its own), so the host takes these drops: it picks the one pack file, reads it with the
// page's limits and hands its text to the page, which installs it as a dropped file.
// Drags that the page itself started (a list entry moved) stay the web view's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/result.h"

typedef struct _WebKitWebView WebKitWebView;

namespace tw {

// The page's largest pack file, in bytes.
inline constexpr size_t kPackFileLimit = 12 * 1024 * 1024;

// The failures the page shows after its "could not be installed" prefix, in its own words.
inline constexpr const char* kChooseOnePack = "choose one .sdpack file";
inline constexpr const char* kPackTooLarge = "the file is too large";
inline constexpr const char* kPackUnreadable = "the file could not be read";
// A pack whose install ended with the page's web process, on every hand-over.
inline constexpr const char* kPackStoppedPage = "the clock restarted while installing it";

// The local paths among a drop's addresses, in order: "file:" addresses without a host or on
// "localhost". Any other address (another host, another scheme, not an address) is left out.
std::vector<std::string> local_dropped_paths(const std::vector<std::string>& uris);

// Whether a path names a pack file: its last component ends in ".sdpack", in any letter case.
bool is_pack_path(std::string_view path);

// What a drop of these paths asks for.
struct NoPack {};
struct OnePack {
  std::string path;
};
struct TooManyPacks {};
using DropChoice = std::variant<NoPack, OnePack, TooManyPacks>;
DropChoice choose_dropped_pack(const std::vector<std::string>& paths);

// The bytes of a dropped pack file: a regular file (after links) of at most `limit` bytes.
// A FIFO, a device or a folder is refused without being read, so nothing here waits on one;
// so is a file of proc or sysfs, and a read that gives more bytes than the file's size.
Result<std::string> read_dropped_pack(const std::string& path, size_t limit = kPackFileLimit);

// The name the page sees for a path: its last component, as text.
std::string dropped_file_name(const std::string& path);

// A drop as the page hears of it: the pack file's name and its text, or why the drop gave none.
struct DroppedPack {
  std::string name;
  Result<std::string> text;
};

// A drop on its way to the page: its number, which the page's word on it names, the drop,
// and how often it has been handed to the page.
struct DropOnItsWay {
  uint32_t n = 0;
  DroppedPack drop;
  int handed = 0;
};

// How often one drop is handed to the page: once, and once more to the page that reloaded
// when its web process ended before the page had dealt with the drop.
inline constexpr int kDropHandOvers = 2;

// A drop's result is kept until the page says it has dealt with it: the pack stored, or the
// refusal shown. A page that reloads before that (its web process ended, or the drop came
// while it loaded) gets it again once it is ready; a newer drop replaces the one kept. A pack
// that itself ends the web process would do so on every reload, so after kDropHandOvers the
// page is told instead that the pack stopped it (kPackStoppedPage), and a refusal that still
// finds no page to show it is let go.
class DropHandOver {
 public:
  // A new drop: what to hand to the page now (the drop itself while the page is ready), else
  // nothing. What comes back is borrowed until the next call.
  const DropOnItsWay* arrive(DroppedPack drop, bool page_ready);
  // The page is ready again: the drop to hand to it again, if one is kept.
  const DropOnItsWay* again();
  // The page's word that it has dealt with drop n: the drop is let go. A word on a drop that
  // a newer one has replaced changes nothing.
  void received(uint32_t n);

 private:
  const DropOnItsWay* hand();

  std::optional<DropOnItsWay> kept_;
  uint32_t last_n_ = 0;
};

// Main thread: makes the host take the drops of other programs on the view.
void connect_file_drop(WebKitWebView* view);

// Main thread, when the page is ready: hands it the drop it has not dealt with, if any.
void deliver_waiting_drop();

// Main thread: the page's word that it has dealt with drop n.
void drop_received(uint32_t n);

}  // namespace tw
