// Which store downloads run, join, wait or are refused, and how many answers each owes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/download_admission.h"

namespace tw {
namespace {

using Decision = DownloadAdmission::Decision;

// One step of a session: a request and the decision it must get, or the end of a running
// download with the answers it must give and the waiting id it must start ("" for none).
struct Step {
  enum { Request, Finish } op;
  std::string id;
  Decision decision = Decision::Start;
  std::size_t answers = 0;
  std::string starts;
};

Step ask(std::string id, Decision d) { return {Step::Request, std::move(id), d}; }
Step done(std::string id, std::size_t answers, std::string starts = "") {
  return {Step::Finish, std::move(id), Decision::Start, answers, std::move(starts)};
}

void run(const std::vector<Step>& steps) {
  DownloadAdmission book;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    SCOPED_TRACE("step " + std::to_string(i) + " (" + s.id + ")");
    if (s.op == Step::Request) {
      EXPECT_EQ(book.request(s.id), s.decision);
    } else {
      const auto ended = book.finish(s.id);
      EXPECT_EQ(ended.answers, s.answers);
      EXPECT_EQ(ended.start.value_or(""), s.starts);
    }
    EXPECT_LE(book.running(), kMaxDownloadsAtOnce);
    EXPECT_LE(book.waiting(), kMaxWaitingDownloads);
  }
}

TEST(DownloadAdmission, RepeatsOfOneIdJoinTheDownloadThatRuns) {
  // Twenty presses of Install on one theme while its store is stalled: one download, and
  // twenty answers when it ends.
  std::vector<Step> steps{ask("sunny", Decision::Start)};
  for (int i = 1; i < 20; ++i) steps.push_back(ask("sunny", Decision::Join));
  steps.push_back(done("sunny", 20));
  // Afterwards the id starts afresh.
  steps.push_back(ask("sunny", Decision::Start));
  steps.push_back(done("sunny", 1));
  run(steps);
}

TEST(DownloadAdmission, AFewRunAtOnceTheNextWaitAndTheRestAreRefused) {
  static_assert(kMaxDownloadsAtOnce == 2 && kMaxWaitingDownloads == 8, "the table below counts on these");
  run({
      ask("a", Decision::Start),
      ask("b", Decision::Start),
      ask("c", Decision::Wait),
      ask("c", Decision::Join),  // a repeat of a waiting id joins it
      ask("d", Decision::Wait), ask("e", Decision::Wait), ask("f", Decision::Wait), ask("g", Decision::Wait),
      ask("h", Decision::Wait), ask("i", Decision::Wait), ask("j", Decision::Wait),
      ask("k", Decision::Refuse),  // answered at once with kTooManyDownloadsWaiting
      ask("k", Decision::Refuse),  // a refused id is not remembered
      ask("a", Decision::Join),    // a repeat is never refused
      ask("j", Decision::Join),
      // An end hands its place to the oldest waiting id, with the requests it gathered.
      done("a", 2, "c"),
      ask("k", Decision::Wait),
      done("c", 2, "d"),
      done("b", 1, "e"),
      // An id that is not running owes nothing and frees nothing.
      done("zzz", 0),
      done("b", 0),
      done("d", 1, "f"), done("e", 1, "g"), done("f", 1, "h"), done("g", 1, "i"), done("h", 1, "j"),
      done("i", 1, "k"),
      done("j", 2),
      done("k", 1),
      ask("l", Decision::Start),
  });
}

TEST(DownloadAdmission, ARefusalSaysThatTooManyDownloadsWait) {
  // One sentence, shown after "Theme download failed: " as a download's own reasons are;
  // not the store's silence, which would send the user looking for a network fault.
  EXPECT_EQ(kTooManyDownloadsWaiting, "Too many theme downloads are waiting.");
}

TEST(DownloadAdmission, IdsAreComparedByteForByte) {
  run({
      ask("abc", Decision::Start),
      ask("ABC", Decision::Start),  // not the store's syntax: its worker refuses it by itself
      ask("abc ", Decision::Wait),
      done("ABC", 1, "abc "),
      done("abc", 1),
      done("abc ", 1),
  });
}

}  // namespace
}  // namespace tw
