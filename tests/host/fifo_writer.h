// A FIFO for tests of code that must not take one for a file.
#pragma once

#include <fcntl.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <thread>

namespace tw {

// A FIFO with a writer that hands `text` to the first reader that waits for it: a reader that
// took the FIFO for a file would get the text. The end lets a writer that nobody read from go,
// also when the code under test has replaced the FIFO's name with a file.
class FifoWithWriter {
 public:
  FifoWithWriter(std::string path, std::string text) : path_(std::move(path)) {
    EXPECT_EQ(mkfifo(path_.c_str(), 0600), 0);
    // A handle on the FIFO itself, whatever becomes of its name.
    handle_ = open(path_.c_str(), O_PATH | O_CLOEXEC);
    EXPECT_GE(handle_, 0);
    // A reader that opens and closes at once may leave the writer with nobody to write to.
    old_pipe_ = signal(SIGPIPE, SIG_IGN);
    writer_ = std::thread([path = again(), text = std::move(text)] {
      int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd < 0) return;
      (void)!write(fd, text.data(), text.size());
      close(fd);
    });
  }
  ~FifoWithWriter() {
    int fd = open(again().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    writer_.join();
    if (fd >= 0) close(fd);
    close(handle_);
    signal(SIGPIPE, old_pipe_);
  }

 private:
  std::string again() const { return "/proc/self/fd/" + std::to_string(handle_); }

  std::string path_;
  int handle_ = -1;
  std::thread writer_;
  sighandler_t old_pipe_;
};

}  // namespace tw
