// The rules of a dropped pack file: which addresses count, which file is the pack, and how it
// is read. No GTK here.
#include <fcntl.h>
#include <glib.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "main/file_drop.h"

namespace tw {
namespace {

constexpr std::string_view kPackNameEnd = ".sdpack";

// Closes a descriptor on every path out.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

bool regular_within(const struct stat& st, size_t limit, Result<std::string>& refusal) {
  if (!S_ISREG(st.st_mode)) {
    refusal = fail(kPackUnreadable);
    return false;
  }
  if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > limit) {
    refusal = fail(kPackTooLarge);
    return false;
  }
  return true;
}

// Files of proc and sysfs pass for regular files (those of proc even for empty ones), yet what
// they give is made up by the kernel as they are read: a link to /proc/self/environ would hand
// the page this program's environment. They are not read at all.
bool on_kernel_filesystem(int fd) {
  struct statfs fs {};
  if (fstatfs(fd, &fs) != 0) return true;
  return fs.f_type == PROC_SUPER_MAGIC || fs.f_type == SYSFS_MAGIC;
}

}  // namespace

std::vector<std::string> local_dropped_paths(const std::vector<std::string>& uris) {
  std::vector<std::string> paths;
  for (const std::string& uri : uris) {
    g_autofree gchar* host = nullptr;
    g_autofree gchar* path = g_filename_from_uri(uri.c_str(), &host, nullptr);
    if (!path) continue;
    if (host && g_ascii_strcasecmp(host, "localhost") != 0) continue;
    paths.emplace_back(path);
  }
  return paths;
}

bool is_pack_path(std::string_view path) {
  std::string_view name = path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
  if (name.size() < kPackNameEnd.size()) return false;
  std::string_view tail = name.substr(name.size() - kPackNameEnd.size());
  return g_ascii_strncasecmp(tail.data(), kPackNameEnd.data(), kPackNameEnd.size()) == 0;
}

DropChoice choose_dropped_pack(const std::vector<std::string>& paths) {
  const std::string* pack = nullptr;
  for (const std::string& path : paths) {
    if (!is_pack_path(path)) continue;
    if (pack) return TooManyPacks{};
    pack = &path;
  }
  if (!pack) return NoPack{};
  return OnePack{*pack};
}

Result<std::string> read_dropped_pack(const std::string& path, size_t limit) {
  Result<std::string> refusal = fail(kPackUnreadable);
  // Looked at before it is opened: opening a device can do more than read it.
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !regular_within(st, limit, refusal)) return refusal;
  // Without waiting: the name may have become a FIFO since the look.
  Fd file{open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  if (file.fd < 0 || fstat(file.fd, &st) != 0 || !regular_within(st, limit, refusal)) return refusal;
  if (on_kernel_filesystem(file.fd)) return fail(kPackUnreadable);
  // Read to its end, one byte past the size fstat gave at most: a file that gives more than
  // it said (it grew while read, or its size is not what it holds) is not the file looked at.
  const size_t size = static_cast<size_t>(st.st_size);
  std::string text;
  text.reserve(size);
  char chunk[65536];
  while (text.size() <= size) {
    ssize_t n = read(file.fd, chunk, std::min(sizeof chunk, size + 1 - text.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(kPackUnreadable);
    if (n == 0) return text;
    text.append(chunk, static_cast<size_t>(n));
  }
  return fail(kPackUnreadable);
}

const DropOnItsWay* DropHandOver::arrive(DroppedPack drop, bool page_ready) {
  kept_ = DropOnItsWay{++last_n_, std::move(drop), 0};
  return page_ready ? hand() : nullptr;
}

const DropOnItsWay* DropHandOver::again() {
  if (!kept_) return nullptr;
  if (kept_->handed >= kDropHandOvers) {
    if (!kept_->drop.text.ok()) {
      kept_.reset();
      return nullptr;
    }
    kept_ = DropOnItsWay{++last_n_, DroppedPack{kept_->drop.name, fail(kPackStoppedPage)}, 0};
  }
  return hand();
}

void DropHandOver::received(uint32_t n) {
  if (kept_ && kept_->n == n) kept_.reset();
}

const DropOnItsWay* DropHandOver::hand() {
  ++kept_->handed;
  return &*kept_;
}

std::string dropped_file_name(const std::string& path) {
  g_autofree gchar* base = g_path_get_basename(path.c_str());
  g_autofree gchar* shown = g_filename_display_name(base);
  return shown;
}

}  // namespace tw
