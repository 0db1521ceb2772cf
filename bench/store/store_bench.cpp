// store_bench [ROUNDS]
//
// Serves one 16 MiB signed pack without AVIF pictures from a loopback HTTPS server and
// times, side by side in one run:
//   ours:     a process that runs the whole download (fetch, signature, identity, save);
//   baseline: `curl` saving the same signed file, then `openssl dgst -sha256 -verify`
//             checking the same signature over the same payload.
// Prints the median wall time of each, their ratio, and the peak resident memory of each
// (for the baseline, the larger of its two processes).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/base64.h"
#include "core/store_download.h"
#include "tests/core/test_signer.h"
#include "tests/core/test_store.h"

namespace {

struct Run {
  double seconds = 0;
  long max_rss_kb = 0;
  bool ok = false;
};

// Children are started by a small launcher process forked before the pack is built: a
// child's peak resident size counts the memory of the process it was forked from, so
// starting them from the big benchmark process would hide their own figure.
class Launcher {
 public:
  Launcher() {
    int to[2], from[2];
    if (pipe(to) != 0 || pipe(from) != 0) std::abort();
    pid_ = fork();
    if (pid_ == 0) {
      close(to[1]);
      close(from[0]);
      serve(to[0], from[1]);
      _exit(0);
    }
    close(to[0]);
    close(from[1]);
    out_ = to[1];
    in_ = from[0];
  }
  ~Launcher() {
    close(out_);
    close(in_);
    waitpid(pid_, nullptr, 0);
  }

  Run run(const std::vector<std::string>& args) {
    std::string msg;
    for (const auto& a : args) msg += a + '\0';
    const uint32_t size = static_cast<uint32_t>(msg.size());
    if (write(out_, &size, sizeof size) != sizeof size || write(out_, msg.data(), size) != static_cast<ssize_t>(size)) {
      return {};
    }
    Run r;
    if (read(in_, &r, sizeof r) != sizeof r) return {};
    return r;
  }

 private:
  static void serve(int in, int out) {
    for (;;) {
      uint32_t size = 0;
      if (read(in, &size, sizeof size) != sizeof size) return;
      std::string msg(size, '\0');
      std::size_t got = 0;
      while (got < size) {
        const ssize_t n = read(in, msg.data() + got, size - got);
        if (n <= 0) return;
        got += static_cast<std::size_t>(n);
      }
      std::vector<char*> argv;
      for (std::size_t i = 0; i < size; i += std::strlen(msg.data() + i) + 1) argv.push_back(msg.data() + i);
      argv.push_back(nullptr);
      Run r;
      const auto start = std::chrono::steady_clock::now();
      const pid_t pid = fork();
      if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        execvp(argv[0], argv.data());
        _exit(127);
      }
      int status = 0;
      struct rusage usage {};
      wait4(pid, &status, 0, &usage);
      r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      r.max_rss_kb = usage.ru_maxrss;
      r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      if (write(out, &r, sizeof r) != sizeof r) return;
    }
  }

  pid_t pid_ = -1;
  int out_ = -1;
  int in_ = -1;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A pack shaped like real ones: mostly picture data in "assets", about 16 MiB in all.
std::string make_payload(std::size_t size) {
  std::mt19937 rng(7);
  std::string payload = "{\"format\":\"slatedeck-themepack/1\",\"id\":\"bench\",\"name\":\"Bench\",\"assets\":{";
  const std::size_t picture = 1 << 20;
  for (int i = 0; payload.size() + picture + 64 < size; ++i) {
    std::vector<uint8_t> raw(picture / 4 * 3);
    for (auto& b : raw) b = static_cast<uint8_t>(rng());
    payload += (i ? ",\"p" : "\"p") + std::to_string(i) + "\":\"data:image/png;base64,";
    tw::base64_encode_to(raw, payload);
    payload += "\"";
  }
  payload += "},\"pad\":\"";
  payload += std::string(size - payload.size() - 2, 'x');
  payload += "\"}";
  return payload;
}

int fetch_main(char** argv) {
  tw::StoreConfig config;
  config.primary = argv[2];
  config.fallback = argv[2];
  config.ca_bundle = argv[3];
  config.keys = {{argv[4], argv[5]}};
  config.downloads_folder = argv[6];
  const auto result = tw::run_theme_download(argv[7], config);
  if (!result.outcome->ok()) {
    std::fprintf(stderr, "%s\n", result.outcome->error().c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 8 && std::string(argv[1]) == "--fetch") return fetch_main(argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  Launcher launcher;

  tw::test::TestStore store;
  tw::test::TestSigner signer;
  tw::test::TempDir dir;

  const std::string payload = make_payload(tw::kMaxSavedPack);
  const auto der = signer.sign_der(payload);
  const std::string body = "TOCKWHEEL-SIG/1 ES256 " + signer.key_id() + " " + tw::test::base64(der) + "\n" + payload;
  store.put("primary", "bench", {.body = body});
  tw::test::write_file(dir / "payload", payload);
  tw::test::write_file(dir / "sig.der", std::string(der.begin(), der.end()));
  std::string pem = "-----BEGIN PUBLIC KEY-----\n";
  for (std::size_t i = 0; i < signer.spki_base64().size(); i += 64) pem += signer.spki_base64().substr(i, 64) + "\n";
  pem += "-----END PUBLIC KEY-----\n";
  tw::test::write_file(dir / "pub.pem", pem);

  const std::string url = store.primary() + "/packs/bench.sdpack";
  const std::vector<std::string> ours = {"/proc/self/exe", "--fetch", store.primary(), store.ca_bundle(),
                                         signer.key_id(), signer.spki_base64(), dir / "downloads", "bench"};
  std::vector<std::string> ours_args = ours;
  char self[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) ours_args[0] = std::string(self, static_cast<std::size_t>(n));
  const std::vector<std::string> curl = {"curl", "-s", "--fail", "--http1.1", "--cacert", store.ca_bundle(), "-o",
                                         dir / "curl.sdpack", url};
  const std::vector<std::string> verify = {"openssl", "dgst", "-sha256", "-verify", dir / "pub.pem", "-signature",
                                           dir / "sig.der", dir / "payload"};

  std::vector<double> ours_t, base_t;
  long ours_rss = 0, base_rss = 0;
  for (int i = 0; i < rounds + 1; ++i) {  // the first round warms caches and is not counted
    const Run a = launcher.run(ours_args);
    const Run b1 = launcher.run(curl);
    const Run b2 = launcher.run(verify);
    if (!a.ok || !b1.ok || !b2.ok) {
      std::fprintf(stderr, "a run failed (ours %d, curl %d, openssl %d)\n", a.ok, b1.ok, b2.ok);
      return 1;
    }
    if (i == 0) continue;
    ours_t.push_back(a.seconds);
    base_t.push_back(b1.seconds + b2.seconds);
    ours_rss = std::max(ours_rss, a.max_rss_kb);
    base_rss = std::max({base_rss, b1.max_rss_kb, b2.max_rss_kb});
  }
  const double o = median(ours_t), b = median(base_t);
  const double o_min = *std::min_element(ours_t.begin(), ours_t.end());
  const double b_min = *std::min_element(base_t.begin(), base_t.end());
  std::printf("pack: %zu bytes signed body, %zu bytes payload, %d rounds\n", body.size(), payload.size(), rounds);
  std::printf("ours (fetch + verify + identity + save): median %.1f ms, best %.1f ms, peak RSS %.1f MiB\n", o * 1000,
              o_min * 1000, ours_rss / 1024.0);
  std::printf("curl + openssl dgst -verify:             median %.1f ms, best %.1f ms, peak RSS %.1f MiB\n", b * 1000,
              b_min * 1000, base_rss / 1024.0);
  std::printf("ratio ours / baseline: median %.2f, best %.2f (goal <= 1.25)\n", o / b, o_min / b_min);
  return 0;
}
