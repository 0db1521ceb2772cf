#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "fifo_writer.h"
#include "main/file_drop.h"

namespace tw {
namespace {

const std::string kPack = "{\"format\":\"slatedeck-themepack/1\",\"id\":\"dropped\"}";

class DroppedFile : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = g_dir_make_tmp("tw-drop-XXXXXX", nullptr); }
  void TearDown() override {
    g_autofree gchar* quoted = g_shell_quote(dir_);
    std::string rm = std::string("rm -rf ") + quoted;
    ASSERT_EQ(system(rm.c_str()), 0);
    g_free(dir_);
  }
  std::string at(const std::string& name) const { return std::string(dir_) + "/" + name; }
  void write(const std::string& name, const std::string& text) const {
    ASSERT_TRUE(g_file_set_contents(at(name).c_str(), text.data(), static_cast<gssize>(text.size()), nullptr));
  }
  // A file of `size` bytes that takes no room on disk.
  void sparse(const std::string& name, size_t size) const {
    const int fd = open(at(name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
    close(fd);
  }
  gchar* dir_ = nullptr;
};

// What reading each kind of file gives: its text, or the page's words for the refusal.
TEST_F(DroppedFile, OnlyARegularFileWithinThePacksLimitIsRead) {
  write("plain.sdpack", kPack);
  sparse("largest.sdpack", kPackFileLimit);
  sparse("over.sdpack", kPackFileLimit + 1);
  ASSERT_EQ(g_mkdir(at("folder.sdpack").c_str(), 0700), 0);
  ASSERT_EQ(symlink(at("plain.sdpack").c_str(), at("link.sdpack").c_str()), 0);
  ASSERT_EQ(symlink(at("gone").c_str(), at("dangling.sdpack").c_str()), 0);
  ASSERT_EQ(symlink(at("folder.sdpack").c_str(), at("folder-link.sdpack").c_str()), 0);
  // A reader that took the FIFO for a file would get the pack from its writer; one that
  // opened it to wait for a writer would hang here without one.
  FifoWithWriter fifo(at("piped.sdpack"), kPack);
  ASSERT_EQ(mkfifo(at("silent.sdpack").c_str(), 0600), 0);
  ASSERT_EQ(symlink(at("silent.sdpack").c_str(), at("fifo-link.sdpack").c_str()), 0);
  // Files of proc and sysfs: proc's say they are empty and then give the kernel's words.
  ASSERT_EQ(symlink("/proc/self/environ", at("environ.sdpack").c_str()), 0);
  ASSERT_EQ(symlink("/sys/devices/system/cpu/online", at("cpus.sdpack").c_str()), 0);

  struct Case {
    const char* name;
    std::string path;
    std::string text;   // when read
    std::string error;  // when refused
  } cases[] = {
      {"regular file", at("plain.sdpack"), kPack, ""},
      {"exactly the limit", at("largest.sdpack"), std::string(kPackFileLimit, '\0'), ""},
      {"a byte over the limit", at("over.sdpack"), "", kPackTooLarge},
      {"link to a regular file", at("link.sdpack"), kPack, ""},
      {"folder", at("folder.sdpack"), "", kPackUnreadable},
      {"link to a folder", at("folder-link.sdpack"), "", kPackUnreadable},
      {"dangling link", at("dangling.sdpack"), "", kPackUnreadable},
      {"FIFO with a writer", at("piped.sdpack"), "", kPackUnreadable},
      {"FIFO without a writer", at("silent.sdpack"), "", kPackUnreadable},
      {"link to a FIFO", at("fifo-link.sdpack"), "", kPackUnreadable},
      {"endless device", "/dev/zero", "", kPackUnreadable},
      {"missing file", at("missing.sdpack"), "", kPackUnreadable},
      {"link to /proc/self/environ", at("environ.sdpack"), "", kPackUnreadable},
      {"a file of proc itself", "/proc/self/status", "", kPackUnreadable},
      {"link to a file of sysfs", at("cpus.sdpack"), "", kPackUnreadable},
  };
  for (const Case& c : cases) {
    const Result<std::string> got = read_dropped_pack(c.path);
    if (c.error.empty()) {
      ASSERT_TRUE(got.ok()) << c.name << ": " << got.error();
      EXPECT_TRUE(got.value() == c.text) << c.name << ": " << got.value().size() << " bytes";
    } else {
      ASSERT_FALSE(got.ok()) << c.name;
      EXPECT_EQ(got.error(), c.error) << c.name;
    }
  }
}

// Which addresses of a drop name local files, and which of those is the pack to read.
TEST(DropChoiceTest, OneLocalPackFileIsTaken) {
  struct Case {
    const char* name;
    std::vector<std::string> uris;
    std::vector<std::string> paths;
    DropChoice choice;
  } cases[] = {
      {"one pack", {"file:///home/u/Night.sdpack"}, {"/home/u/Night.sdpack"}, OnePack{"/home/u/Night.sdpack"}},
      {"letter case of the extension", {"file:///tmp/NIGHT.SDPACK"}, {"/tmp/NIGHT.SDPACK"}, OnePack{"/tmp/NIGHT.SDPACK"}},
      {"a pack with a picture",
       {"file:///tmp/photo.png", "file:///tmp/night.sdpack"},
       {"/tmp/photo.png", "/tmp/night.sdpack"},
       OnePack{"/tmp/night.sdpack"}},
      {"a picture alone", {"file:///tmp/photo.png"}, {"/tmp/photo.png"}, NoPack{}},
      {"not a pack's name", {"file:///tmp/night.sdpack.txt", "file:///tmp/sdpack"},
       {"/tmp/night.sdpack.txt", "/tmp/sdpack"}, NoPack{}},
      {"a folder named like a pack's parent", {"file:///tmp/x.sdpack/readme"}, {"/tmp/x.sdpack/readme"}, NoPack{}},
      {"two packs", {"file:///tmp/a.sdpack", "file:///tmp/b.sdpack"}, {"/tmp/a.sdpack", "/tmp/b.sdpack"},
       TooManyPacks{}},
      {"escaped characters", {"file:///tmp/night%20sky%E2%80%94blue.sdpack"}, {"/tmp/night sky\u2014blue.sdpack"},
       OnePack{"/tmp/night sky\u2014blue.sdpack"}},
      {"localhost", {"file://localhost/tmp/a.sdpack"}, {"/tmp/a.sdpack"}, OnePack{"/tmp/a.sdpack"}},
      {"another host", {"file://server/share/a.sdpack"}, {}, NoPack{}},
      {"not a file address",
       {"https://tockwheel.example.com/a.sdpack", "smb://server/a.sdpack", "slatedeck://app/store/downloads/a.sdpack"},
       {},
       NoPack{}},
      {"not an address", {"/tmp/a.sdpack", "a.sdpack", ""}, {}, NoPack{}},
      {"a fragment", {"file:///tmp/a.sdpack#x"}, {}, NoPack{}},
      {"a remote pack beside a local one", {"file://server/b.sdpack", "file:///tmp/a.sdpack"}, {"/tmp/a.sdpack"},
       OnePack{"/tmp/a.sdpack"}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> paths = local_dropped_paths(c.uris);
    EXPECT_EQ(paths, c.paths) << c.name;
    const DropChoice choice = choose_dropped_pack(paths);
    ASSERT_EQ(choice.index(), c.choice.index()) << c.name;
    if (auto* one = std::get_if<OnePack>(&choice)) {
      EXPECT_EQ(one->path, std::get<OnePack>(c.choice).path) << c.name;
    }
  }
}

TEST(DropChoiceTest, ThePageSeesTheFilesOwnName) {
  EXPECT_EQ(dropped_file_name("/home/u/Night sky.sdpack"), "Night sky.sdpack");
  // A name that is not UTF-8 still reaches the page as text.
  EXPECT_TRUE(g_utf8_validate(dropped_file_name("/tmp/caf\xe9.sdpack").c_str(), -1, nullptr));
}

// A drop's result that finds the page between loads waits for its next load, the newest only;
// one that finds it ready goes at once. Either reaches the page once.
TEST(DropHandOverTest, ADropIsHandedAgainUntilThePageHasDealtWithIt) {
  DropHandOver hand;
  const DropOnItsWay* now = hand.arrive(DroppedPack{"a.sdpack", std::string("A")}, true);
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(now->drop.name, "a.sdpack");
  const uint32_t n = now->n;

  // The page reloaded before it said a word: the same drop goes again, under its number.
  const DropOnItsWay* again = hand.again();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->n, n);
  ASSERT_TRUE(again->drop.text.ok());
  EXPECT_EQ(again->drop.text.value(), "A");

  hand.received(n);
  EXPECT_EQ(hand.again(), nullptr) << "a drop the page has dealt with is let go";
}

TEST(DropHandOverTest, TheNewestDropWinsAndAWordOnAnOlderOneChangesNothing) {
  DropHandOver hand;
  const DropOnItsWay* first = hand.arrive(DroppedPack{"a.sdpack", std::string("A")}, true);
  ASSERT_NE(first, nullptr);
  const uint32_t a = first->n;
  EXPECT_EQ(hand.arrive(DroppedPack{"b.sdpack", std::string("B")}, false), nullptr);
  EXPECT_EQ(hand.arrive(DroppedPack{"", fail(kChooseOnePack)}, false), nullptr);
  EXPECT_EQ(hand.arrive(DroppedPack{"c.sdpack", fail(kPackUnreadable)}, false), nullptr);

  // The page finishes installing the first drop while the last one waits for it.
  hand.received(a);
  const DropOnItsWay* waited = hand.again();
  ASSERT_NE(waited, nullptr);
  EXPECT_NE(waited->n, a);
  EXPECT_EQ(waited->drop.name, "c.sdpack");
  ASSERT_FALSE(waited->drop.text.ok());
  EXPECT_EQ(waited->drop.text.error(), kPackUnreadable);
  hand.received(waited->n);
  EXPECT_EQ(hand.again(), nullptr);
}

// What the page hears of one drop when it reloads every time before it has dealt with it:
// each hand-over as the drop's number, its name, and its text or "!" and the refusal.
std::vector<std::string> hand_overs_to_a_page_that_never_answers(DroppedPack drop) {
  DropHandOver hand;
  std::vector<std::string> heard;
  for (const DropOnItsWay* way = hand.arrive(std::move(drop), true); way && heard.size() < 10; way = hand.again()) {
    heard.push_back(std::to_string(way->n) + " " + way->drop.name + " " +
                    (way->drop.text.ok() ? way->drop.text.value() : "! " + way->drop.text.error()));
  }
  return heard;
}

TEST(DropHandOverTest, APackThatEndsThePageEachTimeGivesWayToARefusalThatIsLetGo) {
  const std::string stopped = std::string("! ") + kPackStoppedPage;
  EXPECT_EQ(hand_overs_to_a_page_that_never_answers(DroppedPack{"heavy.sdpack", std::string("H")}),
            (std::vector<std::string>{"1 heavy.sdpack H", "1 heavy.sdpack H", "2 heavy.sdpack " + stopped,
                                      "2 heavy.sdpack " + stopped}));
  EXPECT_EQ(hand_overs_to_a_page_that_never_answers(DroppedPack{"", fail(kChooseOnePack)}),
            (std::vector<std::string>{std::string("1  ! ") + kChooseOnePack, std::string("1  ! ") + kChooseOnePack}));
}

}  // namespace
}  // namespace tw
